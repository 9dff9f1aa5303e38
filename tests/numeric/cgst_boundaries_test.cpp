// The numerically computed boundaries of the group sequential test.
#include "numeric/cgst_boundaries.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "acquisition/validation_stats.h"

namespace {

TEST(cgst_boundaries, published_lower_boundaries_give_the_published_upper_ones) {
    const cgst_design& published = cgst_published_design();
    cgst_design d{};
    ASSERT_EQ(cgst_make_design(5, 0.01, published.lower, cgst_published_futility(), d), 0);
    ASSERT_EQ(d.stages, 5);
    EXPECT_NEAR(d.upper[0], -2 * std::log(0.002), 1e-9);
    EXPECT_NEAR(d.upper[1], cgst_second_upper(0.002, d.upper[0], d.lower[0]), 5e-4);
    const double later[] = {19.195, 22.085, 24.774};
    for (int k = 2; k < 5; ++k)
        EXPECT_NEAR(d.upper[k], later[k - 2], 2e-3) << "stage " << k + 1;
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(d.lower[k], published.lower[k]);
    EXPECT_EQ(d.lower[4], d.upper[4]) << "the last stage decides";
}

TEST(cgst_boundaries, futility_rule_is_the_published_designs) {
    // The published lower boundaries end 10, 15, 20 and 25% of the tests without a response at
    // their first four stages; the rule built from that gives the published design back.
    double spent[cgst_max_stages] = {};
    const double total = cgst_lower_spending(cgst_published_design(), spent);
    const double expected[] = {0.10, 0.15, 0.20, 0.25};
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(spent[k], expected[k], 1e-3) << "stage " << k + 1;
    EXPECT_NEAR(total, 0.99, 1e-3) << "all but the false positives end with no response";
    cgst_design d{};
    ASSERT_EQ(cgst_make_design(5, 0.01, nullptr, cgst_published_futility(), d), 0);
    for (int k = 0; k < 5; ++k) {
        EXPECT_NEAR(d.upper[k], cgst_published_design().upper[k], 2e-3) << "stage " << k + 1;
        EXPECT_NEAR(d.lower[k], cgst_published_design().lower[k], 3e-3) << "stage " << k + 1;
    }
}

// A Monte Carlo run of the design without a response: each stage's -2 ln p is -2 ln U for U
// uniform. The tests that end "response".
int simulated_responses(const cgst_design& d, int tests, uint64_t seed) {
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    int responses = 0;
    for (int t = 0; t < tests; ++t) {
        double sum = 0;
        for (int k = 1; k <= d.stages; ++k) {
            sum += -2 * std::log(1 - uniform(random));
            const int decision = cgst_decision(d, k, sum);
            if (decision == 0) continue;
            responses += decision > 0;
            break;
        }
    }
    return responses;
}

TEST(cgst_boundaries, designs_spend_alpha_evenly_by_integral_and_by_simulation) {
    struct {
        int stages;
        double alpha;
    } cases[] = {{2, 0.01}, {3, 0.05}, {6, 0.01}, {7, 0.01}, {10, 0.01}};
    constexpr int tests = 200000;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.stages << " stages, alpha " << c.alpha);
        cgst_design d{};
        ASSERT_EQ(cgst_make_design(c.stages, c.alpha, nullptr, cgst_published_futility(), d), 0);
        EXPECT_LT(d.lower[0], d.upper[0]);
        for (int k = 1; k < d.stages; ++k) {
            EXPECT_LT(d.lower[k], d.upper[k] + 1e-12);
            EXPECT_GT(d.lower[k], d.lower[k - 1]);
            EXPECT_GT(d.upper[k], d.upper[k - 1]);
        }
        EXPECT_EQ(d.lower[d.stages - 1], d.upper[d.stages - 1]);
        double spent[cgst_max_stages] = {};
        EXPECT_NEAR(cgst_false_positive_spending(d, spent), c.alpha, 2e-3 * c.alpha);
        for (int k = 0; k < d.stages; ++k)
            EXPECT_NEAR(spent[k], c.alpha / c.stages, 0.03 * c.alpha / c.stages) << k + 1;
        // Within the central 99.9% of the binomial counts.
        const int n = simulated_responses(d, tests, 20261221 + uint64_t(c.stages));
        EXPECT_GT(binomial_cdf(n, tests, c.alpha), 0.0005) << n;
        EXPECT_LT(binomial_cdf(n - 1, tests, c.alpha), 0.9995) << n;
    }
}

TEST(cgst_boundaries, refuses_designs_it_cannot_make) {
    cgst_design d{};
    const cgst_futility& rule = cgst_published_futility();
    EXPECT_EQ(cgst_make_design(1, 0.01, nullptr, rule, d), 1);
    EXPECT_EQ(cgst_make_design(cgst_max_stages + 1, 0.01, nullptr, rule, d), 1);
    EXPECT_EQ(cgst_make_design(5, 0, nullptr, rule, d), 1);
    EXPECT_EQ(d.stages, 0);
    // A lower boundary at or above the upper one leaves no test going.
    const double high[] = {0.211, 17.0, 18.0, 19.0};
    EXPECT_EQ(cgst_make_design(5, 0.01, high, rule, d), 1);
    EXPECT_EQ(d.stages, 0) << "no half-made design is left";
    // A futility rule that ends every test at the first stage.
    const cgst_futility all{1, {0.2}, {1.0}};
    EXPECT_EQ(cgst_make_design(5, 0.01, nullptr, all, d), 1);
}

}  // namespace
