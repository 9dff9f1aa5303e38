// The decoding of the bridge's 32-bit sums from their word pairs, low word first.
#include <gtest/gtest.h>

#include <cstdint>

#include "dsp/bridge.h"

namespace {

TEST(bridge_sums, word_pairs_read_as_signed_32_bit_sums_within_memory) {
    dsp_reset();
    const uint16_t words[8] = {0x0001, 0x0001, 0xffff, 0xffff, 0x0000, 0x8000, 0xffff, 0x7fff};
    const int at = dsp_memory_words - 8;  // the last pairs of the memory
    ASSERT_EQ(dsp_write(at, 8, words), 0);
    int32_t sums[5] = {0, 0, 0, 0, 99};
    EXPECT_EQ(dsp_read_sums(at, 4, sums), 0);
    EXPECT_EQ(sums[0], 65537);
    EXPECT_EQ(sums[1], -1);
    EXPECT_EQ(sums[2], INT32_MIN);
    EXPECT_EQ(sums[3], INT32_MAX);
    EXPECT_EQ(sums[4], 99) << "no more than n sums";
    // Pairs that run past the memory, or start before it, are refused with nothing read.
    int32_t untouched[5] = {7, 7, 7, 7, 7};
    EXPECT_EQ(dsp_read_sums(at, 5, untouched), 1);
    EXPECT_EQ(dsp_read_sums(-2, 1, untouched), 1);
    EXPECT_EQ(dsp_read_sums(at, -1, untouched), 1);
    for (int32_t v : untouched)
        EXPECT_EQ(v, 7);
    EXPECT_EQ(dsp_read_sums(at, 0, nullptr), 0);
    dsp_reset();
}

}  // namespace
