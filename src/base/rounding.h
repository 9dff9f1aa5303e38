// Rounding to the nearest integer with halves away from zero (2.5 gives 3, -2.5 gives -3), the
// one rounding rule of the program wherever a value becomes a sample index, a pixel or a word.
#pragma once

#include <cmath>
#include <cstdint>

// The nearest integer value; halves go away from zero. NaN and infinities come back unchanged.
inline double round_half_away(double v) {
    return std::round(v);
}

// The nearest 16-bit word: halves away from zero, saturated at -32768 and 32767; NaN gives 0.
inline int16_t round_to_word(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 32767) return 32767;
    if (v <= -32768) return -32768;
    return static_cast<int16_t>(std::round(v));
}
