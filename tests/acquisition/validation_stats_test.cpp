// The statistics of the validation run against values worked out by hand.
#include "acquisition/validation_stats.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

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
    EXPECT_NEAR(1.0 - binomial_cdf(6, 200, e.low), 0.025, 1e-9);
    EXPECT_NEAR(binomial_cdf(7, 200, e.high), 0.025, 1e-9);
    EXPECT_EQ(exact_interval(0, 0).low, 0.0);
    EXPECT_EQ(exact_interval(0, 0).high, 1.0);
    EXPECT_EQ(exact_interval(3, 0).high, 1.0);
    // Large runs do not underflow.
    const proportion_interval big = exact_interval(100, 20000);
    EXPECT_GT(big.low, 0.004);
    EXPECT_LT(big.high, 0.0062);
}

TEST(validation_stats, percentiles_interpolate_between_order_statistics) {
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
