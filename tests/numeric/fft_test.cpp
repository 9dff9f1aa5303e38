// The real FFT pair: the packed layout on known vectors, the inverse, a double-precision DFT as
// reference, and the refusal of bad lengths.
#include "numeric/fft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace {

std::vector<float> random_signal(int n, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> dist(-1000.0f, 1000.0f);
    std::vector<float> x(n);
    for (float& v : x)
        v = dist(gen);
    return x;
}

// The packed spectrum of x by the definition, in double precision.
std::vector<double> reference_spectrum(const std::vector<float>& x) {
    const int n = static_cast<int>(x.size());
    std::vector<double> c(n), s(n);
    for (int t = 0; t < n; ++t) {
        c[t] = std::cos(2.0 * std::numbers::pi * t / n);
        s[t] = std::sin(2.0 * std::numbers::pi * t / n);
    }
    std::vector<double> out(n);
    for (int k = 0; k <= n / 2; ++k) {
        double re = 0, im = 0;
        for (int t = 0; t < n; ++t) {
            const int r = static_cast<int>((static_cast<long long>(k) * t) % n);
            re += x[t] * c[r];
            im -= x[t] * s[r];
        }
        if (k == 0) {
            out[0] = re;
        } else if (k == n / 2) {
            out[1] = re;
        } else {
            out[2 * k] = re;
            out[2 * k + 1] = im;
        }
    }
    return out;
}

double rms(const std::vector<double>& v) {
    double sum = 0;
    for (double x : v)
        sum += x * x;
    return std::sqrt(sum / static_cast<double>(v.size()));
}

TEST(Fft, KnownVectors) {
    struct known {
        std::vector<float> in, out;
    };
    const known cases[] = {
        {{1, 0, 0, 0}, {1, 1, 1, 0}},
        {{0, 1, 0, 0}, {1, -1, 0, -1}},
        {{1, 2, 3, 4, 5, 6, 7, 8}, {36, -4, -4, 9.656854f, -4, 4, -4, 1.656854f}},
        {{3, 5}, {8, -2}},
    };
    for (const known& c : cases) {
        std::vector<float> b = c.in;
        ASSERT_EQ(fast(b.data(), static_cast<int>(b.size())), FFT_OK);
        for (size_t i = 0; i < b.size(); ++i)
            EXPECT_NEAR(b[i], c.out[i], 1e-5) << "element " << i;
        ASSERT_EQ(fsst(b.data(), static_cast<int>(b.size())), FFT_OK);
        for (size_t i = 0; i < b.size(); ++i)
            EXPECT_NEAR(b[i], c.in[i], 1e-6) << "element " << i;
    }
}

TEST(Fft, MatchesDoublePrecisionDft) {
    for (int n = 2; n <= 4096; n *= 2) {
        const std::vector<float> x = random_signal(n, 17u + static_cast<unsigned>(n));
        const std::vector<double> want = reference_spectrum(x);
        std::vector<float> b = x;
        ASSERT_EQ(fast(b.data(), n), FFT_OK);
        double worst = 0;
        for (int i = 0; i < n; ++i)
            worst = std::max(worst, std::abs(b[i] - want[i]));
        // Single precision: errors grow with log2(n) relative to the spectrum's level.
        EXPECT_LT(worst / rms(want), 2e-7 * std::log2(n) + 1e-7) << "n = " << n;
    }
}

TEST(Fft, InverseRestoresInput) {
    for (int n = 2; n <= fft_max_points; n *= 2) {
        const std::vector<float> x = random_signal(n, static_cast<unsigned>(n));
        std::vector<float> b = x;
        ASSERT_EQ(fast(b.data(), n), FFT_OK);
        ASSERT_EQ(fsst(b.data(), n), FFT_OK);
        double worst = 0;
        for (int i = 0; i < n; ++i)
            worst = std::max(worst, static_cast<double>(std::abs(b[i] - x[i])));
        EXPECT_LT(worst, 1000.0 * 1e-7 * std::log2(n)) << "n = " << n;
    }
}

// The wide vector code (where the processor has it) and the portable code must agree bit for bit.
TEST(Fft, WideAndPortableCodeAgree) {
    const bool wide = fft_select_code(false);
    if (!wide) GTEST_SKIP() << "this processor runs the portable code only";
    for (int n = 2; n <= 16384; n *= 2) {
        const std::vector<float> x = random_signal(n, 99u);
        std::vector<float> best = x, portable = x;
        ASSERT_EQ(fast(best.data(), n), FFT_OK);
        fft_select_code(true);
        ASSERT_EQ(fast(portable.data(), n), FFT_OK);
        EXPECT_EQ(best, portable) << "fast, n = " << n;
        ASSERT_EQ(fsst(portable.data(), n), FFT_OK);
        fft_select_code(false);
        ASSERT_EQ(fsst(best.data(), n), FFT_OK);
        EXPECT_EQ(best, portable) << "fsst, n = " << n;
    }
}

TEST(Fft, RefusesBadLengthsAndLeavesDataAlone) {
    struct bad {
        int n;
        const char* forward;
        const char* inverse;
    };
    const bad cases[] = {
        {1000, "fast: n is not a power of two\n", "fsst: n is not a power of two"},
        {0, "fast: n is not a power of two\n", "fsst: n is not a power of two"},
        {1, "fast: n is not a power of two\n", "fsst: n is not a power of two"},
        {-8, "fast: n is not a power of two\n", "fsst: n is not a power of two"},
        {2 * fft_max_points, "fast: n is too large\n", "fsst: n is too large"},
    };
    std::vector<float> b(1000, 7.0f);
    for (const bad& c : cases) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(fast(b.data(), c.n), FFT_BAD_LENGTH);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.forward);
        testing::internal::CaptureStderr();
        EXPECT_EQ(fsst(b.data(), c.n), FFT_BAD_LENGTH);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.inverse);
    }
    for (float v : b)
        ASSERT_EQ(v, 7.0f);
}

}  // namespace
