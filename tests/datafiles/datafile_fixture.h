// Shared by the data-file suites: a scratch directory per test and byte-level file helpers.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/scratch_dir.h"
#include "base/settings.h"
#include "datafiles/abr_file.h"

// Each test runs in its own directory with default settings and a fresh result record.
class datafile_test : public ::testing::Test {
  protected:
    void SetUp() override {
        settings_reset();
        ASSERT_EQ(abr_reset(), 0);
        abr_set_reporter(nullptr);
    }
    void TearDown() override { abr_set_reporter(nullptr); }

    static std::vector<unsigned char> bytes_of(const std::string& name) {
        std::string s = scratch_dir::read(name);
        return {s.begin(), s.end()};
    }
    static void write_bytes(const std::string& name, const std::vector<unsigned char>& b) {
        scratch_dir::write(name, std::string(b.begin(), b.end()));
    }

    scratch_dir dir_;
};

// Little-endian pokes that do not go through the program's own reader and writer, so a file
// built with them checks the offsets independently.
inline void poke16(std::vector<unsigned char>& b, std::size_t at, int v) {
    if (b.size() < at + 2) b.resize(at + 2);
    b[at] = static_cast<unsigned char>(v & 0xff);
    b[at + 1] = static_cast<unsigned char>((v >> 8) & 0xff);
}
inline void poke32(std::vector<unsigned char>& b, std::size_t at, int32_t v) {
    if (b.size() < at + 4) b.resize(at + 4);
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<unsigned char>((v >> (8 * i)) & 0xff);
}
inline void poke_float(std::vector<unsigned char>& b, std::size_t at, float v) {
    uint32_t u;
    static_assert(sizeof u == sizeof v);
    __builtin_memcpy(&u, &v, sizeof u);
    poke32(b, at, static_cast<int32_t>(u));
}
inline void poke_text(std::vector<unsigned char>& b, std::size_t at, const std::string& s) {
    if (b.size() < at + s.size() + 1) b.resize(at + s.size() + 1);
    for (std::size_t i = 0; i < s.size(); ++i)
        b[at + i] = static_cast<unsigned char>(s[i]);
    b[at + s.size()] = 0;
}
inline int peek16(const std::vector<unsigned char>& b, std::size_t at) {
    return static_cast<int16_t>(b[at] | (b[at + 1] << 8));
}
inline int32_t peek32(const std::vector<unsigned char>& b, std::size_t at) {
    return static_cast<int32_t>(
        static_cast<uint32_t>(b[at]) | (static_cast<uint32_t>(b[at + 1]) << 8) |
        (static_cast<uint32_t>(b[at + 2]) << 16) | (static_cast<uint32_t>(b[at + 3]) << 24));
}
