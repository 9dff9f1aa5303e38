// The counter file.
#include "datafiles/counter_file.h"

#include <cstdio>

#include "base/run_state.h"

int write_counter_file() {
    if (run.abr_count < 0) run.abr_count = 0;
    if (run.cal_count < 0) run.cal_count = 0;
    std::FILE* file = std::fopen(counter_file_name, "w");
    if (!file) return 1;
    std::fprintf(file, "%5d %5d", run.abr_count, run.cal_count);
    return std::fclose(file) == 0 ? 0 : 1;
}

int count_saved_result() {
    ++run.abr_count;
    return write_counter_file();
}
