// Weighting by the variance on synthetic noise: sets of seeded Gaussian noise, one set in ten
// ten times noisier, give a plus-minus noise under "VAR" lower than under "NO" by the amount the
// pair variances predict.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "acquisition/averaging.h"
#include "averaging_fixture.h"
#include "datafiles/result_math.h"

namespace {

constexpr int points = 1024;
constexpr int pairs = 400;

// Gaussian values from a fixed seed (Box-Muller), the same on every platform.
class gaussian {
  public:
    explicit gaussian(uint32_t seed) : engine_(seed) {}
    double next() {
        const double u1 = (static_cast<double>(engine_()) + 1.0) / 4294967296.0;
        const double u2 = static_cast<double>(engine_()) / 4294967296.0;
        return std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2);
    }

  private:
    std::mt19937 engine_;
};

double set_sigma(int set) {
    return set % 10 == 9 ? 10.0 : 1.0;
}

// Runs the whole test on the same noise with one weighting; the RMS of the plus-minus estimate
// of channel A over every point.
double plus_minus_rms(int weighting) {
    averaging_test::start(weighting, REJECT_NONE, points, 1);
    gaussian noise(20240117u);
    for (int set = 0; set < 2 * pairs; ++set) {
        const double sigma = set_sigma(set);
        for (int i = 0; i < 2 * points; ++i)
            avg.set[i] = static_cast<float>(sigma * noise.next());
        take_single_point(nullptr, nullptr);
        EXPECT_NE(average_set(0), SET_REJECTED);
    }
    std::vector<float> pm(points);
    plus_minus_estimate(abr.A1, abr.A2, sum_scale(avg.W_A, 1), points, pm.data());
    double sum = 0;
    for (float x : pm)
        sum += static_cast<double>(x) * x;
    return std::sqrt(sum / points);
}

TEST(noise_weighting, var_lowers_the_plus_minus_noise_as_predicted) {
    // Pair j has the difference variance D_j = s_a^2 + s_b^2. Unweighted, the plus-minus
    // variance is sum D_j / (4 J^2); with weights 1 / D_j it is 1 / (4 sum 1 / D_j).
    double sum_d = 0, sum_inverse = 0;
    for (int j = 0; j < pairs; ++j) {
        const double d = std::pow(set_sigma(2 * j), 2) + std::pow(set_sigma(2 * j + 1), 2);
        sum_d += d;
        sum_inverse += 1 / d;
    }
    const double predicted_no = std::sqrt(sum_d) / (2 * pairs);
    const double predicted_var = 1 / (2 * std::sqrt(sum_inverse));
    const double predicted_ratio = predicted_var / predicted_no;  // 0.338

    const double no = plus_minus_rms(WT_NO);
    const double var = plus_minus_rms(WT_VAR);
    // 1024 points give each RMS a spread of about 2 %; 8 % is beyond three spreads of the ratio.
    EXPECT_NEAR(no / predicted_no, 1.0, 0.08);
    EXPECT_NEAR(var / predicted_var, 1.0, 0.08);
    EXPECT_NEAR(var / no / predicted_ratio, 1.0, 0.08);
    averaging_reset();
    settings_reset();
}

}  // namespace
