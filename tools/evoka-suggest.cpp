// evoka-suggest: measures the suggested wave V on the simulated subject. Whole ABR tests run
// headless through the program's chain; for each click level of the normal subject the table
// gives how often a wave V was proposed and how often it lay within the tolerance of the
// subject's own, and for the no-response subject how often anything was proposed at all.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/suggest_check.h"
#include "app/validation_run.h"
#include "review/latency_norms.h"

namespace {

// Reads the options, then the latency norms, then opens the simulation, and runs one table row
// after another through suggest_check_row. The plan is a "normal" row for each level and a closing
// "no_response" row at the highest of them, so the default levels give five rows. Rows share the
// norms, the tolerance, the test count and the seed. Exit status is 2 for unusable options and 1
// when the norms, the simulation or a row fails.
constexpr const char* usage_text =
    "usage: evoka-suggest [options]\n"
    "  --tests N         tests per row (default 100)\n"
    "  --seed S          seed of the run (default 1)\n"
    "  --ini FILE        settings file (default evoka.ini; \"none\" for the built-in settings)\n"
    "  --norms FILE      latency norms (default norms.ini, found as the settings file is)\n"
    "  --levels L,...    click levels of the normal subject, dB nHL (default 80,60,40,30)\n"
    "  --tolerance MS    how near the subject's wave V counts as found (default 0.1)\n";

// Each pass takes one number and at most one comma, so "80,60" gives two levels while "80,,60" and
// an empty text are refused. The negated range test also refuses NaN, which fails both
// comparisons.
bool parse_levels(const char* text, std::vector<double>& out) {
    out.clear();
    const char* p = text;
    while (*p) {
        char* end = nullptr;
        const double v = std::strtod(p, &end);
        if (end == p || !(v >= -20 && v <= 120)) return false;
        out.push_back(v);
        p = *end == ',' ? end + 1 : end;
        if (*end && *end != ',') return false;
    }
    return !out.empty();
}

double percent(int part, int whole) {
    return whole ? 100.0 * part / whole : 0.0;
}

}  // namespace

int main(int argc, char** argv) {
    int tests = 100;
    unsigned long long seed = 1;
    std::string ini = "evoka.ini", norms_name = norms_file_name;
    std::vector<double> levels = {80, 60, 40, 30};
    double tolerance = 0.1;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::fputs(usage_text, stdout);
            return 0;
        }
        // Every option but help takes the next argument as its value; an option standing last
        // leaves v null and is refused below.
        const char* v = i + 1 < argc ? argv[++i] : nullptr;
        char* end = nullptr;
        bool ok = v != nullptr;
        if (!ok) {
        } else if (a == "--tests") {
            tests = static_cast<int>(std::strtol(v, &end, 10));
            ok = *end == 0 && tests >= 1 && tests <= 100000;
        } else if (a == "--seed") {
            seed = std::strtoull(v, &end, 10);
            // strtoull accepts a minus sign and wraps the value round, so a sign is refused here.
            ok = *end == 0 && v[0] != '-';
        } else if (a == "--ini") {
            ini = std::strcmp(v, "none") == 0 ? "" : v;
        } else if (a == "--norms") {
            norms_name = v;
        } else if (a == "--levels") {
            ok = parse_levels(v, levels);
        } else if (a == "--tolerance") {
            tolerance = std::strtod(v, &end);
            ok = *end == 0 && tolerance > 0 && tolerance < 5;
        } else {
            ok = false;
        }
        if (!ok) {
            std::fprintf(stderr, "evoka-suggest: cannot use %s\n%s", a.c_str(), usage_text);
            return 2;
        }
    }
    norm_tables norms{};
    char message[320];
    if (norms_read_file(norms_name.c_str(), norms, message, sizeof message) != 0) {
        std::fprintf(stderr, "evoka-suggest: %s\n", message);
        return 1;
    }
    if (validation_open(ini.c_str(), nullptr) != 0) return 1;
    std::printf("seed %llu, %d tests per row, tolerance %.2f ms, norms %s\n", seed, tests,
                tolerance, norms_name.c_str());
    std::printf("%-12s %6s %8s %10s %9s %9s %9s %9s %9s\n", "subject", "dB nHL", "V (ms)",
                "suggested", "within", "within %", "bias", "mean err", "max err");
    int status = 0;
    struct row_plan {
        const char* preset;
        double nhl;
    };
    std::vector<row_plan> rows;
    for (double l : levels)
        rows.push_back({"normal", l});
    // levels[0] exists: the defaults are not empty and parse_levels refuses an empty list.
    double highest = levels[0];
    for (double l : levels)
        highest = l > highest ? l : highest;
    rows.push_back({"no_response", highest});
    for (const row_plan& p : rows) {
        suggest_row r{};
        if (suggest_check_row(p.preset, p.nhl, tests, seed, norms, tolerance, r) != 0) {
            std::fprintf(stderr, "evoka-suggest: the %s row at %g dB nHL could not run\n", p.preset,
                         p.nhl);
            // A failed row ends the table, but the rows already printed stay and the simulation is
            // still closed below.
            status = 1;
            break;
        }
        // The percentage is of the tests run, not of the suggestions: 81 within out of 90
        // suggested in 100 tests prints 81.0%.
        std::printf("%-12s %6.0f %8.2f %5d/%-4d %9d %8.1f%% %9.3f %9.3f %9.3f\n", p.preset, p.nhl,
                    r.truth_ms, r.suggested, r.tests, r.within, percent(r.within, r.tests),
                    r.bias_ms, r.mean_error_ms, r.max_error_ms);
        // Shows each row as soon as it is done, also when the output goes to a pipe or a file.
        std::fflush(stdout);
    }
    validation_close();
    return status;
}
