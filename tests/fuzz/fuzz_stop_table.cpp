// The stop-threshold table's reader on any bytes: a table it accepts writes and reads back the
// same; one it refuses is cleared and the reason terminated.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "datafiles/stop_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static stop_table t, again;
    char error[64];
    std::memset(error, 'x', sizeof error);
    const int rc =
        stop_table_parse(reinterpret_cast<const char*>(data), size, t, error, sizeof error);
    if (std::memchr(error, 0, sizeof error) == nullptr) __builtin_trap();
    if (rc != 0) {
        if (t.looks != 0) __builtin_trap();
        return 0;
    }
    if (t.looks < 1 || t.looks > stop_table_max_looks) __builtin_trap();
    std::string text(stop_table_format(t, nullptr, 0), '\0');
    stop_table_format(t, text.data(), text.size() + 1);
    if (stop_table_parse(text.data(), text.size(), again, error, sizeof error) != 0)
        __builtin_trap();
    if (again.looks != t.looks || again.measure != t.measure) __builtin_trap();
    for (int k = 0; k < t.looks; ++k)
        if (stop_table_threshold(again, t.min_sets + k) <= 0) __builtin_trap();
    return 0;
}
