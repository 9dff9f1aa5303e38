// Averaging of a test in set pairs: the window, rejection, pair weights, the sums and their end
// scaling.
#include "acquisition/averaging.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "base/rounding.h"
#include "base/vector_clones.h"
#include "datafiles/abr_file.h"
#include "datafiles/result_math.h"
#include "numeric/zero_phase_filter.h"

averaging_state avg;

namespace {

float set_storage[2 * max_sweep_points];
// The first set of the pair lies in one of two buffers; an accepted first set is copied into
// the other one by the pass that tests its values, and that one becomes the first.
float first_storage[2][2 * max_sweep_points];
void no_display() {}
level_display display = no_display;

void show_level() {
    display();
}

int window_point(double ms, int rate, int size) {
    const double x = round_half_away(ms * 0.001 * rate);
    if (!(x > 0)) return 0;  // also NaN
    if (x >= size) return size;
    return static_cast<int>(x);
}

// A count from a value that may lie outside int: truncated, NaN and negatives as 0.
int truncate_count(double x) {
    if (!(x > 0)) return 0;
    if (x >= INT_MAX) return INT_MAX;
    return static_cast<int>(x);
}

// The working size and sweep count the buffers can hold; anything else refuses the set.
bool shape_ok() {
    const int n = settings.work.size, sweeps = settings.work.sweeps;
    return n >= 1 && n <= max_sweep_points && sweeps >= 1 && sweeps <= max_sweeps_per_set;
}

// Tests the exponent bits, which all ones mark infinities and NaNs: the largest magnitude's
// bits reach 0x7f800000 only then. Loops the compiler vectorises, since every set passes
// through one of them.
EVOKA_VECTOR_CLONES bool all_finite(const float* x, int n) {
    uint32_t largest = 0;
    for (int i = 0; i < n; ++i) {
        uint32_t bits;
        std::memcpy(&bits, x + i, sizeof bits);
        largest = std::max(largest, bits & 0x7fffffffu);
    }
    return largest < 0x7f800000u;
}

// all_finite while copying the values' bits to `to`.
EVOKA_VECTOR_CLONES bool copy_all_finite(float* __restrict to, const float* __restrict x, int n) {
    uint32_t largest = 0;
    for (int i = 0; i < n; ++i) {
        uint32_t bits;
        std::memcpy(&bits, x + i, sizeof bits);
        std::memcpy(to + i, &bits, sizeof bits);
        largest = std::max(largest, bits & 0x7fffffffu);
    }
    return largest < 0x7f800000u;
}

// The first-set buffer that is not the first set's, or nullptr when the first set (or the
// current one) lies elsewhere.
float* spare_first() {
    float* spare = avg.first == first_storage[0]   ? first_storage[1]
                   : avg.first == first_storage[1] ? first_storage[0]
                                                   : nullptr;
    return spare == avg.set ? nullptr : spare;
}

// The largest finite magnitude of x over [from, to).
double largest_magnitude(const float* x, int from, int to) {
    double m = 0;
    for (int i = from; i < to; ++i) {
        const double a = std::fabs(static_cast<double>(x[i]));
        if (a > m && std::isfinite(a)) m = a;
    }
    return m;
}

double raw_level(const int16_t* peaks, int channels) {
    double level = 0;
    if (channels & 1) level = std::fmax(level, std::fmax(peaks[0], -peaks[1]));
    if (channels & 2) level = std::fmax(level, 256.0 * std::fmax(peaks[2], -peaks[3]));
    return level;
}

// The window clipped to the working size.
analysis_window clipped_window(int n) {
    analysis_window w = avg.window;
    if (w.first < 0) w.first = 0;
    if (w.first > n) w.first = n;
    if (w.end > n) w.end = n;
    if (w.end < w.first) w.end = w.first;
    return w;
}

void refresh_limit() {
    if (settings.AD_sensitivity > 0)
        settings.limit = static_cast<float>(avg.limit_counts * 1000.0 / settings.AD_sensitivity);
    show_level();
}

}  // namespace

analysis_window window_of(double time1_ms, double time2_ms, int rate, int size) {
    if (size < 0) size = 0;
    analysis_window w{window_point(time1_ms, rate, size), window_point(time2_ms, rate, size), 0};
    w.single = (w.first + w.end) / 2;
    return w;
}

int averaging_begin() {
    avg.channels = settings.EP_channel & 3;
    avg.reject_mode = settings.Reject_Mode;
    avg.level = 0;
    avg.limit_counts =
        truncate_count(static_cast<double>(settings.limit) * 0.001 * settings.AD_sensitivity);
    averaging_clear();
    return 0;
}

void averaging_clear() {
    avg.set = set_storage;
    avg.first = first_storage[0];
    std::memset(first_storage[0], 0, sizeof first_storage[0]);
    std::memset(abr_storage.sums, 0, sizeof abr_storage.sums);
    std::memset(avg.sp, 0, sizeof avg.sp);
    std::memset(avg.sp_square, 0, sizeof avg.sp_square);
    avg.W_A = avg.W_B = 0;
    avg.u = avg.v = 0;
    avg.half = 0;
    avg.pairs = 0;
}

void averaging_set_window() {
    avg.window = window_of(settings.Time1, settings.Time2, settings.work.rate, settings.work.size);
}

void averaging_follow_file(int channels, int no_rejection, int single_point) {
    avg.channels = channels;
    if (no_rejection) avg.reject_mode = REJECT_NONE;
    averaging_set_window();
    avg.window.single = single_point;
}

void averaging_set_limit_counts(int counts) {
    avg.limit_counts = std::max(counts, 0);
}

void take_single_point(const int16_t* per_sweep_a, const int16_t* per_sweep_b) {
    const int n = settings.work.size;
    const int sweeps = settings.work.sweeps;
    const int sp = avg.window.single;
    const int16_t* per_sweep[2] = {per_sweep_a, per_sweep_b};
    for (int ch = 0; ch < 2; ++ch) {
        const bool inside = n >= 1 && n <= max_sweep_points && sp >= 0 && sp < n;
        avg.set_sp[ch] = inside ? avg.set[ch * n + sp] : 0.0f;
        // At most monitor_sweeps squares below 2^30 each: the integer sum is exact, as the
        // double sum of the same squares is in any order.
        int64_t q = 0;
        const int kept = per_sweep[ch] ? std::min(sweeps, monitor_sweeps) : 0;
        for (int k = 0; k < kept; ++k) {
            avg.per_sweep[ch][k] = per_sweep[ch][k];
            q += int32_t{per_sweep[ch][k]} * per_sweep[ch][k];
        }
        avg.set_sp_square[ch] = static_cast<float>(static_cast<double>(q));
    }
}

int zero_phase(float* set_sums) {
    if (!shape_ok()) return TEST_FILTER_OFF;
    const int n = settings.work.size;
    const int a = apply_test_filter(set_sums, n);
    if (a == TEST_FILTER_APPLIED) apply_test_filter(set_sums + n, n);
    return a;
}

namespace {

// reject_set, with the current set's values copied to copy_to (when not nullptr) by the pass
// that tests them.
int judge_set(int paused, float* copy_to) {
    if (!shape_ok()) return 1;
    const int n = settings.work.size;
    const int sweeps = settings.work.sweeps;
    const analysis_window w = clipped_window(n);
    bool reject = false;
    switch (avg.reject_mode) {
        case REJECT_MEAN: {
            const double level = std::fmax(largest_magnitude(avg.set, w.first, w.end),
                                           largest_magnitude(avg.set + n, w.first, w.end));
            reject = level > static_cast<double>(avg.limit_counts) * sweeps;
            avg.level = static_cast<float>(level / sweeps);
            break;
        }
        case REJECT_RAW: {
            const double level = raw_level(avg.peaks, avg.channels);
            reject = level > avg.limit_counts;
            avg.level = static_cast<float>(level);
            break;
        }
        default: avg.level = 0; break;
    }
    // A damaged sweep file can carry values the bridge never gives; they would spoil every sum.
    const bool finite =
        copy_to ? copy_all_finite(copy_to, avg.set, 2 * n) : all_finite(avg.set, 2 * n);
    if (!finite || !all_finite(avg.set_sp, 2) || !all_finite(avg.set_sp_square, 2)) reject = true;
    if (paused) reject = true;
    show_level();
    return reject ? 1 : 0;
}

}  // namespace

int reject_set(int paused) {
    return judge_set(paused, nullptr);
}

namespace {

// The moments of first - second over [from, to) in sixteen running sums each (value k of the
// window goes to sum k mod 16), combined pairwise: the additions no longer wait on one another,
// so the loop runs on vectors. Both versions give the same sums of values; the vector one adds
// each square with a single rounding (fused), which keeps its sum of squares as close to one
// running sum as the plain one's.
constexpr int running_sums = 16;

struct running_moments {
    double sum[running_sums], squares[running_sums];
};

// The values from i on (fewer than running_sums), then the pairwise combination.
window_moments finish(running_moments& m, const float* first, const float* second, int i, int from,
                      int to) {
    for (int k = 0; i < to; ++i, ++k) {
        const double x = static_cast<double>(first[i]) - second[i];
        m.sum[k] += x;
        m.squares[k] += x * x;
    }
    for (int width = running_sums / 2; width > 0; width /= 2) {
        for (int k = 0; k < width; ++k) {
            m.sum[k] += m.sum[k + width];
            m.squares[k] += m.squares[k + width];
        }
    }
    return {m.sum[0], m.squares[0], to > from ? to - from : 0};
}

window_moments plain_difference_moments(const float* first, const float* second, int from, int to) {
    running_moments m{};
    int i = from;
    for (; i + running_sums <= to; i += running_sums) {
        for (int k = 0; k < running_sums; ++k) {
            const double x = static_cast<double>(first[i + k]) - second[i + k];
            m.sum[k] += x;
            m.squares[k] += x * x;
        }
    }
    return finish(m, first, second, i, from, to);
}

#ifdef EVOKA_AVX2_KERNELS
[[gnu::target("avx2,fma")]] window_moments avx2_difference_moments(const float* first,
                                                                   const float* second, int from,
                                                                   int to) {
    constexpr int groups = running_sums / 4;
    __m256d sum[groups], squares[groups];
    for (int h = 0; h < groups; ++h)
        sum[h] = squares[h] = _mm256_setzero_pd();
    int i = from;
    for (; i + running_sums <= to; i += running_sums) {
        for (int h = 0; h < groups; ++h) {
            const __m256d x = _mm256_sub_pd(_mm256_cvtps_pd(_mm_loadu_ps(first + i + 4 * h)),
                                            _mm256_cvtps_pd(_mm_loadu_ps(second + i + 4 * h)));
            sum[h] = _mm256_add_pd(sum[h], x);
            squares[h] = _mm256_fmadd_pd(x, x, squares[h]);
        }
    }
    running_moments m;
    for (int h = 0; h < groups; ++h) {
        _mm256_storeu_pd(m.sum + 4 * h, sum[h]);
        _mm256_storeu_pd(m.squares + 4 * h, squares[h]);
    }
    _mm256_zeroupper();  // the baseline code that follows must not pay for the upper halves
    return finish(m, first, second, i, from, to);
}
#endif

window_moments difference_moments(const float* first, const float* second, int from, int to) {
#ifdef EVOKA_AVX2_KERNELS
    if (cpu_has_avx2_fma()) return avx2_difference_moments(first, second, from, to);
#endif
    return plain_difference_moments(first, second, from, to);
}

// The pair into a channel's sums at its weight.
EVOKA_VECTOR_CLONES void add_weighted(float* s1, float* s2, const float* a, const float* b, float w,
                                      int n) {
    for (int i = 0; i < n; ++i) {
        s1[i] += w * a[i];
        s2[i] += w * b[i];
    }
}

}  // namespace

double window_variance(const float* first, const float* second, int from, int to) {
    const double D = moments_variance(difference_moments(first, second, from, to));
    return D > 0 ? D : 1;
}

double single_point_variance(double s, double q, int sweeps) {
    const double m = 2.0 * sweeps;
    if (!(m > 0)) return 1;
    const double P = (q - s * s / m) / m;
    return P > 0 ? P : 1;
}

float pair_weight(int mode, double D, double P) {
    double w = 1;
    switch (mode) {
        case WT_RMS: w = 1 / std::sqrt(D); break;
        case WT_VAR: w = 1 / D; break;
        case WT_SPVAR: w = 1 / P; break;
        case WT_SPRMS: w = 1 / std::sqrt(P); break;
        default: break;
    }
    const float f = static_cast<float>(w);
    return std::isfinite(f) && f > 0 ? f : 1.0f;
}

int add_pair() {
    if (!shape_ok()) return 1;
    const int n = settings.work.size;
    const int sweeps = settings.work.sweeps;
    const analysis_window win = clipped_window(n);
    float weight[2];
    for (int ch = 0; ch < 2; ++ch) {
        avg.sp[ch][1] = avg.set_sp[ch];
        avg.sp_square[ch][1] = avg.set_sp_square[ch];
        const float* a = avg.first + ch * n;
        const float* b = avg.set + ch * n;
        const int mode = settings.work.Wt_Av;
        const bool uses_window = mode == WT_RMS || mode == WT_VAR;
        const double D = uses_window ? window_variance(a, b, win.first, win.end) : 1;
        const double P = single_point_variance(
            static_cast<double>(avg.sp[ch][0]) + avg.sp[ch][1],
            static_cast<double>(avg.sp_square[ch][0]) + avg.sp_square[ch][1], sweeps);
        weight[ch] = pair_weight(mode, D, P);
    }
    avg.u = weight[0];
    avg.v = weight[1];
    float* sums[2][2] = {{abr.A1, abr.A2}, {abr.B1, abr.B2}};
    for (int ch = 0; ch < 2; ++ch) {
        const float w = weight[ch];
        const float* a = avg.first + ch * n;
        const float* b = avg.set + ch * n;
        add_weighted(sums[ch][0], sums[ch][1], a, b, w, n);
    }
    avg.W_A += static_cast<float>(sweeps) * avg.u;
    avg.W_B += static_cast<float>(sweeps) * avg.v;
    avg.half = 0;
    avg.pairs += 1;
    return 0;
}

int average_set(int paused) {
    if (!shape_ok()) return SET_REJECTED;
    zero_phase(avg.set);
    if (avg.half == 0) {
        float* spare = spare_first();
        if (judge_set(paused, spare)) return SET_REJECTED;
        if (spare) {
            avg.first = spare;
        } else {
            const auto n = static_cast<unsigned>(settings.work.size);
            std::memcpy(avg.first, avg.set, sizeof(float) * 2 * n);
        }
        for (int ch = 0; ch < 2; ++ch) {
            avg.sp[ch][0] = avg.set_sp[ch];
            avg.sp_square[ch][0] = avg.set_sp_square[ch];
        }
        avg.half = 1;
        return SET_FIRST;
    }
    if (reject_set(paused)) return SET_REJECTED;
    return add_pair() == 0 ? SET_PAIRED : SET_REJECTED;
}

void normalize_sums(int e) {
    const int n = settings.work.size;
    const double plain = static_cast<double>(settings.work.sweeps) * e;
    if (e > 0 && n >= 1 && n <= max_sweep_points) {
        const plain_divisors f =
            plain_sum_divisors(settings.work.Wt_Av != WT_NO, avg.W_A, avg.W_B, plain);
        to_plain_sums(abr.A1, f.a, n, abr.A1);
        to_plain_sums(abr.A2, f.a, n, abr.A2);
        to_plain_sums(abr.B1, f.b, n, abr.B1);
        to_plain_sums(abr.B2, f.b, n, abr.B2);
    }
    avg.W_A = avg.W_B = static_cast<float>(plain);
}

int threshold_key(int code) {
    switch (code) {
        case ',':
            avg.limit_counts =
                avg.limit_counts > threshold_step ? avg.limit_counts - threshold_step : 0;
            break;
        case '.':
            avg.limit_counts = avg.limit_counts < INT_MAX - threshold_step
                                   ? avg.limit_counts + threshold_step
                                   : INT_MAX;
            break;
        case '/': avg.limit_counts = truncate_count(avg.level); break;
        default: return 0;
    }
    refresh_limit();
    return 1;
}

void set_level_display(level_display routine) {
    display = routine ? routine : no_display;
}

void averaging_reset() {
    avg = averaging_state{};
    std::memset(set_storage, 0, sizeof set_storage);
    std::memset(first_storage, 0, sizeof first_storage);
    avg.set = set_storage;
    avg.first = first_storage[0];
    display = no_display;
}
