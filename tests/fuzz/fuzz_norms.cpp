// Feeds any bytes to the latency norms reader: it takes a file whole or leaves the tables as
// they were, and what it takes is a table the review can use.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "review/latency_norms.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static char empty = 0;
    std::FILE* f =
        size ? fmemopen(const_cast<uint8_t*>(data), size, "rb") : fmemopen(&empty, 1, "rb");
    if (!f) return 0;
    norm_tables t{};
    t.click_rows = -1;  // a refusal must leave this
    char message[200];
    const int r = norms_read(f, t, message, sizeof message);
    std::fclose(f);
    if (r != 0) {
        if (t.click_rows != -1 || std::strncmp(message, "line ", 5) != 0) __builtin_trap();
        return 0;
    }
    if (t.click_rows < 1 || t.click_rows > norm_rows_max) __builtin_trap();
    for (int i = 1; i < t.click_rows; ++i)
        if (!(t.click[i].level_nhl > t.click[i - 1].level_nhl)) __builtin_trap();
    // Every level gives a finite band, and the tone model is finite over its range.
    for (double level = -30; level <= 150; level += 7.5) {
        const norm_band b = click_norm(t, level);
        if (!b.valid || !std::isfinite(b.low_ms) || !(b.low_ms < b.high_ms)) __builtin_trap();
        const norm_band tone = tone_norm(t, 500 + 10 * level, level);
        if (level > -20 && (!tone.valid || !std::isfinite(tone.mean_ms))) __builtin_trap();
    }
    return 0;
}
