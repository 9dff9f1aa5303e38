// evoka-validate: measures the stop rules on the simulated subject. Many whole ABR tests run
// headless through the program's chain; the table gives, per subject and click level, how often
// each stop rule ended a test before its maximum, the sweeps it took and the residual noise at
// the stop. Progress goes to standard error.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "acquisition/run_panel.h"
#include "acquisition/validation_stats.h"
#include "app/validation_jobs.h"
#include "app/validation_report.h"
#include "app/validation_run.h"
#include "base/settings.h"
#include "base/text_field.h"
#include "base/version.h"
#include "datafiles/stop_table.h"

namespace {

// Turns the options into a plan of rows, each a subject at one click level with a number of tests,
// and hands the plan to validation_run_jobs with callbacks that open the simulation, prepare a
// row, run one test and close. The tests may run in several processes; their results come back to
// one function in main, which builds the rows in the plan's order. From those rows the tables, the
// CSV and the picture are made. A calibration also gathers the look values of each test and turns
// them into threshold files at the end, while the settings are still in place.
constexpr const char* usage_text =
    "usage: evoka-validate [options]\n"
    "  --tests N           tests of the no-response subject (default 500)\n"
    "  --detection-tests N tests per detection row (default 100)\n"
    "  --seed S            seed of the run (default 1)\n"
    "  --ini FILE          settings file, found as the program finds it (default evoka.ini;\n"
    "                      \"none\" for the built-in settings)\n"
    "  --thresholds A,B    the two thresholds of Fsp and Fmp (default: VR1 and VR2 of the\n"
    "                      settings)\n"
    "  --levels L,...      click levels of the normal subject, dB nHL (default "
    "80,60,40,30,20,10);\n"
    "                      the no-response subject is tested at the highest\n"
    "  --loss-levels L,... click levels of the hearing-loss subject (default 80,60,40)\n"
    "  --presets P,...     rows to run: no_response, normal, hearing_loss (default all three)\n"
    "  --record DIR        record every test whole into DIR/<preset>_<level>_<n>.swp\n"
    "  --replay DIR        play the tests back from those files instead of the subject, with\n"
    "                      the settings and thresholds of this run\n"
    "  --calibrate PREFIX  run the no-response tests whole and write the look-corrected\n"
    "                      thresholds of Fsp and Fmp, spread evenly and late, to\n"
    "                      PREFIX-Fsp-even.txt, PREFIX-Fsp-late.txt, PREFIX-Fmp-even.txt and\n"
    "                      PREFIX-Fmp-late.txt, and those of a fixed-length test that looks\n"
    "                      once to PREFIX-Fsp-endP.txt and PREFIX-Fmp-endP.txt\n"
    "  --fixed P,...       fixed-length F-tests that look once, after P set pairs (up to 24\n"
    "                      lengths, rising): with --calibrate the lengths of the tables written\n"
    "                      (default: the maximum); otherwise Fsp is read once at each length\n"
    "                      beside the sequential test, its threshold chosen on this run's\n"
    "                      no-response tests for the false-positive rate --alpha, and every\n"
    "                      test runs at least to the longest\n"
    "  --alpha A           the false-positive rate per test of the tables and of the\n"
    "                      fixed-length test (default 0.01)\n"
    "  --table FILE        measure the rule of a table of look-corrected thresholds beside the\n"
    "                      others (five at most)\n"
    "  --csv FILE          the figures as CSV\n"
    "  --png FILE          detection rate against level as a PNG picture\n"
    "  --jobs N            tests run in N worker processes at once (default: the number of\n"
    "                      processors; one with --record); the figures are the same for\n"
    "                      every N\n"
    "  --quiet             no progress line\n";

// The whole command line after parse, with the defaults for what was not given. An empty string or
// list means that the option is off, except for ini, whose value is passed on as it is.
struct options {
    int tests = 500;
    int detection_tests = 100;
    unsigned long long seed = 1;
    std::string ini = "evoka.ini";
    // thresholds counts only when this is set; otherwise validation_open gets a null pointer in
    // its place.
    bool have_thresholds = false;
    float thresholds[2] = {0, 0};
    std::vector<double> levels = {80, 60, 40, 30, 20, 10};
    std::vector<double> loss_levels = {80, 60, 40};
    std::vector<std::string> presets = {"no_response", "normal", "hearing_loss"};
    std::string csv, png;
    std::string record, replay;
    std::string calibrate;
    double alpha = 0.01;
    std::vector<std::string> tables;
    std::vector<int> fixed;  // set pairs of the fixed-length tests, rising
    bool quiet = false;
    int jobs = validation_default_jobs();
};

// Takes a whole number from 1 to 10000000 with nothing after it; out keeps its old value on a
// refusal. A number too large for long comes back from strtol as its limit and fails the range
// test, so the cast to int cannot overflow.
bool parse_count(const char* text, int& out) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (end == text || *end || v < 1 || v > 10000000) return false;
    out = static_cast<int>(v);
    return true;
}

// Reads numbers separated by commas, each from -20 to 140. It serves the levels and the
// --thresholds pair alike, so that range binds both. NaN fails the negated comparison, and a
// doubled comma leaves strtod nothing to read; both are refused.
bool parse_numbers(const char* text, std::vector<double>& out) {
    out.clear();
    const char* p = text;
    while (*p) {
        char* end = nullptr;
        const double v = std::strtod(p, &end);
        if (end == p || !(v >= -20 && v <= 140)) return false;
        out.push_back(v);
        p = end;
        if (*p == ',')
            ++p;
        else if (*p)
            return false;
    }
    return !out.empty();
}

// Splits at commas and refuses an empty word anywhere. Names are not checked here: a preset nobody
// knows passes and meets its first check in validation_prepare.
bool parse_words(const char* text, std::vector<std::string>& out) {
    out.clear();
    std::string all = text;
    std::size_t start = 0;
    // With <= rather than <, a comma at the end still gives one more pass, which finds an empty
    // word: "normal," is refused, as is an empty text.
    while (start <= all.size()) {
        const std::size_t comma = all.find(',', start);
        const std::string word =
            all.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (word.empty()) return false;
        out.push_back(word);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return !out.empty();
}

// 0 to run, 1 refused, 2 usage shown.
int parse(int argc, char** argv, options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") return 2;
        // Handled before the test for a value, since it is the one option besides help that takes
        // none.
        if (a == "--quiet") {
            o.quiet = true;
            continue;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "evoka-validate: %s needs a value\n", a.c_str());
            return 1;
        }
        const char* v = argv[++i];
        bool ok = true;
        if (a == "--tests") {
            ok = parse_count(v, o.tests);
        } else if (a == "--jobs") {
            ok = parse_count(v, o.jobs);
        } else if (a == "--detection-tests") {
            ok = parse_count(v, o.detection_tests);
        } else if (a == "--seed") {
            char* end = nullptr;
            o.seed = std::strtoull(v, &end, 10);
            // The sign is refused because strtoull would turn "-1" into a huge seed instead of
            // failing.
            ok = end != v && !*end && v[0] != '-';
        } else if (a == "--ini") {
            o.ini = std::strcmp(v, "none") == 0 ? "" : v;
        } else if (a == "--thresholds") {
            std::vector<double> t;
            // Both must be given and above zero; the fields are set only then, so a refused pair
            // leaves no half-set thresholds.
            ok = parse_numbers(v, t) && t.size() == 2 && t[0] > 0 && t[1] > 0;
            if (ok) {
                o.thresholds[0] = static_cast<float>(t[0]);
                o.thresholds[1] = static_cast<float>(t[1]);
                o.have_thresholds = true;
            }
        } else if (a == "--levels") {
            ok = parse_numbers(v, o.levels);
        } else if (a == "--loss-levels") {
            ok = parse_numbers(v, o.loss_levels);
        } else if (a == "--presets") {
            ok = parse_words(v, o.presets);
        } else if (a == "--record") {
            o.record = v;
        } else if (a == "--replay") {
            o.replay = v;
        } else if (a == "--calibrate") {
            o.calibrate = v;
        } else if (a == "--alpha") {
            char* end = nullptr;
            o.alpha = std::strtod(v, &end);
            ok = end != v && !*end && o.alpha > 0 && o.alpha < 0.5;
        } else if (a == "--table") {
            // Each --table adds to the list, whereas a repeat of another option replaces its
            // value. The count is tested after the push, so exactly validation_tables names are
            // allowed.
            o.tables.push_back(v);
            ok = o.tables.size() <= validation_tables;
        } else if (a == "--fixed") {
            std::vector<std::string> words;
            ok = parse_words(v, words);
            o.fixed.clear();
            for (const std::string& w : words) {
                int pairs = 0;
                // Once a word fails, the later ones are not parsed and go in as 0; ok then stays
                // false and keeps that list from validation_fixed_lengths.
                ok = ok && parse_count(w.c_str(), pairs);
                o.fixed.push_back(pairs);
            }
            ok = ok && validation_fixed_lengths(o.fixed) == 0;
        } else if (a == "--csv") {
            o.csv = v;
        } else if (a == "--png") {
            o.png = v;
        } else {
            std::fprintf(stderr, "evoka-validate: unknown option %s\n", a.c_str());
            return 1;
        }
        if (!ok) {
            std::fprintf(stderr, "evoka-validate: %s does not take %s\n", a.c_str(), v);
            return 1;
        }
    }
    // Both use the same file names, and the run has only one mode for its sweep files.
    if (!o.record.empty() && !o.replay.empty()) {
        std::fputs("evoka-validate: --record and --replay exclude each other\n", stderr);
        return 1;
    }
    return 0;
}

// The sweep file of test index of a row.
std::string sweep_file_of(const std::string& dir, const std::string& preset, double nhl,
                          int index) {
    char name[96];
    // A replay finds a recording only through this name, so the format must stay the same for
    // both. Index counts from 0 and %g drops needless zeros: the first test of normal at 80 dB is
    // /normal_80_0.swp.
    std::snprintf(name, sizeof name, "/%s_%g_%d.swp", preset.c_str(), nhl, index);
    return dir + name;
}

// One line of the plan. Its position in the vector is the row number that the callbacks and the
// results carry.
struct planned_row {
    std::string preset;
    double nhl;
    int tests;
};

// Lays the rows out in the order of the presets and, within one, of its levels. The defaults give
// 1 no-response row of 500 tests, 6 normal and 3 hearing-loss rows of 100 each: 10 rows, 1400
// tests. A preset other than no_response and hearing_loss takes the levels of the normal subject.
std::vector<planned_row> plan(const options& o) {
    std::vector<planned_row> rows;
    for (const std::string& p : o.presets) {
        if (p == "no_response") {
            // At the highest level: what the electrodes pick up of the click is largest there.
            rows.push_back({p, *std::max_element(o.levels.begin(), o.levels.end()), o.tests});
        } else {
            for (double nhl : p == "hearing_loss" ? o.loss_levels : o.levels)
                rows.push_back({p, nhl, o.detection_tests});
        }
    }
    return rows;
}

// Reads a table of look-corrected thresholds for the run. 0, or 1 with the reason on standard
// error.
int read_table(const std::string& name) {
    std::FILE* f = std::fopen(name.c_str(), "rb");
    // Static to keep 64 KiB off the stack; the contents are needed only during this call.
    static char bytes[64 * 1024];
    const std::size_t n = f ? std::fread(bytes, 1, sizeof bytes, f) : 0;
    if (f) std::fclose(f);
    static stop_table t;
    char error[64] = "cannot be read";
    // A read that fills the buffer may have been cut short, so a file of 64 KiB or more is refused
    // along with a missing or empty one.
    if (n == 0 || n >= sizeof bytes || stop_table_parse(bytes, n, t, error, sizeof error) != 0 ||
        validation_use_table(t) != 0) {
        std::fprintf(stderr, "evoka-validate: the table %s is refused: %s\n", name.c_str(), error);
        return 1;
    }
    // Different looks bring a warning, not a refusal. A SPEND_END table is exempt, as it looks
    // once at its own length and not over the range of the settings. The comparison needs the
    // run's settings, so tables are read after validation_open.
    if (t.spending != SPEND_END && (t.min_sets != settings.Min_Sets || t.sets != settings.sets))
        std::fprintf(stderr, "evoka-validate: the table %s was made for looks %d to %d\n",
                     name.c_str(), t.min_sets, t.sets);
    return 0;
}

// A table with its provenance, written to name. 0, or 1 when it could not be written.
int write_table(const stop_table& t, const std::string& command, const std::string& name) {
    // The first call, without a buffer, gives the length; the second fills the string, the extra
    // byte being room for the terminating zero.
    std::string text(stop_table_format(t, nullptr, 0), '\0');
    stop_table_format(t, text.data(), text.size() + 1);
    // The lines in front start with "# " and keep the program version and the command line with
    // the thresholds, so that a table can be made again.
    text = std::string("# ") + version_banner + "\n# " + command +
           "\n# the no-response subject at the highest level asked for\n" + text;
    std::FILE* f = std::fopen(name.c_str(), "w");
    if (!f || std::fwrite(text.data(), 1, text.size(), f) != text.size()) {
        if (f) std::fclose(f);
        return 1;
    }
    // Buffered text may reach the disk only at the close, so a failure here counts as a failed
    // write.
    if (std::fclose(f) != 0) return 1;
    std::printf("wrote %s: first look %.3f, last %.3f\n", name.c_str(),
                static_cast<double>(t.threshold[0]), static_cast<double>(t.threshold[t.looks - 1]));
    return 0;
}

// The tables of the calibration from the look values of its tests: for Fsp and Fmp the even
// and late ones, and one per fixed length. 0, or 1 when one could not be written.
int write_tables(const options& o, const std::string& command,
                 const std::vector<std::vector<float>> (&values)[2]) {
    static stop_table t;
    std::vector<int> fixed = o.fixed;
    // Without --fixed there is one fixed length, the maximum. That makes three tables for each
    // measure, six files in all; --fixed 4,8 makes eight.
    if (fixed.empty()) fixed.push_back(settings.sets);
    for (int m = 0; m < 2; ++m)
        for (int kind = 0; kind < 2 + int(fixed.size()); ++kind) {
            // The same static table serves every pass, so it is cleared first; otherwise
            // thresholds of a longer table would remain behind those of a shorter one.
            t = stop_table{};
            t.measure = m ? QM_FMP : QM_FSP;
            // Kinds 0 and 1 are the even and the late spending and are stored as they are; from 2
            // on, kind - 2 is the index into the fixed lengths.
            t.spending = kind < 2 ? kind : SPEND_END;
            t.alpha = o.alpha;
            // A first look before one set makes no sense for the table, so a smaller setting
            // counts as 1.
            t.min_sets = std::max(1, settings.Min_Sets);
            t.sets = settings.sets;
            t.sweeps = settings.sweeps;
            t.window[0] = settings.Time1;
            t.window[1] = settings.Time2;
            t.filter[0] = settings.F1;
            t.filter[1] = settings.F2;
            copy_text(t.weighting, weighting_name(settings.Wt_Av));
            // The tests that really gave look values, which is fewer than asked for when some
            // failed.
            t.null_tests = static_cast<int>(values[m].size());
            t.seed = o.seed;
            std::string name = o.calibrate + (m ? "-Fmp" : "-Fsp");
            if (t.spending == SPEND_END) {
                // A single look: first and last set are the same, and only threshold[0] is filled.
                t.min_sets = t.sets = static_cast<int>(fixed[size_t(kind - 2)]);
                t.looks = 1;
                if (fixed_threshold(values[m], t.sets, o.alpha, t.threshold[0]) != 0) return 1;
                name += "-end" + std::to_string(t.sets) + ".txt";
            } else {
                // Both ends count: looks from set 2 to set 20 are 19. The number is checked
                // against stop_table_max_looks before look_thresholds fills the array.
                t.looks = t.sets - t.min_sets + 1;
                if (t.looks > stop_table_max_looks ||
                    look_thresholds(values[m], t.min_sets, t.sets, o.alpha, kind, t.threshold) != 0)
                    return 1;
                name += kind ? "-late.txt" : "-even.txt";
            }
            if (write_table(t, command, name) != 0) return 1;
        }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    options o;
    const int parsed = parse(argc, argv, o);
    if (parsed != 0) {
        // Help that was asked for goes to standard output with status 0; after a refusal the same
        // text goes to standard error with status 2.
        std::fputs(usage_text, parsed == 2 ? stdout : stderr);
        return parsed == 2 ? 0 : 2;
    }
    // Kept for the heading of the results and the threshold files. The heading holds only a
    // pointer into this string, so it must not change after that.
    std::string command = "evoka-validate";
    for (int i = 1; i < argc; ++i)
        command += std::string(" ") + argv[i];

    // A calibration runs the no-response tests whole and keeps their look values, which the
    // workers hand back with each result.
    std::vector<std::vector<float>> look_values[2];
    // Replaces any --presets, so that only no-response tests can enter the look values from which
    // the thresholds come.
    if (!o.calibrate.empty()) o.presets = {"no_response"};
    const std::vector<planned_row> planned = plan(o);
    long long total = 0, done = 0;
    std::vector<int> tests_per_row;
    for (const planned_row& p : planned) {
        // The sum is long long because a single row may have ten million tests.
        total += p.tests;
        tests_per_row.push_back(p.tests);
    }

    // Each test of the plan, in whichever process runs it; the parent builds the rows from the
    // results in the plan's order.
    const bool files = !o.record.empty() || !o.replay.empty();
    const int mode =
        o.record.empty() ? (o.replay.empty() ? RUN_REAL_TIME : RUN_PLAYBACK) : RUN_RECORD;
    auto file_of = [&](int row, int index) {
        const planned_row& p = planned[size_t(row)];
        return files ? sweep_file_of(o.record.empty() ? o.replay : o.record, p.preset, p.nhl, index)
                     : std::string();
    };
    validation_job_calls calls;
    // The order matters: validation_open brings in the settings with which read_table compares
    // each table, and the fixed lengths and whole runs are set on the opened simulation. Any
    // failure is returned as 1.
    calls.open = [&] {
        if (validation_open(o.ini.c_str(), o.have_thresholds ? o.thresholds : nullptr) != 0)
            return 1;
        for (const std::string& t : o.tables)
            if (read_table(t) != 0) return 1;
        if (validation_fixed_lengths(o.fixed) != 0) return 1;
        if (!o.calibrate.empty()) validation_run_whole(1);
        return 0;
    };
    calls.prepare = [&](int row) {
        const planned_row& p = planned[size_t(row)];
        return validation_prepare(p.preset.c_str(), p.nhl);
    };
    // The sweep file is set before the test that uses it. The seed comes from the run's seed and
    // the index alone, not from the row or the process, so the result does not depend on which
    // worker runs the test; test 5 of every row gets the same seed.
    calls.test = [&](int row, int index, validation_outcome& outcome) {
        if (validation_sweep_file(mode, file_of(row, index).c_str()) != 0) return int{JOB_STOP};
        if (validation_test(validation_seed(o.seed, index), outcome) != 0) return int{JOB_FAILED};
        return int{JOB_RAN};
    };
    calls.close = [] { validation_close(); };
    if (!o.calibrate.empty())  // Fsp's look values, then Fmp's
        calls.extra = [] {
            // One flat list per test, as a result has a single extra field; the receiver cuts it
            // in the middle, so both measures must have equally many looks.
            std::vector<float> both = *validation_look_values(0);
            const std::vector<float>& fmp = *validation_look_values(1);
            both.insert(both.end(), fmp.begin(), fmp.end());
            return both;
        };

    // A recording counts each test in the counter file of the working directory, as the program
    // does: one process keeps that count whole.
    if (!o.record.empty()) o.jobs = 1;
    // False for a single test even with many jobs. It only decides whether a failed preparation
    // has to be repeated here for its message.
    const bool workers = std::min<long long>(o.jobs, total) > 1;
    std::vector<validation_row> rows;
    const auto start = std::chrono::steady_clock::now();
    double simulated_s = 0;
    int status = 0;
    // Receives one result at a time and is the only place that changes rows, look_values and the
    // totals. A failed preparation, a refused file name or a lost worker sets the exit status and
    // is not counted as done.
    auto take = [&](const validation_job_test& t) {
        const planned_row& p = planned[size_t(t.row)];
        if (t.result == JOB_PREPARE_FAILED) {
            if (workers) calls.prepare(t.row);  // its reason, which the worker could not show
            status = 1;
            return;
        }
        // Results come in the plan's order, so the first one of row 3 finds rows 0 to 2 and adds
        // its own; later ones find it at the back. This rests on every earlier row having been
        // added.
        if (int(rows.size()) <= t.row) {
            validation_row row{};
            copy_text(row.preset, p.preset);
            row.nhl = p.nhl;
            rows.push_back(std::move(row));
        }
        validation_row& row = rows.back();
        if (t.result == JOB_STOP) {
            std::fprintf(stderr, "evoka-validate: the name %s is too long\n",
                         file_of(t.row, t.index).c_str());
            status = 1;
            return;
        }
        if (t.result == JOB_WORKER_LOST) {
            std::fprintf(stderr, "evoka-validate: a worker ended before test %d of %s %g dB nHL\n",
                         t.index + 1, p.preset.c_str(), p.nhl);
            status = 1;
            return;
        }
        if (t.result == JOB_FAILED) {
            // A failed test counts as done and shows in its row, but leaves the exit status alone
            // and gives no look values.
            ++row.failed;
        } else {
            row_add(row, t.outcome);
            simulated_s += t.outcome.seconds;
            // The inverse of the joining in calls.extra: of 38 values the first 19 go to Fsp (m =
            // 0) and the last 19 to Fmp (m = 1).
            const std::size_t half = t.extra.size() / 2;
            if (!o.calibrate.empty())
                for (int m = 0; m < 2; ++m)
                    look_values[m].emplace_back(t.extra.begin() + long(m * half),
                                                t.extra.begin() + long((m + 1) * half));
        }
        ++done;
        if (!o.quiet) {
            const double s =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            // The carriage return writes each report over the one before; the newline comes after
            // the run.
            std::fprintf(stderr, "\r%s %g dB nHL: test %d of %d, %lld of %lld in all, %.0f s",
                         p.preset.c_str(), p.nhl, t.index + 1, p.tests, done, total, s);
        }
    };
    const int ran = validation_run_jobs(tests_per_row, o.jobs, calls, take);
    // Result 2 ends the program with nothing printed. Any other failure still prints the rows
    // gathered so far, with exit status 1.
    if (ran == 2) return 1;
    if (ran != 0) status = 1;
    const double wall_s =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The factor sets the simulated seconds of all tests against the clock, so it grows with the
    // number of workers: 36000 s simulated in 60 s is 600 x.
    if (!o.quiet)
        std::fprintf(stderr, "\n%lld tests in %.1f s, %.0f x real time\n", done, wall_s,
                     wall_s > 0 ? simulated_s / wall_s : 0.0);

    const validation_heading heading{o.seed, o.tests, o.detection_tests, command.c_str(),
                                     o.replay.empty() ? nullptr : o.replay.c_str()};
    print_table(stdout, heading, rows);
    print_fixed_lengths(stdout, rows, o.alpha);
    if (!o.csv.empty()) {
        std::FILE* f = std::fopen(o.csv.c_str(), "w");
        if (!f) {
            std::fprintf(stderr, "evoka-validate: cannot write %s\n", o.csv.c_str());
            status = 1;
        } else {
            print_csv(f, heading, rows);
            // The close is checked as well, since the last of the text may be written only then.
            if (std::fclose(f) != 0) status = 1;
        }
    }
    if (!o.png.empty() && plot_png(o.png.c_str(), rows) != 0) {
        std::fprintf(stderr, "evoka-validate: cannot write %s\n", o.png.c_str());
        status = 1;
    }
    // Only after a run without errors, so that thresholds never come from a calibration that broke
    // off. It must stay before validation_close, because write_tables reads the run's settings.
    if (!o.calibrate.empty() && status == 0 && write_tables(o, command, look_values) != 0) {
        std::fprintf(stderr, "evoka-validate: the tables %s-... could not be written\n",
                     o.calibrate.c_str());
        status = 1;
    }
    validation_close();
    return status;
}
