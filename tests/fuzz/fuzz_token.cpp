// Feeds any bytes to the token-file reader: open, then every record header and record.
#include <cstdint>
#include <vector>

#include "datafiles/token_file.h"
#include "fuzz_input_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string name = fuzz_input_file("token", data, size);
    token_file* f = topen(name.c_str());
    if (!f) return 0;
    // Exactly the whole blocks a valid W needs, and a buffer one block short of them: the
    // reader must fill the first and refuse the second.
    int blocks = token_blocks_per_record(token_words(*f));
    std::vector<int16_t> fits(static_cast<std::size_t>(blocks > 0 ? blocks : 1) * 256);
    std::vector<int16_t> short_of(fits.size() - 1);
    int records = token_records(*f);
    for (int r = 0; r <= records && r <= 64; ++r) {
        long got = tread_record(fits.data(), fits.size(), r, *f);
        if (r == 0 && got != -1) __builtin_trap();
        if (got > static_cast<long>(fits.size() * 2)) __builtin_trap();
        if (r > 0 && tread_record(short_of.data(), short_of.size(), r, *f) != 0) __builtin_trap();
    }
    tclose(f);
    return 0;
}
