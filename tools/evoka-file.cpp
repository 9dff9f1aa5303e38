// evoka-file: describes the program's data files for scripts. "show FILE" prints every stored
// field as one JSON object (with what the records measure for a calibration file); "csv FILE"
// writes the averaged waveforms of an ABR result, every record's sums of a BIN file, or one set
// of a sweep file; "report FILE -o FILE.pdf [-i INI]" writes the one-page PDF report of a result or
// a BIN series. "csv --long FILE..." and "show --summary FILE..." export many results at once:
// one long table, one JSON line per file.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/ini_reader.h"
#include "base/settings.h"
#include "datafiles/abr_file.h"
#include "datafiles/file_report.h"
#include "datafiles/file_tidy.h"
#include "review/pdf_report.h"

namespace {

// A tool has no window: each message is one plain line on standard error, without the line
// that asks for a key.
void report_plain(const char* const* lines, int count) {
    const char* gap = "";
    for (int i = 0; i < count; ++i) {
        if (std::strcmp(lines[i], abr_continue_prompt) == 0) continue;
        std::fprintf(stderr, "%s%s", gap, lines[i]);
        gap = " ";
    }
    std::fputc('\n', stderr);
}

}  // namespace

int main(int argc, char** argv) {
    settings_reset();
    abr_set_reporter(report_plain);
    if (argc >= 4 && std::strcmp(argv[1], "csv") == 0 && std::strcmp(argv[2], "--long") == 0)
        return tidy_csv_long(argv + 3, argc - 3, stdout);
    if (argc >= 4 && std::strcmp(argv[1], "show") == 0 && std::strcmp(argv[2], "--summary") == 0)
        return tidy_summary(argv + 3, argc - 3, stdout);
    if (argc == 3 && std::strcmp(argv[1], "show") == 0) return report_show(argv[2], stdout);
    if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "csv") == 0) {
        char* end = nullptr;
        const long set = argc == 4 ? std::strtol(argv[3], &end, 10) : 1;
        if (argc == 4 && (end == argv[3] || *end || set < 1 || set > 1000000000L)) {
            std::fprintf(stderr, "The set number must be a whole number from 1.\n");
            return 2;
        }
        return report_csv_set(argv[2], static_cast<int>(set), stdout);
    }
    const bool with_ini = argc == 7 && std::strcmp(argv[5], "-i") == 0;
    if ((argc == 5 || with_ini) && std::strcmp(argv[1], "report") == 0 &&
        std::strcmp(argv[3], "-o") == 0) {
        // The stop rules and the page are settings, not kept in the file: those of the
        // settings file the program reads.
        read_settings(with_ini ? argv[6] : settings.ini_file);
        char why[256];
        if (pdf_report_write(argv[2], argv[4], why, sizeof why) == 0) return 0;
        std::fprintf(stderr, "%s: %s\n", argv[2], why);
        return 1;
    }
    std::fprintf(stderr,
                 "usage:  evoka-file show FILE   every header, index and record-header field "
                 "as JSON\n                               (a CAL file also with its levels)\n      "
                 "  evoka-file csv FILE    averaged waveforms in nV against time "
                 "in ms\n                               (a BIN file: every record's sums)\n"
                 "        evoka-file csv FILE.swp [SET]  the sums of one set (from 1) in nV "
                 "against time in ms\n"
                 "        evoka-file csv --long FILE...     one row per file, record, channel "
                 "and point\n"
                 "        evoka-file show --summary FILE... one JSON line per file\n"
                 "        evoka-file report FILE -o FILE.pdf [-i INI]  the one-page PDF report "
                 "of a result\n                               or BIN series, with the stop rules "
                 "and page of INI\n                               (default evoka.ini)\n");
    return 2;
}
