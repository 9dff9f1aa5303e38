// The zero-phase filter against a double-precision model of it, its K rule, and the test's gate.
#include "numeric/zero_phase_filter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "base/settings.h"
#include "numeric/fft.h"

namespace {

std::vector<float> noisy_signal(int n) {
    std::mt19937 gen(7);
    std::normal_distribution<float> dist(0.0f, 100.0f);
    std::vector<float> x(n);
    for (int t = 0; t < n; ++t)
        x[t] = 40.0f + dist(gen) + (t % 2 ? -25.0f : 25.0f);
    return x;
}

// The filter as described, by DFT in double precision.
std::vector<double> model_filter(std::vector<float> x, double hp, double lp) {
    const int n = static_cast<int>(x.size());
    x[0] = (x[n - 1] + x[1]) / 2;
    const double H = n * hp, L = n * lp;
    const int K = zero_phase_bins(n, L);
    std::vector<double> y(n, 0.0);
    for (int k = 1; k < K; ++k) {
        double re = 0, im = 0;
        for (int t = 0; t < n; ++t) {
            re += x[t] * std::cos(2 * std::numbers::pi * k * t / n);
            im -= x[t] * std::sin(2 * std::numbers::pi * k * t / n);
        }
        double g = 1;
        if (H > 0) g += H / k;
        if (L > 0) g += std::pow(k / L, 16);
        re /= g;
        im /= g;
        // Bin k and its mirror n - k together: 2 Re(X e^(+j w t)) / n.
        for (int t = 0; t < n; ++t) {
            const double w = 2 * std::numbers::pi * k * t / n;
            y[t] += 2 * (re * std::cos(w) - im * std::sin(w)) / n;
        }
    }
    return y;
}

double rms(const std::vector<float>& v) {
    double s = 0;
    for (float x : v)
        s += static_cast<double>(x) * x;
    return std::sqrt(s / static_cast<double>(v.size()));
}

TEST(ZeroPhaseFilter, KeepsTheBinsOfItsRule) {
    const struct {
        int n;
        double L;
        int K;
    } cases[] = {
        {2048, 10, 128},    // 4 L = 40 is below n/16
        {2048, 300, 1024},  // 4 L = 1200 is above n/2
        {2048, 100, 400},  {2048, 100.3, 401}, {2048, 0, 1024},
        {2048, -3, 1024},  {16, 0.1, 1},       {2, 5, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(zero_phase_bins(c.n, c.L), c.K) << c.n << " " << c.L;
}

TEST(ZeroPhaseFilter, MatchesTheModelAndRemovesDcAndNyquist) {
    const struct {
        int n;
        float hp, lp;
    } cases[] = {
        {256, 3.0f / 256, 40.0f / 256},  // band-pass
        {256, 0, 20.0f / 256},           // low-pass only
        {512, 10.0f / 512, 0},           // high-pass only
        {256, 0, 0},                     // neither: only the first sample, DC and Nyquist change
        {1024, 100.0f / 32000, 3000.0f / 32000},
    };
    for (const auto& c : cases) {
        const std::vector<float> x = noisy_signal(c.n);
        std::vector<float> b = x;
        ASSERT_EQ(zero_phase_filter(b.data(), c.n, c.hp, c.lp), 0);
        const std::vector<double> want = model_filter(x, c.hp, c.lp);
        double worst = 0, dc = 0, nyquist = 0;
        for (int t = 0; t < c.n; ++t) {
            worst = std::max(worst, std::abs(b[t] - want[t]));
            dc += b[t];
            nyquist += t % 2 ? -b[t] : b[t];
        }
        const double level = rms(x);
        EXPECT_LT(worst, 1e-5 * level) << "n " << c.n << " hp " << c.hp << " lp " << c.lp;
        EXPECT_LT(std::abs(dc) / c.n, 1e-5 * level);
        EXPECT_LT(std::abs(nyquist) / c.n, 1e-5 * level);
    }
}

TEST(ZeroPhaseFilter, RefusesBadLengthsUntouched) {
    for (int n : {1000, 0, 1, 3}) {
        std::vector<float> b(1000, 3.0f);
        testing::internal::CaptureStderr();
        EXPECT_EQ(zero_phase_filter(b.data(), n, 0.01f, 0.1f), FFT_BAD_LENGTH) << n;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "fast: n is not a power of two\n");
        EXPECT_EQ(b, std::vector<float>(1000, 3.0f)) << n;
    }
}

// The gate, with the notice captured.
class TestFilterGate : public testing::Test {
  protected:
    static std::vector<std::string> notices;
    static void keep_notice(const char* line1, const char* line2) {
        notices.push_back(std::string(line1) + "|" + line2);
    }
    void SetUp() override {
        settings_reset();
        settings.work.rate = 32000;
        settings.AQM = QM_SNR;
        settings.PQM = QM_FMP;
        settings.Filter = 1;
        settings.F1 = 100;
        settings.F2 = 3000;
        notices.clear();
        set_filter_notice(keep_notice);
    }
    void TearDown() override { set_filter_notice(nullptr); }
};
std::vector<std::string> TestFilterGate::notices;

TEST_F(TestFilterGate, FiltersOnlyWhenOnAndValid) {
    const struct {
        int filter;
        float f1, f2;
        int aqm, pqm;
        int n;
        int result;
        bool changed;
        int filter_after;
    } cases[] = {
        {1, 100, 3000, QM_SNR, QM_FMP, 1024, TEST_FILTER_APPLIED, true, 1},
        {1, 0, 3000, QM_REPR, QM_SCOR, 1024, TEST_FILTER_APPLIED, true, 1},
        {0, 100, 3000, QM_SNR, QM_FMP, 1024, TEST_FILTER_OFF, false, 0},
        {1, 0, 0, QM_SNR, QM_FMP, 1024, TEST_FILTER_OFF, false, 1},
        {1, 0, 0, QM_FSP, QM_FMP, 1024, TEST_FILTER_OFF, false, 1},
        {1, 100, 3000, QM_FSP, QM_FMP, 1024, TEST_FILTER_DISABLED, false, 0},
        {1, 0, 3000, QM_SNR, QM_FSP, 1024, TEST_FILTER_DISABLED, false, 0},
        {1, 100, 3000, QM_SNR, QM_FMP, 1000, TEST_FILTER_REFUSED, false, 1},
    };
    for (const auto& c : cases) {
        SetUp();
        settings.Filter = c.filter;
        settings.F1 = c.f1;
        settings.F2 = c.f2;
        settings.AQM = c.aqm;
        settings.PQM = c.pqm;
        const std::vector<float> x = noisy_signal(c.n);
        std::vector<float> b = x;
        testing::internal::CaptureStderr();
        EXPECT_EQ(apply_test_filter(b.data(), c.n), c.result);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(b != x, c.changed);
        EXPECT_EQ(settings.Filter, c.filter_after);
        if (c.result == TEST_FILTER_DISABLED) {
            EXPECT_EQ(notices, std::vector<std::string>{
                                   "Fsp invalid with zero phase filter.|ZPF will be disabled."});
        } else {
            EXPECT_TRUE(notices.empty());
        }
        EXPECT_EQ(err, c.result == TEST_FILTER_REFUSED ? "fast: n is not a power of two\n" : "");
        if (c.result == TEST_FILTER_APPLIED) {
            std::vector<float> want = x;
            zero_phase_filter(want.data(), c.n, c.f1 / 32000.0f, c.f2 / 32000.0f);
            EXPECT_EQ(b, want);
        }
    }
}

TEST_F(TestFilterGate, DisablingOnceLeavesTheSecondChannelAlone) {
    settings.PQM = QM_FSP;
    std::vector<float> a = noisy_signal(256), b = a;
    EXPECT_EQ(apply_test_filter(a.data(), 256), TEST_FILTER_DISABLED);
    EXPECT_EQ(apply_test_filter(b.data(), 256), TEST_FILTER_OFF);
    EXPECT_EQ(notices.size(), 1u);
}

TEST_F(TestFilterGate, DefaultNoticeGoesToStandardError) {
    set_filter_notice(nullptr);
    settings.AQM = QM_FSP;
    std::vector<float> b = noisy_signal(256);
    testing::internal::CaptureStderr();
    EXPECT_EQ(apply_test_filter(b.data(), 256), TEST_FILTER_DISABLED);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Fsp invalid with zero phase filter.\nZPF will be disabled.\n");
}

}  // namespace
