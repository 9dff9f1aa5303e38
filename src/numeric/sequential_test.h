// The statistics of the sequential stop rule: the upper tail of the F distribution, Hotelling's
// T^2 of a set of feature vectors, and the boundaries of the convolutional group sequential test
// (each stage's p-value turned into -2 ln p and summed; a response once the sum reaches the
// stage's upper boundary, no response once it falls to its lower one). Functions of their
// arguments only; any thread.
#pragma once

// The regularized incomplete beta function I_x(a, b), a and b above 0, x clamped to 0 .. 1.
double incomplete_beta(double a, double b, double x);
// P(F >= f) for F with d1 and d2 degrees of freedom (1 for f at or below 0).
double f_upper_tail(double f, double d1, double d2);

struct hotelling_result {
    double t2;  // n xbar' S^-1 xbar, S the sample covariance (n - 1 in its denominator)
    double f;   // t2 (n - q) / (q (n - 1)), F(q, n - q) when the mean is 0
    double p;   // P(F(q, n - q) >= f)
};
// Hotelling's one-sample T^2 of n vectors of q values each (x row by row, n x q), against a
// mean of 0. 0, or 1 when n is not above q or the covariance is not positive definite (then p
// is 1 and t2, f are 0).
int hotelling_t2(const double* x, int n, int q, hotelling_result& out);

inline constexpr int cgst_max_stages = 10;
struct cgst_design {
    int stages;
    double upper[cgst_max_stages];  // A_k: a response once the sum is at or above
    double lower[cgst_max_stages];  // C_k: no response once the sum is at or below
};
// The published 5-stage design with alpha 0.01, 0.002 spent at each stage.
const cgst_design& cgst_published_design();
// The decision after stage k (from 1) on the sum S_k: 1 response, -1 no response, 0 go on.
// The last stage always decides. 0 for k outside 1 .. stages.
int cgst_decision(const cgst_design& d, int k, double sum);
// The upper boundary of stage 2 that spends alpha2 there after a first stage with boundaries
// upper1 and lower1: -2 ln p of one stage is exponential with mean 2 when there is no response,
// so alpha2 = 1/2 exp(-A2 / 2) (A1 - C1).
double cgst_second_upper(double alpha2, double upper1, double lower1);
// The chance without a response that the test first ends with "response" at each stage, into
// spent[stages], by integrating the sum's density over the stages' continuation regions
// (step h in the sum). Returns the total, the design's false-positive rate.
double cgst_false_positive_spending(const cgst_design& d, double* spent, double h = 1e-3);
