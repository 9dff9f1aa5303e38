// F tails, Hotelling's T^2 and the group sequential boundaries.
#include "numeric/sequential_test.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The continued fraction of the incomplete beta (modified Lentz), for x below (a + 1)/(a + b + 2).
double beta_fraction(double a, double b, double x) {
    // `tiny` stands in for a zero denominator so that the divisions below stay finite; `eps` is
    // the relative change at which the product counts as settled.
    constexpr double tiny = 1e-300, eps = 1e-15;
    double c = 1, d = 1 - (a + b) * x / (a + 1);
    if (std::fabs(d) < tiny) d = tiny;
    d = 1 / d;
    double h = d;
    // Each pass multiplies in two steps of the fraction, one per coefficient `aa`, first the even
    // and then the odd one. If 500 passes do not settle it, the value reached so far is returned
    // without a signal.
    for (int m = 1; m <= 500; ++m) {
        const double m2 = 2.0 * m;
        double aa = m * (b - m) * x / ((a + m2 - 1) * (a + m2));
        d = 1 + aa * d;
        if (std::fabs(d) < tiny) d = tiny;
        c = 1 + aa / c;
        if (std::fabs(c) < tiny) c = tiny;
        d = 1 / d;
        h *= d * c;
        aa = -(a + m) * (a + b + m) * x / ((a + m2) * (a + m2 + 1));
        d = 1 + aa * d;
        if (std::fabs(d) < tiny) d = tiny;
        c = 1 + aa / c;
        if (std::fabs(c) < tiny) c = tiny;
        d = 1 / d;
        const double step = d * c;
        h *= step;
        if (std::fabs(step - 1) < eps) break;
    }
    return h;
}

}  // namespace

double incomplete_beta(double a, double b, double x) {
    // Written as negated comparisons so that a NaN x also ends here, with 0, instead of entering
    // the fraction.
    if (!(x > 0)) return 0;
    if (!(x < 1)) return 1;
    // x^a (1 - x)^b / B(a, b), formed from logarithms because the gamma functions themselves would
    // overflow for large a or b.
    const double front = std::exp(std::lgamma(a + b) - std::lgamma(a) - std::lgamma(b) +
                                  a * std::log(x) + b * std::log1p(-x));
    if (x < (a + 1) / (a + b + 2)) return front * beta_fraction(a, b, x) / a;
    // Above the limit the fraction converges slowly, so I_x(a, b) = 1 - I_{1-x}(b, a) is used. For
    // a = b = 1 the limit is 0.5: x = 0.8 comes here and gives 1 - I_0.2(1, 1) = 0.8.
    return 1 - front * beta_fraction(b, a, 1 - x) / b;
}

double f_upper_tail(double f, double d1, double d2) {
    if (!(f > 0)) return 1;
    // Asking for the tail directly, not as 1 minus the lower part, keeps very small p values
    // accurate. For d1 = d2 = 2 and f = 1 this is I_0.5(1, 1) = 0.5.
    return incomplete_beta(d2 / 2, d1 / 2, d2 / (d2 + d1 * f));
}

int hotelling_t2(const double* x, int n, int q, hotelling_result& out) {
    // Set before any check, so that each early return leaves the "no evidence" result p = 1.
    out = {0, 0, 1};
    // With n <= q the sample covariance has rank below q and cannot be inverted, and n - q would
    // not be a valid number of degrees of freedom.
    if (q < 1 || n <= q) return 1;
    std::vector<double> mean(size_t(q), 0.0), s(size_t(q) * q, 0.0);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < q; ++j)
            mean[size_t(j)] += x[size_t(i) * q + j] / n;
    // Sums of products about the mean, in the lower triangle only as the matrix is symmetric. The
    // division by n - 1 waits until the factorization reads each element.
    for (int i = 0; i < n; ++i) {
        const double* row = x + size_t(i) * q;
        for (int j = 0; j < q; ++j)
            for (int k = 0; k <= j; ++k)
                s[size_t(j) * q + k] += (row[j] - mean[size_t(j)]) * (row[k] - mean[size_t(k)]);
    }
    // Cholesky factor of the covariance, in place in its lower triangle.
    for (int j = 0; j < q; ++j) {
        // k must ascend: element (j, k) needs the finished factors to its left in row j and those
        // of row k, while its own place still holds the raw sum.
        for (int k = 0; k <= j; ++k) {
            double v = s[size_t(j) * q + k] / (n - 1);
            for (int m = 0; m < k; ++m)
                v -= s[size_t(j) * q + m] * s[size_t(k) * q + m];
            if (k == j) {
                // A pivot that is not clearly positive means dependent or constant features; a NaN
                // is refused here too. Going on would divide by zero or take the root of a
                // negative value.
                if (!(v > 1e-300)) return 1;
                s[size_t(j) * q + j] = std::sqrt(v);
            } else {
                s[size_t(j) * q + k] = v / s[size_t(k) * q + k];
            }
        }
    }
    // xbar' S^-1 xbar = |L^-1 xbar|^2.
    double sum = 0;
    std::vector<double> y(static_cast<size_t>(q), 0.0);
    // Forward substitution for L y = mean, so no inverse is ever formed; y[j] needs all the
    // earlier y.
    for (int j = 0; j < q; ++j) {
        double v = mean[size_t(j)];
        for (int m = 0; m < j; ++m)
            v -= s[size_t(j) * q + m] * y[size_t(m)];
        y[size_t(j)] = v / s[size_t(j) * q + j];
        sum += y[size_t(j)] * y[size_t(j)];
    }
    out.t2 = n * sum;
    // With n = 10, q = 2 and t2 = 9 this gives 9 * 8 / (2 * 9) = 4, tested against F(2, 8).
    out.f = out.t2 * (n - q) / (static_cast<double>(q) * (n - 1));
    out.p = f_upper_tail(out.f, q, n - q);
    return 0;
}

const cgst_design& cgst_published_design() {
    static const cgst_design d{
        5, {12.429, 16.049, 19.195, 22.085, 24.774}, {0.211, 1.673, 4.46, 8.953, 24.774}};
    return d;
}

int cgst_decision(const cgst_design& d, int k, double sum) {
    if (k < 1 || k > d.stages) return 0;
    // The upper boundary is tested first. This matters at stage 5 of the published design, where
    // both boundaries are 24.774: a sum of exactly that value is a response. At stage 1 a sum of 5
    // lies between 0.211 and 12.429 and goes on.
    if (sum >= d.upper[k - 1]) return 1;
    if (sum <= d.lower[k - 1] || k == d.stages) return -1;
    return 0;
}

double cgst_second_upper(double alpha2, double upper1, double lower1) {
    // Needs upper1 above lower1 and alpha2 above 0. With alpha2 = 0.002 and the published first
    // stage, -2 ln(0.004 / 12.218) = 16.049, the published second boundary.
    return -2 * std::log(2 * alpha2 / (upper1 - lower1));
}

double cgst_false_positive_spending(const cgst_design& d, double* spent, double h) {
    // g(s): the density of the sum at s among the tests still running, on a grid of step h.
    const double top = d.upper[std::max(0, d.stages - 1)];
    // The grid ends at the last stage's upper boundary, so no earlier one may lie above it. Work
    // and memory grow as 1/h: the published design at h = 0.001 takes about 24,775 points.
    const int n = static_cast<int>(std::ceil(top / h)) + 1;
    std::vector<double> g(size_t(n), 0.0), next(size_t(n), 0.0);
    double total = 0;
    for (int k = 0; k < d.stages; ++k) {
        const double a = d.upper[k], c = d.lower[k];
        if (k == 0) {
            // One stage: exponential with mean 2.
            spent[0] = std::exp(-a / 2);
            for (int i = 0; i < n; ++i) {
                const double s = i * h;
                // Tests at or beyond a boundary have ended, so their density is cleared and cannot
                // count again in a later stage.
                g[size_t(i)] = s > c && s < a ? 0.5 * std::exp(-s / 2) : 0;
            }
        } else {
            // P(S_k >= A_k) = int g(u) exp(-(A_k - u)/2) du over the survivors (u < A_{k-1} <=
            // A_k); the new density is 1/2 exp(-s/2) int_{u < s} g(u) exp(u/2) du.
            double cross = 0, running = 0;
            for (int i = 0; i < n; ++i) {
                const double u = i * h;
                // The trapezoidal rule's half weight for the end point u = 0.
                const double w = (i == 0 ? 0.5 : 1.0) * h;
                cross += g[size_t(i)] * std::exp(-(a - u) / 2) * w;
                // `running` must take in this point before `next` is computed from it; carrying
                // the integral along makes a stage cost n steps instead of n squared.
                running += g[size_t(i)] * std::exp(u / 2) * w;
                next[size_t(i)] = u > c && u < a ? 0.5 * std::exp(-u / 2) * running : 0;
            }
            spent[k] = cross;
            // The next stage reads the new density from g. The old one can stay in `next`, as
            // every element is overwritten before it is read.
            g.swap(next);
        }
        total += spent[k];
    }
    return total;
}
