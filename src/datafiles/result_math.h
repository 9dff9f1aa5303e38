// The arithmetic every reader of a result shares: the averaged waveform and the plus-minus
// estimate of a channel's two sub-average sums, window mean and variance, the rescaling of
// weighted sums to plain sums, and nanovolts at the electrodes per input count. The live
// display, the stored result, the quality measures and the inspection tool all call these.
// Functions of their arguments only; any thread.
#pragma once

// [SECTION] Scales

// Nanovolts at the electrodes of one input count: 1e9 / |counts_per_volt| / gain. 0 when that
// is not a finite positive number (no sensitivity, no gain).
double nanovolts_per_count(double counts_per_volt, double gain);

// The factor that turns a sub-average sum of total weight `weight` into `unit`s per sweep:
// unit / weight (unit 1: counts per sweep; nanovolts_per_count: nV at the electrodes). 0 when
// the weight is not a finite positive number: a sum without weight has no average.
double sum_scale(double weight, double unit);

// [SECTION] Half sum and half difference

// At one point of a channel's sums s1 and s2, times the scale (sum_scale, or 1 for the bare
// half sum and half difference): the averaged waveform (S1 + S2) / 2W and the plus-minus
// estimate (S1 - S2) / 2W. The sums are added in float, as every stored and shown form has it.
inline double averaged_value(float s1, float s2, double scale) {
    return (s1 + s2) / 2.0 * scale;
}
inline double plus_minus_value(float s1, float s2, double scale) {
    return (s1 - s2) / 2.0 * scale;
}
// The same over n points into out (rounded to float).
void averaged_waveform(const float* s1, const float* s2, double scale, int n, float* out);
void plus_minus_estimate(const float* s1, const float* s2, double scale, int n, float* out);

// [SECTION] Window mean and variance

// The running sums of values over a window.
struct window_moments {
    double sum;
    double squares;
    int n;
};
inline void add_value(window_moments& m, double x) {
    m.sum += x;
    m.squares += x * x;
    m.n += 1;
}
// The moments of x[from .. to).
window_moments moments_of(const float* x, int from, int to);
// The mean; 0 for no values.
double moments_mean(const window_moments& m);
// The mean square less the squared mean, as rounding leaves it (it may come out at or just
// below 0 for constant values; callers floor it); 0 for no values.
double moments_variance(const window_moments& m);

// The sums over a window of two sequences x and y: values, squares and the products.
struct pair_moments {
    double x, y, xx, yy, xy;
    int n;
};
// The pair moments of x and y over [from, to).
pair_moments pair_moments_of(const float* x, const float* y, int from, int to);
// From the pair moments of a channel's sums of total weight w: the window variance of the
// averaged waveform (S1 + S2) / 2W and of the plus-minus estimate (S1 - S2) / 2W, counts^2 per
// sweep. 0 for an empty window or a weight not above 0.
double averaged_variance(const pair_moments& m, double w);
double plus_minus_variance(const pair_moments& m, double w);

// [SECTION] Plain sums

// The divisors that make the weighted sub-average sums of channels A and B, of total weights
// w_a and w_b, read as plain sums of `plain` sweeps: each weight / plain, rounded to float.
// Both 1 (the sums are plain already, or hold nothing) when the test was not weighted, plain is
// not above 0, or either weight is not above 0.
struct plain_divisors {
    float a, b;
};
plain_divisors plain_sum_divisors(bool weighted, double w_a, double w_b, double plain);
// out[i] = x[i] / divisor for n points (out may be x).
void to_plain_sums(const float* x, float divisor, int n, float* out);
