// The statistics of a validation run: the exact confidence interval of a proportion and
// percentiles of a sample. Pure arithmetic.
#pragma once

#include <vector>

struct proportion_interval {
    double low, high;
};

// The exact (Clopper-Pearson) interval of k successes in n trials: each tail holds at most
// alpha / 2 (alpha 0.05 for 95%). n = 0 gives [0, 1]; k outside 0 .. n is clamped.
proportion_interval exact_interval(int k, int n, double alpha = 0.05);

// P(X <= k) for X binomial with n trials and probability p.
double binomial_cdf(int k, int n, double p);

// The p-quantile (p from 0 to 1) of n values, interpolated linearly between the order statistics
// (the sample's (n - 1) p-th, counted from 0). Sorts the values in place. NaN when n is 0.
double percentile(double* values, int n, double p);

// Look-corrected thresholds from the look values of tests without a response (tests[i][c]: the
// measure after set pair c, c from 1): one per look c = min_sets .. sets into out[c - min_sets],
// of the shape h(c) = 1 (spread_late 0: the same threshold at every look) or sqrt(sets / c)
// (1: high at the first looks, low at the last), scaled by the smallest k for which at most
// alpha x tests of them reach k h(c) at some look before the maximum. A test shorter than sets
// counts with the looks it has. 0, or 1 without tests or looks.
int look_thresholds(const std::vector<std::vector<float>>& tests, int min_sets, int sets,
                    double alpha, int spread_late, float* out);
// The threshold of a fixed-length test that looks once, after set pair `pairs`: the smallest
// that at most alpha x tests of their values there reach (a test without that look counts as
// 0). 0, or 1 without tests.
int fixed_threshold(const std::vector<std::vector<float>>& tests, int pairs, double alpha,
                    float& out);
// The first look c in [from, before) at which values[c] reaches thresholds[c - from]; 0 when
// none does (values shorter than before count with what they have).
int first_look_reached(const std::vector<float>& values, int from, int before,
                       const float* thresholds);
