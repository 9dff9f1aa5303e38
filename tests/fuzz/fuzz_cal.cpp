// Feeds any bytes to the calibration-file reader (the tool's description of CAL files is fuzzed
// with the other data files by fuzz_file_report).
#include <cmath>
#include <cstdint>

#include "datafiles/cal_file.h"
#include "fuzz_input_file.h"

namespace {
float sums[cal_max_records][token_max_words];
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string name = fuzz_input_file("cal", data, size);
    float* const buffers[cal_max_records] = {sums[0], sums[1]};
    cal_contents c{};
    if (read_cal_file(name.c_str(), c, buffers) == CAL_OK) {
        // What the display indexes and divides with must be usable.
        if (c.records < 1 || c.records > cal_max_records) __builtin_trap();
        if (c.size < 1 || c.size > token_max_words || c.rate <= 0) __builtin_trap();
        for (int r = 0; r < c.records; ++r) {
            if (c.record[r].sweeps < 1) __builtin_trap();
            for (int i = 0; i < token_max_words; ++i)
                if (!std::isfinite(sums[r][i]) || (i >= c.size && sums[r][i] != 0))
                    __builtin_trap();
        }
    }
    return 0;
}
