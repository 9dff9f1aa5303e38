// The single-point F statistic of noise-only runs, computed from the subject's sweeps as the
// instrument computes it (variance of the average over the analysis window against the variance
// of one point across the sweeps), and the F distribution to judge it by. Shared by the
// subject's tests and its benchmark report.
#pragma once

#include <cmath>
#include <vector>

#include "sim_subject_fixture.h"

// The shipped analysis window at 32000 Hz and 1024 points: 4 to 14 ms, the single point at its
// middle (integer arithmetic, as the instrument takes it).
struct detection_window {
    int first = 128, end = 448;
    int point() const { return (first + end) / 2; }
};

struct detection_run {
    double fsp = 0.0;  // variance of the average over the window x sweeps / single-point variance
    double residual = 0.0;  // the average's noise from the single point, µV: sqrt(varSP / sweeps)
    double window_rms = 0.0;  // rms of the average over the window about its mean, µV
    int rejected = 0;         // sweeps refused for passing the rejection level
};

// Records `sweeps` accepted sweeps of one input (electrode µV from the bridge's counts); a sweep
// whose EEG passes the rejection level anywhere is refused, as the program rejects artifacts.
inline detection_run detect(subject_rig& rig, int channel, int sweeps,
                            const detection_window& w = {}) {
    std::vector<double> sum(rig.frames, 0.0);
    double s = 0.0, q = 0.0;
    detection_run r;
    int accepted = 0;
    std::vector<double> uv(rig.frames);
    const double per_uv = counts_per_uv();
    while (accepted < sweeps) {
        rig.run();
        bool artifact = false;
        for (int i = 0; i < rig.frames; ++i) {
            uv[i] = rig.counts(channel, i) / per_uv;
            if (std::fabs(uv[i]) > reject_uv) artifact = true;
        }
        if (artifact) {
            ++r.rejected;
            continue;
        }
        for (int i = w.first; i < w.end; ++i)
            sum[i] += uv[i];
        s += uv[w.point()];
        q += uv[w.point()] * uv[w.point()];
        ++accepted;
    }
    const double n = w.end - w.first, m = accepted;
    double a = 0.0, aa = 0.0;
    for (int i = w.first; i < w.end; ++i) {
        a += sum[i] / m;
        aa += (sum[i] / m) * (sum[i] / m);
    }
    const double var_avg = aa / n - (a / n) * (a / n);
    const double var_sp = (q * m - s * s) / (m * m);
    r.fsp = var_sp > 0.0 ? var_avg / var_sp * m : 0.0;
    r.residual = std::sqrt(var_sp / m);
    r.window_rms = std::sqrt(var_avg);
    return r;
}

// Regularised incomplete beta function I_x(a, b), by its continued fraction (modified Lentz).
inline double incomplete_beta(double a, double b, double x) {
    if (x <= 0.0) return 0.0;
    if (x >= 1.0) return 1.0;
    if (x > (a + 1.0) / (a + b + 2.0)) return 1.0 - incomplete_beta(b, a, 1.0 - x);
    const double front = std::exp(std::lgamma(a + b) - std::lgamma(a) - std::lgamma(b) +
                                  a * std::log(x) + b * std::log1p(-x)) /
                         a;
    const double tiny = 1e-300;
    double c = 1.0, d = 1.0 - (a + b) * x / (a + 1.0);
    d = 1.0 / (std::fabs(d) < tiny ? tiny : d);
    double f = d;
    for (int m = 1; m < 500; ++m) {
        for (int half = 0; half < 2; ++half) {
            const double num = half == 0
                                   ? m * (b - m) * x / ((a + 2 * m - 1) * (a + 2 * m))
                                   : -(a + m) * (a + b + m) * x / ((a + 2 * m) * (a + 2 * m + 1));
            d = 1.0 + num * d;
            d = 1.0 / (std::fabs(d) < tiny ? tiny : d);
            c = 1.0 + num / c;
            if (std::fabs(c) < tiny) c = tiny;
            f *= c * d;
        }
        if (std::fabs(c * d - 1.0) < 1e-14) break;
    }
    return front * f;
}

// P(F > x) for the F distribution with (d1, d2) degrees of freedom.
inline double f_tail(double x, double d1, double d2) {
    return incomplete_beta(d2 / 2.0, d1 / 2.0, d2 / (d2 + d1 * x));
}

// The numerator degrees of freedom of an F distribution (denominator d2) whose spread against
// its mean (variance / mean^2) is `ratio`: scale-free, so a statistic whose scale is a little off
// (slow components and hum weigh on the single point more than on the window) is judged by its
// shape.
inline double numerator_df(double ratio, double d2) {
    const double k = ratio * (d2 - 4.0) - 2.0;
    return k > 0.0 ? 2.0 * (d2 - 2.0) / k : INFINITY;
}

struct detection_summary {
    double mean = 0.0, variance = 0.0, df = 0.0;
    double above = 0.0;     // fraction of runs above the criterion
    double expected = 0.0;  // the same from F(df, sweeps)
    double bound = 0.0;     // three binomial standard deviations of `above` about `expected`
    double residual_mean = 0.0;
};

inline constexpr double fsp_criterion = 3.1;

inline detection_summary summarise(const std::vector<detection_run>& runs, int sweeps) {
    detection_summary d;
    const double n = static_cast<double>(runs.size());
    for (const detection_run& r : runs) {
        d.mean += r.fsp / n;
        d.residual_mean += r.residual / n;
        d.above += (r.fsp > fsp_criterion) / n;
    }
    for (const detection_run& r : runs)
        d.variance += (r.fsp - d.mean) * (r.fsp - d.mean) / (n - 1.0);
    d.df = numerator_df(d.variance / (d.mean * d.mean), sweeps);
    d.expected = f_tail(fsp_criterion, d.df, sweeps);
    d.bound = 3.0 * std::sqrt(d.expected * (1.0 - d.expected) / n) + 1.0 / n;
    return d;
}
