// The simulated subject's random streams and filters.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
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

namespace {

// Fraction of a standard normal above x.
double upper_tail(double x) {
    return 0.5 * std::erfc(x / std::sqrt(2.0));
}

// Counts of 2^22 block draws in 64 bins of width 0.125 over [-4, 4) and the two tails beyond,
// with their moments.
struct block_histogram {
    static constexpr int bins = 64;
    // [0] below -4, [bins + 1] from 4 up
    std::vector<double> count = std::vector<double>(bins + 2, 0.0);
    double sum = 0, sq = 0, fourth = 0;
    int n = 0;

    void add(double x) {
        sum += x, sq += x * x, fourth += x * x * x * x, ++n;
        const int b = x < -4.0 ? 0 : x >= 4.0 ? bins + 1 : 1 + static_cast<int>((x + 4.0) * 8.0);
        count[b] += 1;
    }
    double expected(int b) const {
        const double lo = b == 0 ? -INFINITY : -4.0 + (b - 1) / 8.0;
        const double hi = b == bins + 1 ? INFINITY : -4.0 + b / 8.0;
        return n * (upper_tail(lo) - upper_tail(hi));
    }
    // Pearson's statistic over bins expecting at least 20 draws, and their number.
    double chi_square(int& used) const {
        double x2 = 0;
        used = 0;
        for (int b = 0; b < bins + 2; ++b) {
            const double e = expected(b);
            if (e < 20) continue;
            x2 += (count[b] - e) * (count[b] - e) / e;
            ++used;
        }
        return x2;
    }
};

block_histogram block_draws(uint64_t seed) {
    gauss_stream g;
    gauss_seed(g, seed, 3);
    block_histogram h;
    for (int b = 0; b < (1 << 22) / gauss_block; ++b) {
        gauss_refill(g);
        for (double x : g.block)
            h.add(x);
    }
    return h;
}

}  // namespace

// The per-frame noise's block draws: a histogram against the normal law (every layer of the
// ziggurat, its wedges and its tail fall in some bin), moments, and the fractions beyond 2, 3,
// 3.65 (where the tail starts) and 4 within four standard deviations of their binomial counts.
TEST(sim_subject_eeg, block_draws_are_normal) {
    for (uint64_t seed : {1u, 2u}) {
        SCOPED_TRACE(seed);
        const block_histogram h = block_draws(seed);
        const double n = h.n;
        EXPECT_NEAR(h.sum / n, 0.0, 4.0 / std::sqrt(n));
        EXPECT_NEAR(h.sq / n, 1.0, 4.0 * std::sqrt(2.0 / n));
        EXPECT_NEAR(h.fourth / n, 3.0, 4.0 * std::sqrt(96.0 / n));
        int used = 0;
        const double x2 = h.chi_square(used);
        EXPECT_EQ(used, block_histogram::bins + 2);
        // The 0.9999 quantile of the chi-square law with 65 degrees of freedom is about 116.
        EXPECT_LT(x2, 116.0);

        gauss_stream g;
        gauss_seed(g, seed, 4);
        for (double at : {2.0, 3.0, 3.6541528853610088, 4.0}) {
            SCOPED_TRACE(at);
            int beyond = 0;
            const int draws = 1 << 22;
            for (int i = 0; i < draws; ++i)
                beyond += std::fabs(gauss_next(g)) > at;
            const double p = 2.0 * upper_tail(at);
            const double spread = std::sqrt(draws * p * (1.0 - p));
            EXPECT_NEAR(beyond, draws * p, 4.0 * spread);
        }
    }
}

// The processor's vector kernel and the plain code give the same draws, so a seed gives the same
// recording on every x86-64 processor.
TEST(sim_subject_eeg, block_draws_do_not_depend_on_the_kernel) {
    gauss_stream a, b;
    gauss_seed(a, 9, 1);
    gauss_seed(b, 9, 1);
    for (int k = 0; k < 400; ++k) {
        gauss_refill(a, true);
        gauss_refill(b, false);
        ASSERT_EQ(std::memcmp(a.block, b.block, sizeof a.block), 0) << "block " << k;
    }
    gauss_stream c;
    gauss_seed(c, 9, 2);
    gauss_refill(c);
    EXPECT_NE(std::memcmp(a.block, c.block, sizeof a.block), 0);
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

namespace {

// The rms of the background's first `n` frames after each of `runs` restarts, continuing or
// fresh, against its rms over whole runs.
struct restart_levels {
    double first, whole;
};

restart_levels levels_after_restarts(bool continuing) {
    const int rate = 32000, n = 2048, head = 64, runs = 300;
    eeg_setup s = test_setup(100);
    s.band_low_order = 2;
    s.artifacts_per_minute = 0;
    s.drift_db = 0;
    s.hum_uv = 0;
    eeg_source e{};
    eeg_start(e, s, rate, 1);
    std::vector<float> a(n), b(n);
    float* uv[2] = {a.data(), b.data()};
    double first = 0, whole = 0;
    for (int r = 0; r < runs; ++r) {
        eeg_start(e, s, rate, 100 + r, continuing);
        eeg_generate(e, 2, uv, n, 0);
        for (int i = 0; i < n; ++i)
            (i < head ? first : whole) += static_cast<double>(a[i]) * a[i];
    }
    return {std::sqrt(first / (head * runs)), std::sqrt(whole / ((n - head) * runs))};
}

std::vector<float> run_of(eeg_source& e, const eeg_setup& s, uint64_t seed, bool continuing) {
    eeg_start(e, s, 32000, seed, continuing);
    return samples(e);
}

}  // namespace

// A later run of the same test with the same setup goes on from the last run's filter states:
// no quarter second of settling, and no step at the restart (the first frames have the level of
// the rest). Its samples depend on the history of the test, the same for the same history;
// another setup settles afresh, as the first run of a test does.
TEST(sim_subject_eeg, a_continuing_restart_carries_the_background_on) {
    for (bool continuing : {true, false}) {
        SCOPED_TRACE(continuing);
        const restart_levels l = levels_after_restarts(continuing);
        EXPECT_NEAR(l.first / l.whole, 1.0, 0.1);
    }
    // What the samples carry over: the band's filters keep their memory, so two histories give
    // two continuations, and the same history the same one.
    const eeg_setup a = test_setup(100), b = test_setup(30);
    eeg_source x{}, y{}, z{};
    run_of(x, a, 1, false);
    run_of(y, a, 2, false);
    run_of(z, a, 1, false);
    const std::vector<float> from_x = run_of(x, a, 5, true);
    EXPECT_NE(run_of(y, a, 5, true), from_x);
    EXPECT_EQ(run_of(z, a, 5, true), from_x);
    EXPECT_NE(from_x, run_of(y, a, 5, false));  // a fresh start settles new noise
    // Another setup, or the same one at another level only, as the run's own level is drawn anew.
    eeg_source fresh{};
    EXPECT_EQ(run_of(x, b, 6, true), run_of(fresh, b, 6, false));
    eeg_setup louder = b;
    louder.level_db = 3;
    eeg_source w = x;
    EXPECT_NE(run_of(w, louder, 7, true), run_of(fresh, louder, 7, false));
}
