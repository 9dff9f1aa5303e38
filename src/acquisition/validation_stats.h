// The statistics of a validation run: the exact confidence interval of a proportion and
// percentiles of a sample. Pure arithmetic.
#pragma once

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
