// Feeds any bytes to the BIN reader: the header checks, then every record it says it holds.
#include <cmath>
#include <cstdint>
#include <vector>

#include "datafiles/bin_file.h"
#include "fuzz_input_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string name = fuzz_input_file("bin", data, size);
    bin_reader f{};
    if (bin_open_read(f, name.c_str()) != BIN_OK) return 0;
    const int n = f.header.size;
    if (n < 1 || n > bin_max_points || f.held < 0 || f.held > f.header.records) __builtin_trap();
    // Whole records only: never more than the file's bytes allow.
    if (bin_record_offset(n, f.held) > static_cast<int64_t>(size)) __builtin_trap();
    std::vector<float> sums(4 * static_cast<std::size_t>(n));
    bin_record r{};
    for (int i = 0; i < f.held; ++i)
        if (bin_read_record(f, i, r, sums.data()) != 0) __builtin_trap();
    if (bin_read_record(f, f.held, r, nullptr) == 0) __builtin_trap();
    bin_close_read(f);
    return 0;
}
