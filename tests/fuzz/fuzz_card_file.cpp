// Feeds any bytes to the card database through its file path: opened as a file, read as the
// configuration, leaving a table of terminated names.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz_input_file.h"
#include "tolk/card_db.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzz_input_file("card", data, size);
    if (path.empty()) return 0;
    card_reset();
    if (card_load_file(path.c_str()) != 0) __builtin_trap();  // a regular file always opens
    card_fill_channels();
    for (const card_info& c : card_table)
        if (std::memchr(c.Name, 0, sizeof c.Name) == nullptr) __builtin_trap();
    if (card_count < 0 || card_count > card_max_types) __builtin_trap();
    return 0;
}
