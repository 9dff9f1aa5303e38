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

namespace {

double look_shape(int c, int sets, int spread_late) {
    return spread_late ? std::sqrt(static_cast<double>(sets) / c) : 1.0;
}

// The level k that at most alpha x n of the tests' largest values reach (sorted in place).
double level_reached_by(std::vector<double>& largest, double alpha) {
    const int n = static_cast<int>(largest.size());
    std::sort(largest.begin(), largest.end());
    // At most m tests reach k: k lies above the (n - m)-th largest value and at or below the next.
    const int m = std::clamp(static_cast<int>(std::floor(alpha * n + 1e-9)), 0, n - 1);
    const double below = largest[static_cast<size_t>(n - m - 1)];
    const double above = m > 0 ? largest[static_cast<size_t>(n - m)] : below * 1.01 + 0.01;
    return above > below ? 0.5 * (below + above) : std::nextafter(below, 1e300);
}

// Rounded up to float so that a value equal to the choice in double still stays below.
float float_above(double t) {
    float f = static_cast<float>(t);
    if (f < t) f = std::nextafter(f, 1e30f);
    return f;
}

}  // namespace

int look_thresholds(const std::vector<std::vector<float>>& tests, int min_sets, int sets,
                    double alpha, int spread_late, float* out) {
    const int n = static_cast<int>(tests.size());
    if (n == 0 || min_sets < 1 || sets < min_sets) return 1;
    // Each test's largest value over the shape; a detection at the maximum ends nothing.
    std::vector<double> largest(static_cast<size_t>(n), 0.0);
    for (int i = 0; i < n; ++i) {
        const std::vector<float>& v = tests[static_cast<size_t>(i)];
        const int last = std::min(sets - 1, static_cast<int>(v.size()) - 1);
        for (int c = min_sets; c <= last; ++c)
            largest[static_cast<size_t>(i)] =
                std::max(largest[static_cast<size_t>(i)],
                         v[static_cast<size_t>(c)] / look_shape(c, sets, spread_late));
    }
    const double k = level_reached_by(largest, alpha);
    for (int c = min_sets; c <= sets; ++c)
        out[c - min_sets] = float_above(k * look_shape(c, sets, spread_late));
    return 0;
}

int fixed_threshold(const std::vector<std::vector<float>>& tests, int pairs, double alpha,
                    float& out) {
    if (tests.empty() || pairs < 1) return 1;
    std::vector<double> at_end;
    for (const std::vector<float>& v : tests)
        at_end.push_back(pairs < static_cast<int>(v.size()) ? v[static_cast<size_t>(pairs)] : 0.0);
    out = float_above(level_reached_by(at_end, alpha));
    return 0;
}

int first_look_reached(const std::vector<float>& values, int from, int before,
                       const float* thresholds) {
    const int end = std::min(before, static_cast<int>(values.size()));
    for (int c = std::max(1, from); c < end; ++c)
        if (values[static_cast<size_t>(c)] >= thresholds[c - from]) return c;
    return 0;
}
