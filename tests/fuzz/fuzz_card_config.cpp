// libFuzzer target for the card database's configuration-file reader: any bytes are read into
// the table, which must stay a table of terminated names that the device lookup can walk.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "tolk/card_db.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    card_reset();
    card_load_text(reinterpret_cast<const char*>(data), size);
    card_fill_channels();
    for (const card_info& c : card_table) {
        if (std::memchr(c.Name, 0, sizeof c.Name) == nullptr) __builtin_trap();
    }
    if (card_count < 0 || card_count > card_max_types) __builtin_trap();
    card_match("Babyface Analog 1");
    card_match("");
    return 0;
}
