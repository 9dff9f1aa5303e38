// The simulated subject's random streams and filters.
#include <gtest/gtest.h>

#include <cmath>

#include "sim/sim_subject_eeg.h"

TEST(sim_subject_eeg, gaussian_draws_have_normal_moments_and_tails) {
    subject_rng r;
    rng_seed(r, 42, 0);
    const int n = 2000000;
    double sum = 0, sq = 0, fourth = 0;
    int beyond_3 = 0, beyond_4 = 0;
    for (int i = 0; i < n; ++i) {
        const double x = rng_gauss(r);
        sum += x;
        sq += x * x;
        fourth += x * x * x * x;
        beyond_3 += std::fabs(x) > 3.0;
        beyond_4 += std::fabs(x) > 4.0;
    }
    EXPECT_NEAR(sum / n, 0.0, 0.003);
    EXPECT_NEAR(sq / n, 1.0, 0.004);
    EXPECT_NEAR(fourth / n, 3.0, 0.03);
    EXPECT_NEAR(static_cast<double>(beyond_3) / n, 0.0026998, 0.0002);  // 2 (1 - Phi(3))
    EXPECT_NEAR(static_cast<double>(beyond_4) / n, 6.334e-5, 1.5e-5);
}

TEST(sim_subject_eeg, streams_differ_by_seed_and_by_stream) {
    subject_rng a, b, c;
    rng_seed(a, 1, 0);
    rng_seed(b, 1, 1);
    rng_seed(c, 2, 0);
    int same_ab = 0, same_ac = 0;
    for (int i = 0; i < 1000; ++i) {
        const double x = rng_uniform(a);
        same_ab += x == rng_uniform(b);
        same_ac += x == rng_uniform(c);
    }
    EXPECT_EQ(same_ab, 0);
    EXPECT_EQ(same_ac, 0);
}

TEST(sim_subject_eeg, filter_sections_have_their_design_gains) {
    const int rate = 32000;
    EXPECT_NEAR(20 * std::log10(biquad_gain(biquad_peaking(2700, 2, 10, rate), 2700, rate)), 10.0,
                1e-9);
    EXPECT_NEAR(biquad_gain(biquad_lowpass(3000, std::sqrt(0.5), rate), 3000, rate), std::sqrt(0.5),
                1e-9);
    EXPECT_NEAR(biquad_gain(biquad_highpass(100, std::sqrt(0.5), rate), 100, rate), std::sqrt(0.5),
                1e-9);
    EXPECT_NEAR(biquad_gain(biquad_lowpass(3000, std::sqrt(0.5), rate), 100, rate), 1.0, 1e-3);
    // Above 0.45 of the rate the edge is held there, so the section stays stable.
    const biquad high = biquad_lowpass(3000, std::sqrt(0.5), 4000);
    EXPECT_NEAR(biquad_gain(high, 0.45 * 4000, 4000), std::sqrt(0.5), 1e-9);
}
