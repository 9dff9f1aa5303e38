// Sweep files built byte by byte from the field tables of each version, independently of the
// program's own writer: for the tests and the fuzz seeds.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

struct sweep_bytes {
    std::string bytes;
    void i16(int v) {
        bytes += static_cast<char>(v & 0xff);
        bytes += static_cast<char>((v >> 8) & 0xff);
    }
    void i32(int32_t v) {
        const auto u = static_cast<uint32_t>(v);
        for (int k = 0; k < 4; ++k)
            bytes += static_cast<char>((u >> (8 * k)) & 0xff);
    }
    void f32(float v) {
        uint32_t u;
        std::memcpy(&u, &v, 4);
        i32(static_cast<int32_t>(u));
    }
    void magic(const char* text) {
        for (int k = 0; k < 4; ++k)
            bytes += k < static_cast<int>(std::strlen(text)) ? text[k] : '\0';
    }
};

// The header fields a fixture stores; a version keeps only the fields it has.
struct sweep_fields {
    int version;
    float level;
    int single;
    int size;
    int sweeps;
    int rate;
    int decimation;
    int channels;       // version 5 and later; before, both are in the records
    int gain;           // version 5 and later
    float sensitivity;  // version 6
};

// The value of set s, channel c, point i, and of its peaks and per-sweep values: distinct
// numbers, exact in float.
inline float fixture_sum(int s, int c, int i) {
    return static_cast<float>(1000 * s + 100 * c + i) + 0.25f;
}
inline int16_t fixture_peak(int s, int k) {
    return static_cast<int16_t>(10 * s + k - 20);
}
inline int16_t fixture_per_sweep(int s, int c, int k) {
    return static_cast<int16_t>(-300 + 7 * s + 50 * c + k);
}

inline std::string sweep_file_image(const sweep_fields& f, int sets) {
    static const char* const magics[] = {"SWP", "SW1", "SW2", "SW3", "SW4", "SW5", "SW6"};
    sweep_bytes b;
    b.magic(magics[f.version]);
    b.f32(f.level);
    b.i16(f.single);
    if (f.version >= 2) {
        b.i16(f.size);
        b.i16(f.sweeps);
        b.i32(f.rate);
    }
    if (f.version >= 3) b.i16(f.decimation);
    if (f.version >= 5) {
        b.i16(f.channels);
        b.i32(f.gain);
    }
    if (f.version >= 6) b.f32(f.sensitivity);
    const int size = f.version >= 2 ? f.size : 2048;
    const int sweeps = f.version >= 2 ? f.sweeps : 20;
    const int channels = f.version >= 5 ? f.channels : 3;
    for (int i = 0; i < size; ++i)
        b.f32(static_cast<float>(i % 97) - 48.5f);
    for (int s = 0; s < sets; ++s) {
        for (int c = 0; c < 2; ++c)
            if (channels & (1 << c))
                for (int i = 0; i < size; ++i)
                    b.f32(fixture_sum(s, c, i));
        if (f.version >= 1) {
            for (int k = 0; k < 4; ++k)
                b.i16(fixture_peak(s, k));
            for (int k = 0; k < 8; ++k)
                b.bytes += '\x5a';  // ignored on reading
        }
        if (f.version == 3) {
            b.f32(fixture_sum(s, 0, 1));
            b.f32(fixture_sum(s, 1, 1));
        }
        if (f.version >= 4)
            for (int c = 0; c < 2; ++c)
                if (channels & (1 << c))
                    for (int k = 0; k < sweeps; ++k)
                        b.i16(fixture_per_sweep(s, c, k));
    }
    return b.bytes;
}
