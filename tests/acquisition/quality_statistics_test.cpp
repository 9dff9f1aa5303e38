// The decisions the measures drive, on seeded synthetic data: on noise alone Fsp follows its F
// distribution (so a threshold at a percentile fires as often as it should), with a response
// it grows with the sweeps as theory says, and the residual noise falls as 1 / sqrt(sweeps).
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "acquisition/quality.h"
#include "base/settings.h"
#include "datafiles/abr_file.h"

namespace {

constexpr int points = 16;  // window = whole set
constexpr int sweeps = 8;

// Runs one test of `pairs` pairs on unit Gaussian noise per sweep plus signal[i] in every sweep;
// the single point is an independent noise sample. Returns the quality after the last pair.
quality_state run_test(std::mt19937_64& rng, int pairs, const std::vector<double>& signal) {
    std::normal_distribution<double> gauss(0.0, 1.0);
    settings.work.size = points;
    settings.work.sweeps = sweeps;
    settings.work.sets = 32000;
    quality_begin(0);
    std::vector<float> s1(points, 0), s2(points, 0), first(points), second(points);
    const double set_sd = std::sqrt(static_cast<double>(sweeps));
    for (int c = 1; c <= pairs; ++c) {
        double sp[2] = {0, 0}, sq[2] = {0, 0};
        for (int k = 0; k < 2; ++k)
            for (int j = 0; j < sweeps; ++j) {
                const double x = gauss(rng);
                sp[k] += x;
                sq[k] += x * x;
            }
        for (int i = 0; i < points; ++i) {
            first[i] = static_cast<float>(sweeps * signal[i] + set_sd * gauss(rng));
            second[i] = static_cast<float>(sweeps * signal[i] + set_sd * gauss(rng));
            s1[i] += first[i];
            s2[i] += second[i];
        }
        pair_input in{};
        const double W = static_cast<double>(c) * sweeps;
        in.ch[0] = {s1.data(),     s2.data(), W,     1,     first.data(),
                    second.data(), sp[0],     sp[1], sq[0], sq[1]};
        in.ch[1] = in.ch[0];
        in.recorded[0] = 1;
        in.window_first = 0;
        in.window_end = points;
        in.size = points;
        in.sweeps = sweeps;
        measure_pair_of(in, c, 0);
    }
    return quality;
}

// The regularised incomplete beta function by its continued fraction.
double incomplete_beta(double a, double b, double x) {
    if (x <= 0) return 0;
    if (x >= 1) return 1;
    if (x > (a + 1) / (a + b + 2)) return 1 - incomplete_beta(b, a, 1 - x);
    const double front = std::exp(std::lgamma(a + b) - std::lgamma(a) - std::lgamma(b) +
                                  a * std::log(x) + b * std::log(1 - x)) /
                         a;
    double f = 1, c = 1, d = 0;
    for (int i = 0; i <= 400; ++i) {
        const int m = i / 2;
        double numerator;
        if (i == 0)
            numerator = 1;
        else if (i % 2 == 0)
            numerator = (m * (b - m) * x) / ((a + 2 * m - 1) * (a + 2 * m));
        else
            numerator = -((a + m) * (a + b + m) * x) / ((a + 2 * m) * (a + 2 * m + 1));
        d = 1 + numerator * d;
        d = std::fabs(d) < 1e-300 ? 1e-300 : d;
        d = 1 / d;
        c = 1 + numerator / c;
        c = std::fabs(c) < 1e-300 ? 1e-300 : c;
        f *= c * d;
        if (std::fabs(1 - c * d) < 1e-12) break;
    }
    return front * (f - 1);
}

double f_cdf(double f, double d1, double d2) {
    return incomplete_beta(d1 / 2, d2 / 2, d1 * f / (d1 * f + d2));
}
double f_quantile(double p, double d1, double d2) {
    double lo = 0, hi = 100;
    for (int i = 0; i < 200; ++i) {
        const double mid = (lo + hi) / 2;
        (f_cdf(mid, d1, d2) < p ? lo : hi) = mid;
    }
    return (lo + hi) / 2;
}

class quality_statistics : public ::testing::Test {
  protected:
    void SetUp() override {
        settings_reset();
        abr_reset();
        settings.work.AQM = QM_FSP;
        settings.work.PQM = QM_SNR;
        settings.AD_sensitivity = 10000;
        settings.EPA_AGN = 3;  // 100: one count per sweep is 1000 nV
    }
    void TearDown() override {
        quality_reset();
        settings_reset();
        abr_reset();
    }
};

TEST(quality_reference, FDistributionQuantiles) {
    // Tabulated values: F(0.95; 5, 10) = 3.3258, F(0.99; 15, 120) = 2.1917.
    EXPECT_NEAR(f_quantile(0.95, 5, 10), 3.3258, 2e-4);
    EXPECT_NEAR(f_quantile(0.99, 15, 120), 2.1917, 2e-4);
}

TEST_F(quality_statistics, FspOnNoiseFollowsItsFDistribution) {
    // Fsp x n (N - 1) / ((n - 1) N) is F(n - 1, N - 1) distributed with N = 2 c sweeps.
    constexpr int pairs = 8, trials = 3000;
    const double N = 2.0 * pairs * sweeps, n = points;
    const double to_f = n * (N - 1) / ((n - 1) * N);
    std::mt19937_64 rng(20240611);
    const std::vector<double> silence(points, 0.0);
    const double p99 = f_quantile(0.99, n - 1, N - 1), p90 = f_quantile(0.90, n - 1, N - 1);
    int above99 = 0, above90 = 0;
    for (int t = 0; t < trials; ++t) {
        const double f = run_test(rng, pairs, silence).ch[0].measures[QM_FSP] * to_f;
        above99 += f > p99;
        above90 += f > p90;
    }
    // Within 3.5 binomial standard deviations of 1 % and 10 %.
    const double sd99 = std::sqrt(trials * 0.01 * 0.99), sd90 = std::sqrt(trials * 0.1 * 0.9);
    EXPECT_NEAR(above99, trials * 0.01, 3.5 * sd99);
    EXPECT_NEAR(above90, trials * 0.10, 3.5 * sd90);
}

TEST_F(quality_statistics, FspGrowsWithTheSweepsAsTheoryPredicts) {
    // E[Fsp] = (N Vs + (n - 1) / n) N / (N - 3) for a response of window variance Vs.
    std::vector<double> response(points);
    for (int i = 0; i < points; ++i)
        response[i] = 0.25 * std::sin(2 * M_PI * i / points);  // Vs = 0.25^2 / 2
    const double Vs = 0.25 * 0.25 / 2, n = points;
    std::mt19937_64 rng(7);
    constexpr int trials = 1000;
    for (int pairs : {4, 16}) {
        SCOPED_TRACE(pairs);
        const double N = 2.0 * pairs * sweeps;
        double mean = 0;
        for (int t = 0; t < trials; ++t)
            mean += run_test(rng, pairs, response).ch[0].measures[QM_FSP];
        mean /= trials;
        EXPECT_NEAR(mean, (N * Vs + (n - 1) / n) * N / (N - 3), 0.05 * mean);
    }
}

TEST_F(quality_statistics, ResidualNoiseFallsAsOneOverTheRootOfTheSweeps) {
    // The plus-minus estimate has variance 1 / N per point: RN = sqrt((n - 1) / (n N)) x 1000 nV
    // for unit noise, up to the small bias of a square root.
    std::mt19937_64 rng(99);
    const std::vector<double> silence(points, 0.0);
    constexpr int trials = 1000;
    double rn[2] = {0, 0};
    const int pair_counts[2] = {4, 16};
    for (int k = 0; k < 2; ++k) {
        for (int t = 0; t < trials; ++t)
            rn[k] += run_test(rng, pair_counts[k], silence).ch[0].rn_nv;
        rn[k] /= trials;
        const double N = 2.0 * pair_counts[k] * sweeps;
        EXPECT_NEAR(rn[k], std::sqrt((points - 1.0) / (points * N)) * 1000, 0.05 * rn[k]);
    }
    EXPECT_NEAR(rn[0] / rn[1], 2.0, 0.06);
}

}  // namespace
