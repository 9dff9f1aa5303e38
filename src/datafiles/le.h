// The little-endian field reader and writer that every file format of the program uses: 16- and
// 32-bit integers, 32-bit floats and fixed-width text fields at byte offsets of a block image.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

// Callers pass a pointer to the first byte of the field; the block image must hold the whole
// field (offsets are constants of the format, the images fixed-size).

inline int16_t le_get_i16(const unsigned char* p) {
    return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
}

inline int32_t le_get_i32(const unsigned char* p) {
    uint32_t v = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                 (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
    return static_cast<int32_t>(v);
}

inline float le_get_f32(const unsigned char* p) {
    return std::bit_cast<float>(static_cast<uint32_t>(le_get_i32(p)));
}

inline void le_put_i16(unsigned char* p, int v) {
    uint16_t u = static_cast<uint16_t>(v);
    p[0] = static_cast<unsigned char>(u & 0xff);
    p[1] = static_cast<unsigned char>(u >> 8);
}

inline void le_put_i32(unsigned char* p, int32_t v) {
    uint32_t u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>((u >> (8 * i)) & 0xff);
}

inline void le_put_f32(unsigned char* p, float v) {
    le_put_i32(p, static_cast<int32_t>(std::bit_cast<uint32_t>(v)));
}

// Reads a text field of width bytes: stops at its first zero byte or at width, and always
// terminates out (at most capacity - 1 characters are kept).
void le_get_text(char* out, std::size_t capacity, const unsigned char* field, std::size_t width);

template <std::size_t N>
void le_get_text(char (&out)[N], const unsigned char* field, std::size_t width) {
    le_get_text(out, N, field, width);
}

// Writes text into a field of width bytes: at most width - 1 characters, the rest zero, so the
// stored field is always terminated.
void le_put_text(unsigned char* field, std::size_t width, std::string_view text);

// Word arrays (records of 16-bit samples) to and from their little-endian bytes.
void le_get_words(int16_t* words, const unsigned char* bytes, std::size_t count);
void le_put_words(unsigned char* bytes, const int16_t* words, std::size_t count);

// The text of a fixed-size field that may lack its terminator.
template <std::size_t N>
std::string_view field_text(const char (&field)[N]) {
    std::size_t n = 0;
    while (n < N && field[n])
        ++n;
    return std::string_view(field, n);
}
