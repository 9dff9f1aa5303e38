// The F tail, Hotelling's T^2 and the group sequential boundaries.
#include "numeric/sequential_test.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "acquisition/validation_stats.h"

namespace {

TEST(sequential_test, f_tail_matches_closed_forms) {
    // I_x(1, 1) = x; F(2, m) has P(F >= f) = (1 + 2 f / m)^(-m / 2).
    for (double x : {0.0, 0.1, 0.5, 0.93, 1.0})
        EXPECT_NEAR(incomplete_beta(1, 1, x), x, 1e-12);
    for (double m : {2.0, 7.0, 15.0, 250.0})
        for (double f : {0.2, 1.0, 3.1, 12.0})
            EXPECT_NEAR(f_upper_tail(f, 2, m), std::pow(1 + 2 * f / m, -m / 2), 1e-10)
                << m << " " << f;
    // The single-test 99% point of Fsp read against F(5, 250).
    EXPECT_NEAR(f_upper_tail(3.1, 5, 250), 0.0099, 0.0003);
    EXPECT_EQ(f_upper_tail(0, 5, 250), 1.0);
}

TEST(sequential_test, hotelling_of_small_hand_computed_cases) {
    struct {
        const char* name;
        std::vector<double> x;
        int n, q;
        double t2, f, p;
    } cases[] = {
        // One value per vector: T^2 is the square of the t statistic, 2 / (1 / sqrt 3).
        {"one_dimension", {1, 2, 3}, 3, 1, 12, 12, 0.0741799},
        // Mean (1, 1), covariance 2/3 I: T^2 = 4 x 3, F(2, 2) = 4 with tail 1 / 5.
        {"two_dimensions", {2, 1, 1, 2, 0, 1, 1, 0}, 4, 2, 12, 4, 0.2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        hotelling_result r{};
        ASSERT_EQ(hotelling_t2(c.x.data(), c.n, c.q, r), 0);
        EXPECT_NEAR(r.t2, c.t2, 1e-9);
        EXPECT_NEAR(r.f, c.f, 1e-9);
        EXPECT_NEAR(r.p, c.p, 1e-6);
    }
    // Too few vectors, and a covariance without full rank (a constant column).
    hotelling_result r{};
    const double few[] = {1, 2, 3, 4};
    EXPECT_EQ(hotelling_t2(few, 2, 2, r), 1);
    EXPECT_EQ(r.p, 1.0);
    const double flat[] = {1, 5, 2, 5, 4, 5, 3, 5};
    EXPECT_EQ(hotelling_t2(flat, 4, 2, r), 1);
}

TEST(sequential_test, hotelling_p_is_uniform_on_independent_gaussian_data) {
    // The stage of the stop rule: 25 bin means of 40 sets.
    constexpr int n = 40, q = 25, cases = 3000;
    std::mt19937_64 random(20260421);
    std::normal_distribution<double> gauss(0.0, 1.0);
    std::vector<double> x(size_t(n) * q);
    int below_1 = 0, below_50 = 0;
    for (int t = 0; t < cases; ++t) {
        for (double& v : x)
            v = gauss(random);
        hotelling_result r{};
        ASSERT_EQ(hotelling_t2(x.data(), n, q, r), 0);
        below_1 += r.p < 0.01;
        below_50 += r.p < 0.5;
    }
    // Within the central 99.9% of the binomial counts.
    auto inside = [](int k, double p) {
        return binomial_cdf(k, cases, p) > 0.0005 && binomial_cdf(k - 1, cases, p) < 0.9995;
    };
    EXPECT_TRUE(inside(below_1, 0.01)) << below_1;
    EXPECT_TRUE(inside(below_50, 0.5)) << below_50;
}

TEST(sequential_test, published_boundaries_spend_their_alpha) {
    const cgst_design& d = cgst_published_design();
    ASSERT_EQ(d.stages, 5);
    EXPECT_NEAR(d.upper[0], -2 * std::log(0.002), 5e-4);
    EXPECT_NEAR(d.lower[0], -2 * std::log(0.9), 5e-4);
    EXPECT_NEAR(cgst_second_upper(0.002, d.upper[0], d.lower[0]), d.upper[1], 2e-3);
    EXPECT_EQ(d.upper[4], d.lower[4]) << "the last stage decides";
    double spent[cgst_max_stages] = {};
    const double total = cgst_false_positive_spending(d, spent);
    for (int k = 0; k < d.stages; ++k)
        EXPECT_NEAR(spent[k], 0.002, 1e-4) << "stage " << k + 1;
    EXPECT_NEAR(total, 0.01, 3e-4);
    // A design whose first upper boundary is lower spends more there.
    cgst_design eager = d;
    eager.upper[0] = 10;
    double more[cgst_max_stages] = {};
    EXPECT_GT(cgst_false_positive_spending(eager, more), total);
    EXPECT_NEAR(more[0], std::exp(-5.0), 1e-9);
}

TEST(sequential_test, decisions_by_stage_and_sum) {
    const cgst_design& d = cgst_published_design();
    struct {
        int k;
        double sum;
        int decision;
    } cases[] = {
        {1, 12.429, 1}, {1, 12.4, 0},   {1, 0.211, -1}, {1, 0.3, 0}, {3, 19.2, 1}, {3, 4.0, -1},
        {4, 15.0, 0},   {5, 24.774, 1}, {5, 24.7, -1},  {0, 99, 0},  {6, 99, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cgst_decision(d, c.k, c.sum), c.decision) << c.k << " " << c.sum;
}

}  // namespace
