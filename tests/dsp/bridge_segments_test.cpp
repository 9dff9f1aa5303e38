// The segment callbacks against the per-sample arithmetic they stand for, written out here one
// sample at a time: random blocks of every length around the vector width, full-scale samples
// and gains at which the products leave the 32-bit range on either side.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "dsp/bridge_state.h"

namespace {

// The sample becomes a float before scaling, so large values round to 24 significant bits, and the
// cast then drops the fraction toward zero. INT32_MAX rounds to 2147483648.0, which at 1/256 gives
// 8388608.
int32_t counts(int32_t sample, float scale) {
    return int32_t(float(sample) * scale);
}

// A double holds the product of a 16-bit sample and a float exactly. The clamp must precede the
// cast, because converting an out-of-range value is undefined: -32768 x 65537 = -2147516416
// becomes INT32_MIN, while 32767 x 65537 = 2147450879 still fits.
int32_t played(int16_t stimulus, float gain) {
    const double v = double(stimulus) * double(gain);
    return int32_t(std::clamp(v, -2147483648.0, 2147483647.0));
}

TEST(bridge_segments, callbacks_match_the_per_sample_arithmetic_over_random_blocks) {
    const dsp_bridge saved = bridge;
    // The fixed seed repeats the same blocks on each run, so a failure can be reproduced.
    std::mt19937 random(36);
    std::uniform_int_distribution<int32_t> any_sample(INT32_MIN, INT32_MAX);
    std::uniform_int_distribution<int> any_stimulus(-32768, 32767);
    const float gains[] = {65537.0f, 32768.5f, -65537.0f, 1.0e6f, 0.0f, 3.25f};
    const int lengths[] = {1, 7, 8, 13, 64, 1029};
    const float in_scale = 1.0f / 256.0f;
    for (int n : lengths) {
        for (float gain : gains) {
            std::vector<int32_t> in[2], out[2];
            std::vector<int16_t> stimulus[2];
            std::vector<uint16_t> sum[2];
            std::vector<int32_t> want_sum[2];
            for (int c = 0; c < 2; ++c) {
                in[c].resize(size_t(n));
                stimulus[c].resize(size_t(n));
                for (int i = 0; i < n; ++i) {
                    in[c][size_t(i)] = any_sample(random);
                    stimulus[c][size_t(i)] = int16_t(any_stimulus(random));
                }
                in[c][0] = c ? INT32_MIN : INT32_MAX;
                // The opposite extremes sit on the last sample, which falls in the remainder when
                // n is no multiple of the vector width.
                stimulus[c][size_t(n - 1)] = c ? int16_t(-32768) : int16_t(32767);
                out[c].assign(size_t(n), 0);
                sum[c].assign(size_t(2 * n), 0);
                want_sum[c].assign(size_t(n), 0);
                // A sum already near the wrap of its 32-bit word.
                sum[c][1] = 0x7fff;
                // Together the words read 0x7ffffff0. Channel 0 then adds 8388608 for its first
                // sample and wraps to -2139095056.
                sum[c][0] = 0xfff0;
                want_sum[c][0] = 0x7ffffff0;
            }
            uint16_t record[4] = {}, monitor[2 * dsp_monitor_length] = {};
            // Clears the counters and pointers left by the previous case, whose buffers are gone.
            bridge = dsp_bridge{};
            bridge.points = n;
            bridge.mode = 2;
            bridge.skip = 1;
            bridge.stop_index = 100;
            bridge.sweeps = 10;
            bridge.in_scale = in_scale;
            bridge.stim_scale[0] = gain;
            bridge.stim_scale[1] = gain / 2;
            bridge.out_factor = 1.0f;
            bridge.monitor_index = n / 2;
            bridge.record = record;
            bridge.monitor = monitor;
            for (int c = 0; c < 2; ++c) {
                bridge.stimulus[c] = stimulus[c].data();
                bridge.sum[c] = sum[c].data();
                // Entry 2 + c repeats entry c, so the expected values hold whichever of the two a
                // segment uses.
                bridge.in_ptr[c] = bridge.in_ptr[2 + c] = in[c].data();
                bridge.out_ptr[c] = bridge.out_ptr[2 + c] = out[c].data();
            }
            // Segment 0 is skipped (extremes only), segment 1 is summed.
            for (int segment = 0; segment < 2; ++segment) {
                dsp_in_segment(segment);
                dsp_out_segment(segment);
            }
            for (int c = 0; c < 2; ++c) {
                // Extremes are compared after narrowing to 16 bits, so a count of 40000 competes
                // as -25536, and 8388608 as 0.
                int16_t hi = int16_t(counts(in[c][0], in_scale)), lo = hi;
                for (int i = 0; i < n; ++i) {
                    const int32_t v = counts(in[c][size_t(i)], in_scale);
                    // Unsigned addition wraps where signed overflow would be undefined.
                    want_sum[c][size_t(i)] =
                        int32_t(uint32_t(want_sum[c][size_t(i)]) + uint32_t(v));
                    hi = std::max(hi, int16_t(v));
                    lo = std::min(lo, int16_t(v));
                    ASSERT_EQ(out[c][size_t(i)],
                              played(stimulus[c][size_t(i)], bridge.stim_scale[c]))
                        << "n " << n << " gain " << gain << " channel " << c << " sample " << i;
                }
                for (int i = 0; i < n; ++i) {
                    // The high word is widened before the shift, so its top bit lands in the sign
                    // without overflowing an int.
                    const int32_t got = int32_t(uint32_t(sum[c][size_t(2 * i)]) |
                                                uint32_t(sum[c][size_t(2 * i + 1)]) << 16);
                    ASSERT_EQ(got, want_sum[c][size_t(i)]) << "n " << n << " sample " << i;
                }
                EXPECT_EQ(int16_t(record[2 * c]), hi) << "n " << n;
                EXPECT_EQ(int16_t(record[2 * c + 1]), lo) << "n " << n;
                // The first monitor entry belongs to segment 0, so the skipped segment is
                // monitored too.
                EXPECT_EQ(int16_t(monitor[c * dsp_monitor_length]),
                          int16_t(counts(in[c][size_t(n / 2)], in_scale)));
            }
            // Two segments less the one skipped.
            EXPECT_EQ(bridge.summed, 1);
        }
    }
    // Puts back the shared state, which still points at buffers local to the loop.
    bridge = saved;
}

}  // namespace
