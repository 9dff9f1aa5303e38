// The spectrum workspace, spectra of averages and samples, the power calibration, the readers of
// the power spectrum and the level conversions.
#include "numeric/spectrum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "base/settings.h"

namespace {

class Spectrum : public testing::Test {
  protected:
    void SetUp() override {
        settings_reset();
        settings.work.size = 1024;
        settings.work.sweeps = 20;
        settings.work.rate = 32000;
    }
    void TearDown() override { spectrum_workspace(0); }

    // Power of a line whose sine has amplitude a input counts: its rms pressure over p0, squared.
    static double line_power(double a) {
        const double pa = a / settings.AD_sensitivity / settings.MP_sensitivity;
        return pa * pa / 2 / (reference_pressure * reference_pressure);
    }
};

TEST_F(Spectrum, WorkspaceLengthIsThePowerOfTwoAboveTheSweep) {
    const struct {
        int n, m;
    } cases[] = {{0, 1}, {1, 1}, {2, 2}, {3, 4}, {1000, 1024}, {1024, 1024}, {16384, 16384}};
    for (const auto& c : cases) {
        settings.work.size = c.n;
        EXPECT_EQ(spectrum_workspace(1), c.m) << "N = " << c.n;
        EXPECT_EQ(spectrum.M, c.m);
        ASSERT_NE(spectrum.values, nullptr);
        for (int i = 0; i < c.m + 2; ++i)
            ASSERT_EQ(spectrum.values[i], 0.0f);
        // Leave something behind: the next request must still start from zeros.
        for (int i = 0; i < c.m + 2; ++i)
            spectrum.values[i] = 5.0f;
    }
    settings.work.size = 100;
    ASSERT_EQ(spectrum_workspace(1), 128);
    for (int i = 0; i < 130; ++i)
        ASSERT_EQ(spectrum.values[i], 0.0f) << i;
    EXPECT_EQ(spectrum_workspace(0), 0);
    EXPECT_EQ(spectrum.values, nullptr);
    EXPECT_EQ(spectrum.M, 0);
}

TEST_F(Spectrum, AverageIsScaledPaddedAndTransformed) {
    // N = 1000 pads to 1024. Impulses of sweeps x divisor at t = 0 (a) and t = 1 (b) make the
    // spectra 1, 1 + e^(-jw) and 1 - e^(-jw) with w = 2 pi k / M.
    settings.work.size = 1000;
    const float divisor = 3;
    std::vector<float> a(1000, 0.0f), b(1000, 0.0f);
    a[0] = 20 * divisor;
    b[1] = 20 * divisor;
    ASSERT_EQ(spectrum_of_average(a.data(), divisor), 512);
    EXPECT_EQ(spectrum.M, 1024);
    for (int i = 0; i < 1024; ++i)
        ASSERT_NEAR(spectrum.values[i], (i < 3 || i % 2 == 0) ? 1 : 0, 1e-6) << i;

    const struct {
        int combination;
        double sign;
    } modes[] = {{AVERAGE_SUM, 1}, {AVERAGE_DIFFERENCE, -1}};
    for (const auto& mode : modes) {
        ASSERT_EQ(spectrum_of_average(a.data(), b.data(), divisor, mode.combination), 512);
        EXPECT_NEAR(spectrum.values[0], 1 + mode.sign, 1e-6);
        EXPECT_NEAR(spectrum.values[1], 1 - mode.sign, 1e-6);
        for (int k : {1, 100, 256, 511}) {
            const double w = 2 * std::numbers::pi * k / 1024;
            EXPECT_NEAR(spectrum.values[2 * k], 1 + mode.sign * std::cos(w), 1e-5) << k;
            EXPECT_NEAR(spectrum.values[2 * k + 1], -mode.sign * std::sin(w), 1e-5) << k;
        }
    }
}

TEST_F(Spectrum, SineOnABinReadsItsRmsPressure) {
    const int k = 32;  // 1000 Hz at 32000 Hz and M = 1024
    const double amplitude = 1000;
    std::vector<float> a(1024);
    for (int t = 0; t < 1024; ++t)
        a[t] = 20 * amplitude * std::sin(2 * std::numbers::pi * k * t / 1024);
    ASSERT_EQ(spectrum_of_average(a.data(), 1), 512);
    ASSERT_EQ(power_spectrum(), 512);
    const double want = line_power(amplitude);
    EXPECT_NEAR(spectrum.values[k], want, want * 1e-5);
    for (int i = 0; i < 512; ++i) {
        if (i != k) {
            ASSERT_LT(spectrum.values[i], want * 1e-10) << i;
        }
    }
    EXPECT_NEAR(spectral_level(1000, 0), 10 * std::log10(want), 1e-4);
    // A window of five bins averages the line with four empty neighbours.
    EXPECT_NEAR(spectral_level(1000, 2), 10 * std::log10(want / 5), 1e-4);
    // 1010 Hz is nearest to the same bin.
    EXPECT_NEAR(spectral_level(1010, 0), 10 * std::log10(want), 1e-4);

    std::vector<float> mags(600, -1.0f);
    EXPECT_EQ(magnitude(mags.data(), 600), 512);
    EXPECT_NEAR(mags[k], std::sqrt(want), std::sqrt(want) * 1e-5);
    EXPECT_EQ(mags[512], -1.0f);
}

TEST_F(Spectrum, SamplesGivePowerWithDcAndNyquistInBinZero) {
    // 100 counts of DC, 50 of Nyquist and a 4000-count sine on bin 64.
    std::vector<int16_t> s(1024);
    for (int t = 0; t < 1024; ++t) {
        const double sine = 4000 * std::sin(2 * std::numbers::pi * 64 * t / 1024);
        s[t] = static_cast<int16_t>(std::lround(100 + (t % 2 ? -50 : 50) + sine));
    }
    ASSERT_EQ(spectrum_of_samples(s.data()), 512);
    const double full =
        settings.MP_sensitivity * reference_pressure * settings.AD_sensitivity * 1024;
    const double d = 0.5 * full * full;
    const double bin0 = (std::pow(100.0 * 1024, 2) + std::pow(50.0 * 1024, 2)) / d;
    EXPECT_NEAR(spectrum.values[0], bin0, bin0 * 1e-4);
    // Rounding to counts leaves the line within a small fraction of its power.
    EXPECT_NEAR(spectrum.values[64], line_power(4000), line_power(4000) * 1e-3);
    EXPECT_NEAR(power_from_square(d), 1.0, 1e-12);
}

TEST_F(Spectrum, ReadersStayInsideTheSpectrum) {
    // Without a workspace.
    EXPECT_EQ(spectral_level(1000, 0), -200);
    bin_reading r{9, 9, 9};
    EXPECT_EQ(bin_value(1000, &r), 1);
    EXPECT_EQ(r.re, 9);
    float out = -1;
    EXPECT_EQ(magnitude(&out, 1), 0);
    EXPECT_EQ(power_spectrum(), 0);

    ASSERT_EQ(spectrum_workspace(1), 1024);
    for (int i = 0; i < 1026; ++i)
        spectrum.values[i] = static_cast<float>(i);
    // Bin nearest 1000 Hz is 32: the pair at 64, 65.
    ASSERT_EQ(bin_value(1000, &r), 0);
    EXPECT_EQ(r.re, 64);
    EXPECT_EQ(r.im, 65);
    EXPECT_DOUBLE_EQ(r.square, 64.0 * 64 + 65.0 * 65);
    // Half the rate reaches the pair past the packed spectrum, at M.
    ASSERT_EQ(bin_value(16000, &r), 0);
    EXPECT_EQ(r.re, 1024);
    EXPECT_EQ(bin_value(16100, &r), 1);
    EXPECT_EQ(bin_value(-100, &r), 1);

    // Windows that would leave the spectrum shrink to one bin; bins outside give the floor.
    EXPECT_NEAR(spectral_level(31.25, 2), 10 * std::log10(1.0), 1e-9);       // bin 1
    EXPECT_NEAR(spectral_level(15968.75, 2), 10 * std::log10(511.0), 1e-9);  // bin 511
    EXPECT_NEAR(spectral_level(62.5, 2), 10 * std::log10((0 + 1 + 2 + 3 + 4) / 5.0), 1e-9);
    EXPECT_EQ(spectral_level(16000, 0), -200);
    EXPECT_EQ(spectral_level(-50, 0), -200);
    spectrum.values[5] = 0;
    EXPECT_EQ(spectral_level(5 * 31.25, 0), -200);  // floored at 10^-20
    float mags[8];
    ASSERT_EQ(magnitude(mags, 8), 8);
    EXPECT_EQ(mags[5], 1e-40f);
    EXPECT_FLOAT_EQ(mags[4], 2.0f);
}

TEST(LevelConversions, FollowTheirDefinitionsAndFloors) {
    settings_reset();
    const struct {
        double (*f)(double);
        double x, want;
    } cases[] = {
        {db10, 100, 20},     {db10, 1e-40, -400}, {db10, 9e-41, -400}, {db10, 0, -400},
        {db10, -1, -400},    {db20, 10, 20},      {db20, 0.1, -20},    {db20, 9e-41, -800},
        {db20, 1e-40, -800}, {db20, 0, -800},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(c.f(c.x), c.want, 1e-9) << c.x;
    const double one_p0 = settings.MP_sensitivity * reference_pressure;  // volts for 0 dB SPL
    EXPECT_NEAR(spl_from_volts(one_p0), 0, 1e-6);
    EXPECT_NEAR(spl_from_volts(one_p0 * 1000), 60, 1e-6);
    EXPECT_EQ(spl_from_volts(0), -800);
}

}  // namespace
