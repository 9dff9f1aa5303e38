// evoka-file: describes the program's data files for scripts. "show FILE" prints every stored
// field as one JSON object (with what the records measure for a calibration file); "csv FILE"
// writes the averaged waveforms of an ABR result, or every record's sums of a BIN file.
#include <cstdio>
#include <cstring>

#include "base/settings.h"
#include "datafiles/abr_file.h"
#include "datafiles/file_report.h"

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
    if (argc == 3 && std::strcmp(argv[1], "show") == 0) return report_show(argv[2], stdout);
    if (argc == 3 && std::strcmp(argv[1], "csv") == 0) return report_csv(argv[2], stdout);
    std::fprintf(stderr,
                 "usage:  evoka-file show FILE   every header, index and record-header field "
                 "as JSON\n                               (a CAL file also with its levels)\n      "
                 "  evoka-file csv FILE    averaged waveforms in nV against time "
                 "in ms\n                               (a BIN file: every record's sums)\n");
    return 2;
}
