// The shared arithmetic of results: scales, half sums and differences, window moments and the
// rescaling to plain sums.
#include "datafiles/result_math.h"

#include <cmath>

namespace {

double finite_positive_or_zero(double x) {
    return std::isfinite(x) && x > 0 ? x : 0;
}

}  // namespace

double nanovolts_per_count(double counts_per_volt, double gain) {
    return finite_positive_or_zero(1e9 / std::fabs(counts_per_volt) / gain);
}

double sum_scale(double weight, double unit) {
    return weight > 0 && std::isfinite(weight) ? unit / weight : 0;
}

void averaged_waveform(const float* s1, const float* s2, double scale, int n, float* out) {
    for (int i = 0; i < n; ++i)
        out[i] = static_cast<float>(averaged_value(s1[i], s2[i], scale));
}

void plus_minus_estimate(const float* s1, const float* s2, double scale, int n, float* out) {
    for (int i = 0; i < n; ++i)
        out[i] = static_cast<float>(plus_minus_value(s1[i], s2[i], scale));
}

window_moments moments_of(const float* x, int from, int to) {
    window_moments m{0, 0, 0};
    for (int i = from; i < to; ++i)
        add_value(m, x[i]);
    return m;
}

double moments_mean(const window_moments& m) {
    return m.n > 0 ? m.sum / m.n : 0;
}

double moments_variance(const window_moments& m) {
    if (m.n <= 0) return 0;
    const double mean = m.sum / m.n;
    return m.squares / m.n - mean * mean;
}

pair_moments pair_moments_of(const float* x, const float* y, int from, int to) {
    pair_moments s{0, 0, 0, 0, 0, to > from ? to - from : 0};
    for (int i = from; i < to; ++i) {
        const double a = x[i], b = y[i];
        s.x += a;
        s.y += b;
        s.xx += a * a;
        s.yy += b * b;
        s.xy += a * b;
    }
    return s;
}

namespace {

// The variance of (x + sign y) / 2W from the pair moments.
double half_variance(const pair_moments& m, double w, int sign) {
    const double two_w = 2.0 * w;
    if (m.n <= 0 || !(two_w > 0)) return 0;
    const double n = m.n;
    const double mean = (m.x + sign * m.y) / n;
    return ((m.xx + sign * 2 * m.xy + m.yy) / n - mean * mean) / (two_w * two_w);
}

}  // namespace

double averaged_variance(const pair_moments& m, double w) {
    return half_variance(m, w, 1);
}

double plus_minus_variance(const pair_moments& m, double w) {
    return half_variance(m, w, -1);
}

plain_divisors plain_sum_divisors(bool weighted, double w_a, double w_b, double plain) {
    if (!weighted || !(plain > 0) || !(w_a > 0) || !(w_b > 0)) return {1.0f, 1.0f};
    return {static_cast<float>(w_a / plain), static_cast<float>(w_b / plain)};
}

void to_plain_sums(const float* x, float divisor, int n, float* out) {
    for (int i = 0; i < n; ++i)
        out[i] = x[i] / divisor;
}
