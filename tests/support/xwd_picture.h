// A picture read from an XWD file (what xwd writes of a window): 32-bit pixels as 0x00RRGGBB.
// For the tests that look at the real window under Xvfb.
#pragma once

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

struct xwd_picture {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    uint32_t at(int x, int y) const { return pixels[std::size_t(y) * std::size_t(width) + x]; }
};

inline uint32_t xwd_big_endian(const std::vector<unsigned char>& b, std::size_t at) {
    return uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | b[at + 3];
}

// False for a file that is not a 32-bit true-colour XWD picture (or is cut short).
inline bool read_xwd(const std::string& file, xwd_picture& out) {
    std::ifstream in(file, std::ios::binary);
    std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)),
                                 std::istreambuf_iterator<char>());
    if (b.size() < 100) return false;
    auto field = [&](int index) { return xwd_big_endian(b, 4u * static_cast<unsigned>(index)); };
    const uint32_t header_size = field(0), width = field(4), height = field(5);
    const uint32_t byte_order = field(7), bits_per_pixel = field(11), bytes_per_line = field(12);
    const uint32_t red_mask = field(14), green_mask = field(15), blue_mask = field(16);
    const uint32_t ncolors = field(19);
    if (bits_per_pixel != 32 || red_mask != 0xFF0000 || green_mask != 0xFF00 || blue_mask != 0xFF)
        return false;
    const std::size_t data = header_size + 12u * ncolors;
    if (b.size() < data + std::size_t{bytes_per_line} * height) return false;
    out.width = static_cast<int>(width);
    out.height = static_cast<int>(height);
    out.pixels.resize(std::size_t{width} * height);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const std::size_t at = data + std::size_t{y} * bytes_per_line + 4u * x;
            uint32_t v = byte_order == 0 ? uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 |
                                               uint32_t{b[at + 2]} << 16 | uint32_t{b[at + 3]} << 24
                                         : xwd_big_endian(b, at);
            out.pixels[std::size_t{y} * width + x] = v & 0xFFFFFF;
        }
    return true;
}
