// The statistics of the validation run against values worked out by hand.
#include "acquisition/validation_stats.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Compares the bounds with known numbers to within 2e-5 and checks that the observed rate lies
// between them.
TEST(validation_stats, exact_intervals_match_the_closed_forms_and_published_values) {
    struct row {
        int k, n;
        double exact_low, exact_high;
    };
    // Exact bounds at k = 0 and k = n have closed forms: 1 - 0.025^(1/n) and 0.025^(1/n).
    const double edge = std::pow(0.025, 0.1);
    const row rows[] = {
        {0, 10, 0.0, 1.0 - edge},
        {10, 10, edge, 1.0},
        {5, 10, 0.187086, 0.812914},
        {5, 500, 0.003255, 0.023181},
    };
    for (const row& r : rows) {
        const proportion_interval e = exact_interval(r.k, r.n);
        EXPECT_NEAR(e.low, r.exact_low, 2e-5) << r.k << "/" << r.n;
        EXPECT_NEAR(e.high, r.exact_high, 2e-5) << r.k << "/" << r.n;
        const double rate = static_cast<double>(r.k) / r.n;
        EXPECT_LE(e.low, rate);
        EXPECT_GE(e.high, rate);
    }
}

TEST(validation_stats, the_exact_interval_holds_its_tails_and_empty_runs_say_nothing) {
    // At the bounds each tail holds 2.5%.
    const proportion_interval e = exact_interval(7, 200);
    // The lower bound is where 7 or more hits have a chance of 2.5%, which is one minus the chance
    // of at most 6. The upper bound uses at most 7 directly.
    EXPECT_NEAR(1.0 - binomial_cdf(6, 200, e.low), 0.025, 1e-9);
    EXPECT_NEAR(binomial_cdf(7, 200, e.high), 0.025, 1e-9);
    // Without trials the interval is the whole range 0 to 1, even if the hit count is not zero.
    EXPECT_EQ(exact_interval(0, 0).low, 0.0);
    EXPECT_EQ(exact_interval(0, 0).high, 1.0);
    EXPECT_EQ(exact_interval(3, 0).high, 1.0);
    // Large runs do not underflow.
    const proportion_interval big = exact_interval(100, 20000);
    EXPECT_GT(big.low, 0.004);
    EXPECT_LT(big.high, 0.0062);
}

TEST(validation_stats, percentiles_interpolate_between_order_statistics) {
    // Unsorted on purpose. The position is p x (n - 1) in sorted order: 0.9 x 9 = 8.1 lies a tenth
    // of the way from 9 to 10, giving 9.1.
    std::vector<double> v = {10, 1, 9, 2, 8, 3, 7, 4, 6, 5};
    EXPECT_DOUBLE_EQ(percentile(v.data(), 10, 0.5), 5.5);
    EXPECT_DOUBLE_EQ(percentile(v.data(), 10, 0.9), 9.1);
    EXPECT_DOUBLE_EQ(percentile(v.data(), 10, 0.0), 1.0);
    EXPECT_DOUBLE_EQ(percentile(v.data(), 10, 1.0), 10.0);
    double one = 42;
    EXPECT_DOUBLE_EQ(percentile(&one, 1, 0.9), 42.0);
    EXPECT_TRUE(std::isnan(percentile(nullptr, 0, 0.5)));
}

}  // namespace

namespace {

TEST(look_thresholds, at_most_alpha_of_the_calibration_tests_cross) {
    // 200 tests of 10 pairs with random-looking look values; looks from 3 on.
    std::vector<std::vector<float>> tests;
    // A fixed seed makes the values the same in every run; the unsigned product wraps by
    // definition.
    uint32_t x = 12345;
    for (int i = 0; i < 200; ++i) {
        // Index 0 is unused, so that v[c] is the value after pair c.
        std::vector<float> v(11, 0.0f);
        for (int c = 1; c <= 10; ++c) {
            x = x * 1664525u + 1013904223u;
            v[size_t(c)] = static_cast<float>((x >> 8) % 10000) / 1000.0f;  // 0 .. 10
        }
        tests.push_back(v);
    }
    for (double alpha : {0.01, 0.05, 0.2})
        for (int late : {0, 1}) {
            SCOPED_TRACE(std::to_string(alpha) + (late ? " late" : " even"));
            // One threshold for each of the pairs 3 to 10.
            float t[8] = {};
            ASSERT_EQ(look_thresholds(tests, 3, 10, alpha, late, t), 0);
            int crossed = 0;
            for (const auto& v : tests)
                crossed += first_look_reached(v, 3, 10, t) != 0;
            // For 200 tests the counts are 2, 10 and 40. The small addition keeps a product just
            // below a whole number from being cut to the one before.
            EXPECT_EQ(crossed, static_cast<int>(alpha * 200 + 1e-9));
            if (late) {
                EXPECT_GT(t[0], t[7]);
                // The late thresholds fall with the square root of the pair count, so pair 3 needs
                // about 1.83 times the value of pair 10.
                EXPECT_NEAR(t[0] / t[7], std::sqrt(10.0 / 3.0), 1e-5);
            } else {
                EXPECT_EQ(t[0], t[7]);
            }
        }
    float t[8] = {};
    EXPECT_EQ(look_thresholds({}, 3, 10, 0.01, 0, t), 1);

    // One look, after pair 10 (the test's end) or 6: alpha x tests reach it there, and a test
    // without that look never does.
    tests.push_back(std::vector<float>(5, 99.0f));
    for (int pairs : {10, 6})
        for (double alpha : {0.01, 0.05, 0.2}) {
            SCOPED_TRACE(std::to_string(pairs) + " " + std::to_string(alpha));
            float once = 0;
            ASSERT_EQ(fixed_threshold(tests, pairs, alpha, once), 0);
            int crossed = 0;
            // The upper end is exclusive, so pairs + 1 examines just the one look and needs a
            // single threshold.
            for (const auto& v : tests)
                crossed += first_look_reached(v, pairs, pairs + 1, &once) != 0;
            EXPECT_EQ(crossed, static_cast<int>(alpha * 201 + 1e-9));
        }
    float once = 0;
    EXPECT_EQ(fixed_threshold({}, 10, 0.01, once), 1);
}

TEST(look_thresholds, a_look_at_the_maximum_is_no_crossing) {
    const std::vector<float> v = {0, 1, 1, 5, 1};
    const float t[4] = {4, 4, 4, 4};  // looks 1 .. 4
    // The result is the pair number of the first value at its threshold, here 5 against 4 at pair
    // 3. With the maximum lowered to 3 that look no longer counts, and 0 means no crossing.
    EXPECT_EQ(first_look_reached(v, 1, 4, t), 3);
    EXPECT_EQ(first_look_reached(v, 1, 3, t), 0);
    EXPECT_EQ(first_look_reached({0, 9}, 2, 4, t), 0) << "shorter than the looks";
}

}  // namespace
