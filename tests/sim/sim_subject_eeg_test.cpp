// The simulated subject's random streams and filters.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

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

namespace {

eeg_setup test_setup(double band_low_hz) {
    eeg_setup s{};
    s.noise_uv = 1.0;
    s.band_low_hz = band_low_hz;
    s.band_high_hz = 3000;
    s.band_low_order = 1;
    s.spectrum = default_eeg_spectrum();
    s.correlation = 0.5;
    s.drift_db = 1.0;
    s.drift_s = 10.0;
    s.hum_uv = 0.1;
    s.mains_hz = 50;
    s.artifacts_per_minute = 20;
    s.artifact_uv = 5;
    s.artifact_ms = 300;
    return s;
}

std::vector<float> samples(eeg_source& e) {
    const int n = 3000;
    std::vector<float> out(2 * n);
    float* uv[2] = {out.data(), out.data() + n};
    eeg_generate(e, 2, uv, n, 0);
    return out;
}

}  // namespace

// A restart reuses the shaping gains of the last start when the band, spectrum and rate are the
// same, and works them out again when any of them changed: either way its samples are those of
// a generator started afresh.
TEST(sim_subject_eeg, a_restart_gives_the_samples_of_a_fresh_start) {
    const int rate = 32000;
    const eeg_setup a = test_setup(100), b = test_setup(30);
    eeg_source fresh_a{}, fresh_b{}, restarted{};
    eeg_start(fresh_a, a, rate, 7);
    eeg_start(fresh_b, b, rate, 7);
    const std::vector<float> want_a = samples(fresh_a), want_b = samples(fresh_b);
    ASSERT_NE(want_a, want_b);

    eeg_start(restarted, a, rate, 3);
    samples(restarted);
    eeg_start(restarted, a, rate, 7);  // the same setup: gains kept
    EXPECT_EQ(samples(restarted), want_a);
    eeg_start(restarted, b, rate, 7);  // another band: gains worked out again
    EXPECT_EQ(samples(restarted), want_b);
    eeg_start(restarted, a, 16000, 7);  // another rate
    eeg_start(restarted, a, rate, 7);
    EXPECT_EQ(samples(restarted), want_a);
}
