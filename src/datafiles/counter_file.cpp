// The counter file.
#include "datafiles/counter_file.h"

#include <cstdio>

#include "base/run_state.h"
#include "platform/file_io.h"

int write_counter_file() {
    if (run.abr_count < 0) run.abr_count = 0;
    if (run.cal_count < 0) run.cal_count = 0;
    char text[32];
    int n = std::snprintf(text, sizeof text, "%5d %5d", run.abr_count, run.cal_count);
    if (n < 0 || n >= static_cast<int>(sizeof text)) return 1;
    // A crash while writing must not lose both counters: the old file stays until the new one
    // is whole on the disk.
    return file_replace(counter_file_name, counter_work_file_name, text,
                        static_cast<std::size_t>(n));
}

int count_saved_result() {
    ++run.abr_count;
    return write_counter_file();
}
