// Proportion intervals and percentiles for the validation run.
#include "acquisition/validation_stats.h"

#include <algorithm>
#include <cmath>
#include <limits>

double binomial_cdf(int k, int n, double p) {
    if (k < 0) return 0.0;
    if (k >= n) return 1.0;
    if (p <= 0.0) return 1.0;
    if (p >= 1.0) return 0.0;
    // Terms in logs: n may be large enough that the plain products underflow.
    const double lp = std::log(p), lq = std::log1p(-p);
    const double ln = std::lgamma(n + 1.0);
    double sum = 0.0;
    for (int i = 0; i <= k; ++i)
        sum +=
            std::exp(ln - std::lgamma(i + 1.0) - std::lgamma(n - i + 1.0) + i * lp + (n - i) * lq);
    return std::min(1.0, sum);
}

namespace {

// The p in [0, 1] where the decreasing function f(p) - target changes sign, by bisection.
template <typename F>
double solve_decreasing(F f, double target) {
    double lo = 0.0, hi = 1.0;
    for (int i = 0; i < 60; ++i) {
        const double mid = 0.5 * (lo + hi);
        if (f(mid) > target) {
            lo = mid;
        } else {
            hi = mid;
        }
    }
    return 0.5 * (lo + hi);
}

}  // namespace

proportion_interval exact_interval(int k, int n, double alpha) {
    if (n <= 0) return {0.0, 1.0};
    k = std::clamp(k, 0, n);
    const double tail = alpha / 2.0;
    // Lower: P(X >= k) = tail, where P(X >= k) = 1 - cdf(k - 1) rises with p.
    const double low =
        k == 0 ? 0.0
               : solve_decreasing([&](double p) { return binomial_cdf(k - 1, n, p); }, 1.0 - tail);
    // Upper: P(X <= k) = tail, falling with p.
    const double high =
        k == n ? 1.0 : solve_decreasing([&](double p) { return binomial_cdf(k, n, p); }, tail);
    return {low, high};
}

double percentile(double* values, int n, double p) {
    if (n <= 0) return std::numeric_limits<double>::quiet_NaN();
    std::sort(values, values + n);
    const double place = std::clamp(p, 0.0, 1.0) * (n - 1);
    const int below = static_cast<int>(std::floor(place));
    const int above = std::min(n - 1, below + 1);
    const double part = place - below;
    return values[below] + part * (values[above] - values[below]);
}
