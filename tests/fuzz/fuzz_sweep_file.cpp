// Feeds any bytes to the sweep-file playback reader and to the inspection tool's sweep commands.
#include <cstdint>
#include <cstdio>

#include "acquisition/averaging.h"
#include "acquisition/sweep_file.h"
#include "base/settings.h"
#include "base/text_field.h"
#include "datafiles/abr_file.h"
#include "datafiles/file_report.h"
#include "fuzz_input_file.h"

namespace {
void quiet(const char* const*, int) {}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::FILE* sink = std::fopen("/dev/null", "w");
    static const int ready = (abr_set_reporter(quiet), 0);
    (void)ready;
    const std::string name = fuzz_input_file("swp", data, size);
    report_show(name.c_str(), sink);
    report_csv_set(name.c_str(), 2, sink);

    settings.work.size = 256;
    settings.work.sweeps = 10;
    settings.work.rate = 48000;
    settings.work.Wt_Av = size % 5;
    if (averaging_begin() != 0) return 0;
    copy_text(settings.Record_File, name);
    if (sweep_open(RUN_PLAYBACK) != 0) return 0;
    // What the test goes on with must fit every buffer it fills.
    const int n = settings.work.size;
    if (n < 1 || n > max_sweep_points || settings.work.sweeps < 1 ||
        settings.work.sweeps > max_sweeps_per_set || settings.work.rate < 1 ||
        avg.window.single < 0 || avg.window.single > n || avg.channels < 1 || avg.channels > 3)
        __builtin_trap();
    for (int k = 0; k < 64 && sweep_read_set(0) == SWEEP_SET; ++k) {
        take_single_point(avg.per_sweep[0], avg.per_sweep[1]);
        average_set(0);
    }
    sweep_close();
    return 0;
}
