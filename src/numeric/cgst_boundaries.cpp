// Group sequential boundaries by stage-by-stage convolution of the sum's density.
#include "numeric/cgst_boundaries.h"

#include <cmath>
#include <vector>

namespace {

// The sum's density among the tests still going, on the grid s_i = i h, i = 0 .. n - 1.
struct sum_grid {
    double h;
    std::vector<double> g;
};

// The grid reaches past every boundary a design of cgst_max_stages stages with alpha down to
// 1e-6 can have (A_K is below 2 ln(1 / alpha_k) plus the sum's spread after K stages).
constexpr double grid_top = 120;

// The chance that the next stage's -2 ln p takes the sum to a or above: the integral of
// g(u) P(X >= a - u), X exponential with mean 2 (trapezoid rule).
double crossing(const sum_grid& s, double a) {
    const int n = static_cast<int>(s.g.size());
    double total = 0;
    for (int i = 0; i < n; ++i) {
        const double u = i * s.h;
        const double tail = u >= a ? 1.0 : std::exp(-(a - u) / 2);
        total += s.g[size_t(i)] * tail * (i == 0 || i == n - 1 ? 0.5 : 1.0);
    }
    return total * s.h;
}

// The density after one more stage: 1/2 exp(-s/2) times the integral of g(u) exp(u/2) up to s.
void convolve(const sum_grid& s, std::vector<double>& out) {
    const int n = static_cast<int>(s.g.size());
    out.assign(size_t(n), 0.0);
    double running = 0, before = 0;
    for (int i = 0; i < n; ++i) {
        const double u = i * s.h;
        const double here = s.g[size_t(i)] * std::exp(u / 2);
        if (i > 0) running += 0.5 * s.h * (before + here);
        before = here;
        out[size_t(i)] = 0.5 * std::exp(-u / 2) * running;
    }
}

// The point c with the integral of f from 0 to c equal to mass (linear between grid points);
// 0 when mass is not above 0.
double lower_quantile(const std::vector<double>& f, double h, double mass) {
    if (!(mass > 0)) return 0;
    double sum = 0;
    for (size_t i = 1; i < f.size(); ++i) {
        const double cell = 0.5 * h * (f[i - 1] + f[i]);
        if (sum + cell >= mass) return (static_cast<double>(i) - 1 + (mass - sum) / cell) * h;
        sum += cell;
    }
    return static_cast<double>(f.size() - 1) * h;
}

// The upper boundary that `alpha_k` of the survivors cross at the next stage. Above every
// survivor the crossing is exp(-a/2) times the integral of g(u) exp(u/2); below, bisection (the
// crossing falls as the boundary rises).
double upper_for(const sum_grid& s, double alpha_k, double survivors_below) {
    const int n = static_cast<int>(s.g.size());
    double weighted = 0;
    for (int i = 0; i < n; ++i)
        weighted += s.g[size_t(i)] * std::exp(i * s.h / 2) * (i == 0 || i == n - 1 ? 0.5 : 1.0);
    const double above = 2 * std::log(weighted * s.h / alpha_k);
    if (above >= survivors_below) return above;
    double lo = 0, hi = survivors_below;
    for (int it = 0; it < 200 && hi - lo > 1e-10; ++it) {
        const double mid = 0.5 * (lo + hi);
        (crossing(s, mid) > alpha_k ? lo : hi) = mid;
    }
    return 0.5 * (lo + hi);
}

// The integral of f from 0 to c (linear between grid points).
double mass_below(const std::vector<double>& f, double h, double c) {
    double sum = 0;
    for (size_t i = 1; i < f.size(); ++i) {
        const double u = static_cast<double>(i) * h;
        if (u <= c) {
            sum += 0.5 * h * (f[i - 1] + f[i]);
            continue;
        }
        const double part = c - (u - h);
        if (part > 0) sum += part * (f[i - 1] + 0.5 * (f[i] - f[i - 1]) * part / h);
        break;
    }
    return sum;
}

// The first stage: exponential with mean 2.
void first_stage(sum_grid& s) {
    for (size_t i = 0; i < s.g.size(); ++i)
        s.g[i] = 0.5 * std::exp(-static_cast<double>(i) * s.h / 2);
}

void cut(std::vector<double>& f, double h, double c, double a) {
    for (size_t i = 0; i < f.size(); ++i) {
        const double u = static_cast<double>(i) * h;
        if (!(u > c && u < a)) f[i] = 0;
    }
}

// The futility rule's chance by the fraction t of the test, with (0, 0) and (1, end) its ends.
double futility_by(const cgst_futility& f, double t, double end) {
    double t0 = 0, c0 = 0;
    for (int i = 0; i <= f.points; ++i) {
        const double t1 = i < f.points ? f.t[i] : 1.0;
        const double c1 = i < f.points ? f.chance[i] : end;
        if (t <= t1) return t1 > t0 ? c0 + (c1 - c0) * (t - t0) / (t1 - t0) : c1;
        t0 = t1;
        c0 = c1;
    }
    return end;
}

}  // namespace

const cgst_futility& cgst_published_futility() {
    // cgst_lower_spending of the published design gives 0.1, 0.15, 0.2 and 0.25 at its first
    // four stages.
    static const cgst_futility f{4, {0.2, 0.4, 0.6, 0.8}, {0.1, 0.25, 0.45, 0.7}};
    return f;
}

int cgst_make_design(int stages, double alpha, const double* lower, const cgst_futility& futility,
                     cgst_design& out, double h) {
    out = cgst_design{};
    if (stages < 2 || stages > cgst_max_stages || !(alpha > 1e-6 && alpha < 0.5) || !(h > 0) ||
        !(h <= 0.01) || futility.points < 0 || futility.points > cgst_max_stages)
        return 1;
    out.stages = stages;
    const double share = alpha / stages;
    sum_grid s{h, std::vector<double>(size_t(std::lround(grid_top / h)) + 1, 0.0)};
    std::vector<double> next;
    double futile = 0;  // chance without a response of having ended "no response" so far
    for (int k = 0; k < stages; ++k) {
        double a = 0;
        if (k == 0) {
            a = -2 * std::log(share);
            first_stage(s);
        } else {
            a = upper_for(s, share, out.upper[k - 1]);
            convolve(s, next);
            s.g.swap(next);
        }
        double c = a;
        if (k < stages - 1) {
            if (lower) {
                c = lower[k];
            } else {
                const double by = futility_by(futility, (k + 1.0) / stages, 1 - alpha);
                c = lower_quantile(s.g, h, by - futile);
            }
            if (!(c >= 0 && c < a)) {
                out = cgst_design{};
                return 1;
            }
            futile += mass_below(s.g, h, c);
        }
        out.upper[k] = a;
        out.lower[k] = c;
        cut(s.g, h, c, a);
    }
    return 0;
}

double cgst_lower_spending(const cgst_design& d, double* spent, double h) {
    sum_grid s{h, std::vector<double>(size_t(std::lround(grid_top / h)) + 1, 0.0)};
    std::vector<double> next;
    double total = 0;
    for (int k = 0; k < d.stages; ++k) {
        if (k == 0) {
            first_stage(s);
        } else {
            convolve(s, next);
            s.g.swap(next);
        }
        // The last stage decides: everything below its upper boundary ends "no response".
        const double c = k == d.stages - 1 ? d.upper[k] : d.lower[k];
        const double mass = k == 0 ? 1 - std::exp(-c / 2) : mass_below(s.g, h, c);
        spent[k] = mass;
        total += mass;
        cut(s.g, h, d.lower[k], d.upper[k]);
    }
    return total;
}
