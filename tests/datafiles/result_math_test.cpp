// The shared result arithmetic on hand-computed values: scales and their degenerate inputs, the
// half sums and differences, window moments, the pair variances and the plain-sum divisors.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "datafiles/result_math.h"

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

TEST(result_math, scales_and_their_degenerate_inputs) {
    const struct {
        double counts_per_volt, gain, nv;
    } per_count[] = {
        {1e6, 100, 10},   // 1 V is a million counts, amplified 100 times
        {-1e6, 100, 10},  // the input's sign does not change the scale
        {9400, 150, 1e9 / 9400 / 150},
        {0, 100, 0},  // no sensitivity
        {1e6, 0, 0},  // no gain
        {1e6, -100, 0},
        {nan, 100, 0},
        {inf, 100, 0},
    };
    for (const auto& c : per_count)
        EXPECT_DOUBLE_EQ(nanovolts_per_count(c.counts_per_volt, c.gain), c.nv)
            << c.counts_per_volt << " counts/V, gain " << c.gain;

    const struct {
        double weight, unit, scale;
    } per_sum[] = {
        {4, 1, 0.25}, {8, 10, 1.25}, {0, 1, 0}, {-4, 1, 0}, {nan, 1, 0}, {inf, 1, 0},
    };
    for (const auto& c : per_sum)
        EXPECT_DOUBLE_EQ(sum_scale(c.weight, c.unit), c.scale) << "weight " << c.weight;
}

TEST(result_math, averaged_waveform_and_plus_minus_estimate) {
    const float s1[4] = {10, -4, 7, 16777216};
    const float s2[4] = {6, 4, -1, 1};
    float a[4], d[4];
    averaged_waveform(s1, s2, sum_scale(4, 1), 3, a);
    plus_minus_estimate(s1, s2, sum_scale(4, 1), 3, d);
    const float want_a[3] = {2, 0, 0.75f}, want_d[3] = {0.5f, -1, 1};
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(a[i], want_a[i]) << i;
        EXPECT_FLOAT_EQ(d[i], want_d[i]) << i;
    }
    // A sum without weight has no average: zeros, not infinities.
    averaged_waveform(s1, s2, sum_scale(0, 1), 3, a);
    plus_minus_estimate(s1, s2, sum_scale(-1, 1), 3, d);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(a[i], 0) << i;
        EXPECT_EQ(d[i], 0) << i;
    }
    // The sums are added in float, as the stored and shown forms have them: 2^24 + 1 is 2^24.
    EXPECT_EQ(averaged_value(s1[3], s2[3], 1), 8388608.0);
    EXPECT_EQ(plus_minus_value(s1[3], s2[3], 1), 8388607.5);
    // The bare half sum and difference (scale 1) stay exact in float.
    averaged_waveform(s1, s2, 1, 1, a);
    EXPECT_EQ(a[0], 8.0f);
}

TEST(result_math, window_moments) {
    const float x[5] = {1, 2, 3, 4, 3};
    const struct {
        int from, to;
        double mean, variance;
    } cases[] = {
        {0, 4, 2.5, 1.25},
        {2, 3, 3, 0},  // one value
        {2, 2, 0, 0},  // none
        {3, 1, 0, 0},  // an inverted window holds none
    };
    for (const auto& c : cases) {
        const window_moments m = moments_of(x, c.from, c.to);
        EXPECT_DOUBLE_EQ(moments_mean(m), c.mean) << c.from << " .. " << c.to;
        EXPECT_DOUBLE_EQ(moments_variance(m), c.variance) << c.from << " .. " << c.to;
    }
}

TEST(result_math, variances_of_the_average_and_the_plus_minus_estimate) {
    // Half sums {2, 3, 6}: mean 11/3, variance 26/9. Half differences {1, 2, 1}: 2/9.
    const float s1[3] = {3, 5, 7}, s2[3] = {1, 1, 5};
    const pair_moments m = pair_moments_of(s1, s2, 0, 3);
    const struct {
        double w, average, plus_minus;
    } cases[] = {
        {1, 26.0 / 9, 2.0 / 9},
        {2, 26.0 / 36, 2.0 / 36},  // per sweep: the weight enters squared
        {0, 0, 0},
        {-1, 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(averaged_variance(m, c.w), c.average, 1e-12) << "w " << c.w;
        EXPECT_NEAR(plus_minus_variance(m, c.w), c.plus_minus, 1e-12) << "w " << c.w;
    }
    const pair_moments none = pair_moments_of(s1, s2, 2, 2);
    EXPECT_EQ(none.n, 0);
    EXPECT_EQ(plus_minus_variance(none, 1), 0);
}

TEST(result_math, plain_sum_divisors) {
    const struct {
        bool weighted;
        double w_a, w_b, plain;
        float a, b;
    } cases[] = {
        {true, 30, 60, 12, 2.5f, 5},
        {false, 30, 60, 12, 1, 1},  // unweighted sums are plain already
        {true, 30, 60, 0, 1, 1},    // no pair
        {true, 30, 0, 12, 1, 1},    // a weight of 0: the sums hold nothing
        {true, -30, 60, 12, 1, 1},
    };
    for (const auto& c : cases) {
        const plain_divisors f = plain_sum_divisors(c.weighted, c.w_a, c.w_b, c.plain);
        EXPECT_EQ(f.a, c.a) << c.w_a << " " << c.w_b << " " << c.plain;
        EXPECT_EQ(f.b, c.b) << c.w_a << " " << c.w_b << " " << c.plain;
    }
    float x[3] = {5, -10, 0.25f};
    to_plain_sums(x, 2.5f, 3, x);
    EXPECT_EQ(x[0], 2);
    EXPECT_EQ(x[1], -4);
    EXPECT_EQ(x[2], 0.1f);
}

}  // namespace
