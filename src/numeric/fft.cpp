// The real FFT pair. A real sequence of n values is read as n/2 complex values (even samples
// real, odd samples imaginary), transformed by an in-place radix-4 decimation-in-frequency
// complex FFT with a bit-reversal pass, and split into the spectrum of the real sequence.
#include "numeric/fft.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <type_traits>
#include <utility>

// The vector helpers below are internal and always inlined: no vector crosses a call whose ABI
// could differ between builds.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace {

// [SECTION] Vectors. Complex values stay interleaved (re, im). The kernels work on four complex
// values at a time: one 256-bit vector (v8) where the processor has AVX2, otherwise two 128-bit
// halves (c4), which every SIMD unit handles natively. v4 holds two complex values.
typedef float v4 __attribute__((vector_size(16)));
typedef float v8 __attribute__((vector_size(32)));

struct c4 {
    v4 lo, hi;
};

inline c4 operator+(c4 a, c4 b) {
    return {a.lo + b.lo, a.hi + b.hi};
}
inline c4 operator-(c4 a, c4 b) {
    return {a.lo - b.lo, a.hi - b.hi};
}
inline c4 operator*(c4 a, c4 b) {
    return {a.lo * b.lo, a.hi * b.hi};
}
inline c4 operator*(float s, c4 a) {
    return {s * a.lo, s * a.hi};
}

template <class V>
inline V load(const float* p) {
    V v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <class V>
inline void store(float* p, V v) {
    std::memcpy(p, &v, sizeof v);
}

// The halves one by one, which keeps them in registers.
template <>
inline c4 load<c4>(const float* p) {
    return {load<v4>(p), load<v4>(p + 4)};
}

template <>
inline void store<c4>(float* p, c4 v) {
    store(p, v.lo);
    store(p + 4, v.hi);
}

// Exchanges re and im of every complex value.
inline v4 swap_pairs(v4 a) {
    return __builtin_shufflevector(a, a, 1, 0, 3, 2);
}
inline v8 swap_pairs(v8 a) {
    return __builtin_shufflevector(a, a, 1, 0, 3, 2, 5, 4, 7, 6);
}
inline c4 swap_pairs(c4 a) {
    return {swap_pairs(a.lo), swap_pairs(a.hi)};
}

// Multiplies the im parts by -1.
inline v4 conj(v4 a) {
    return a * v4{1, -1, 1, -1};
}
inline v8 conj(v8 a) {
    return a * v8{1, -1, 1, -1, 1, -1, 1, -1};
}
inline c4 conj(c4 a) {
    return {conj(a.lo), conj(a.hi)};
}

// i * a for every complex value: (-im, re).
inline v4 times_i(v4 a) {
    return swap_pairs(a) * v4{-1, 1, -1, 1};
}
inline v8 times_i(v8 a) {
    return swap_pairs(a) * v8{-1, 1, -1, 1, -1, 1, -1, 1};
}
inline c4 times_i(c4 a) {
    return {times_i(a.lo), times_i(a.hi)};
}

// The four complex values in reverse order.
inline v8 reverse_values(v8 a) {
    return __builtin_shufflevector(a, a, 6, 7, 4, 5, 2, 3, 0, 1);
}
inline c4 reverse_values(c4 a) {
    return {__builtin_shufflevector(a.hi, a.hi, 2, 3, 0, 1),
            __builtin_shufflevector(a.lo, a.lo, 2, 3, 0, 1)};
}

// a * w (or a * conj(w) for the inverse), with w given as (wr, wr) and (-wi, wi) pairs.
template <bool inverse, class V>
inline V twiddle(V a, V wr, V wi) {
    return inverse ? a * wr - swap_pairs(a) * wi : a * wr + swap_pairs(a) * wi;
}

// Transposes four rows of four complex values.
inline void transpose4(v8& r0, v8& r1, v8& r2, v8& r3) {
    const v8 u0 = __builtin_shufflevector(r0, r1, 0, 1, 8, 9, 4, 5, 12, 13);
    const v8 u1 = __builtin_shufflevector(r0, r1, 2, 3, 10, 11, 6, 7, 14, 15);
    const v8 u2 = __builtin_shufflevector(r2, r3, 0, 1, 8, 9, 4, 5, 12, 13);
    const v8 u3 = __builtin_shufflevector(r2, r3, 2, 3, 10, 11, 6, 7, 14, 15);
    r0 = __builtin_shufflevector(u0, u2, 0, 1, 2, 3, 8, 9, 10, 11);
    r1 = __builtin_shufflevector(u1, u3, 0, 1, 2, 3, 8, 9, 10, 11);
    r2 = __builtin_shufflevector(u0, u2, 4, 5, 6, 7, 12, 13, 14, 15);
    r3 = __builtin_shufflevector(u1, u3, 4, 5, 6, 7, 12, 13, 14, 15);
}

inline void transpose4(c4& r0, c4& r1, c4& r2, c4& r3) {
    const c4 t0 = {__builtin_shufflevector(r0.lo, r1.lo, 0, 1, 4, 5),
                   __builtin_shufflevector(r2.lo, r3.lo, 0, 1, 4, 5)};
    const c4 t1 = {__builtin_shufflevector(r0.lo, r1.lo, 2, 3, 6, 7),
                   __builtin_shufflevector(r2.lo, r3.lo, 2, 3, 6, 7)};
    const c4 t2 = {__builtin_shufflevector(r0.hi, r1.hi, 0, 1, 4, 5),
                   __builtin_shufflevector(r2.hi, r3.hi, 0, 1, 4, 5)};
    const c4 t3 = {__builtin_shufflevector(r0.hi, r1.hi, 2, 3, 6, 7),
                   __builtin_shufflevector(r2.hi, r3.hi, 2, 3, 6, 7)};
    r0 = t0;
    r1 = t1;
    r2 = t2;
    r3 = t3;
}

// [SECTION] Tables. Both are filled up to the largest length used so far and never shrink.
//
// Radix-4 stage of quarter span q (q >= 2): w = e^(-j 2 pi / 4q), powers w^j, w^2j, w^3j for
// j < q. Stored from float offset 12q as six rows of 2q floats: the (re, re) pairs of w^j, the
// (-im, im) pairs of w^j, then the same for w^2j and w^3j.
//
// Split of length n: W^k = e^(-j 2 pi k / n) for k < n/4, from float offset n: the pairs
// (re, re) for every k, then the pairs (-im, im).
//
// A complex value a times w is then a * (re, re) + swap(a) * (-im, im), with swap exchanging re
// and im; times conj(w) the second term is subtracted.
constexpr int max_quarter = fft_max_points / 8;
float stage_table[24 * max_quarter];
float split_table[2 * fft_max_points];
int tables_ready = 0;  // the largest n the tables cover

inline void put_twiddle(float* re, float* im, double angle) {
    const float c = static_cast<float>(std::cos(angle));
    const float s = static_cast<float>(std::sin(angle));
    re[0] = c;
    re[1] = c;
    im[0] = -s;
    im[1] = s;
}

void fill_stage(int q) {
    float* t = stage_table + 12 * q;
    for (int e = 1; e <= 3; ++e) {
        float* re = t + (e - 1) * 4 * q;
        for (int j = 0; j < q; ++j) {
            const double angle = -2.0 * std::numbers::pi * e * j / (4.0 * q);
            put_twiddle(re + 2 * j, re + 2 * q + 2 * j, angle);
        }
    }
}

void fill_split(int n) {
    float* re = split_table + n;
    for (int k = 0; k < n / 4; ++k) {
        put_twiddle(re + 2 * k, re + n / 2 + 2 * k, -2.0 * std::numbers::pi * k / n);
    }
}

void prepare_tables(int n) {
    if (n <= tables_ready) return;
    for (int q = 2; q <= n / 8; q *= 2) {
        if (8 * q > tables_ready) fill_stage(q);
    }
    for (int m = 4; m <= n; m *= 2) {
        if (m > tables_ready) fill_split(m);
    }
    tables_ready = n;
}

// [SECTION] Complex FFT of h = 2^p values in place. Radix-4 stages run from the widest span down;
// the last stage (radix 4 with span 1, or radix 2 when p is odd) is done together with the
// bit-reversal that puts the output into natural order.

// One radix-4 stage over every block of 4q complex values, q a multiple of the vector's count.
template <bool inverse, class V>
void radix4_stage(float* z, int h, int q) {
    constexpr int step = sizeof(V) / sizeof(float);  // floats per vector
    const float* wr1 = stage_table + 12 * q;
    const float* wi1 = wr1 + 2 * q;
    const float* wr2 = wi1 + 2 * q;
    const float* wi2 = wr2 + 2 * q;
    const float* wr3 = wi2 + 2 * q;
    const float* wi3 = wr3 + 2 * q;
    for (int block = 0; block < h; block += 4 * q) {
        float* p0 = z + 2 * block;
        float* p1 = p0 + 2 * q;
        float* p2 = p1 + 2 * q;
        float* p3 = p2 + 2 * q;
        for (int j = 0; j < 2 * q; j += step) {
            const V x0 = load<V>(p0 + j), x1 = load<V>(p1 + j);
            const V x2 = load<V>(p2 + j), x3 = load<V>(p3 + j);
            const V a0 = x0 + x2, a1 = x0 - x2, a2 = x1 + x3;
            const V ia3 = times_i(x1 - x3);
            store(p0 + j, a0 + a2);
            store(p1 + j, twiddle<inverse>(a0 - a2, load<V>(wr2 + j), load<V>(wi2 + j)));
            store(p2 + j, twiddle<inverse>(inverse ? a1 + ia3 : a1 - ia3, load<V>(wr1 + j),
                                           load<V>(wi1 + j)));
            store(p3 + j, twiddle<inverse>(inverse ? a1 - ia3 : a1 + ia3, load<V>(wr3 + j),
                                           load<V>(wi3 + j)));
        }
    }
}

// The span-1 stage on four values x0 ... x3 (one complex value per lane, lanes independent):
// radix 4 (z0 = a0 + a2, z1 = a0 - a2, z2 = a1 -+ i a3, z3 = a1 +- i a3), or two radix-2
// butterflies (x0, x1) and (x2, x3) when p is odd.
template <bool inverse, class V>
inline void last_stage(V& x0, V& x1, V& x2, V& x3, bool radix2) {
    if (radix2) {
        const V s0 = x0 + x1, d0 = x0 - x1, s1 = x2 + x3, d1 = x2 - x3;
        x0 = s0;
        x1 = d0;
        x2 = s1;
        x3 = d1;
        return;
    }
    const V a0 = x0 + x2, a1 = x0 - x2, a2 = x1 + x3;
    const V ia3 = times_i(x1 - x3);
    x0 = a0 + a2;
    x1 = a0 - a2;
    x2 = inverse ? a1 + ia3 : a1 - ia3;
    x3 = inverse ? a1 - ia3 : a1 + ia3;
}

// The last stage and the bit reversal for h >= 16. An index is split into its top two bits a,
// middle bits m and bottom two bits b; its reverse is (rev b, rev m, rev a). The 16 values of
// one m form four rows (a) of four contiguous values (b); the last stage works along a row, so
// after a transpose it works across four vectors. Each block m is exchanged with block rev m.
template <bool inverse, class C4>
void last_stage_reversed(float* z, int h, int p) {
    const int quarter = h / 4;  // distance between rows, in complex values
    const int middle_bits = p - 4;
    const bool radix2 = (p & 1) != 0;
    // Loads block m's rows in the order 0, 2, 1, 3, finishes them and leaves the rows of the
    // reversed block in out[0 ... 3].
    auto finish = [&](int m, C4* out) {
        const float* base = z + 8 * m;
        C4 x0 = load<C4>(base), x1 = load<C4>(base + 4 * quarter);
        C4 x2 = load<C4>(base + 2 * quarter), x3 = load<C4>(base + 6 * quarter);
        transpose4(x0, x1, x2, x3);
        last_stage<inverse>(x0, x1, x2, x3, radix2);
        out[0] = x0;
        out[1] = x2;
        out[2] = x1;
        out[3] = x3;
    };
    auto put = [&](int m, const C4* rows) {
        float* base = z + 8 * m;
        for (int r = 0; r < 4; ++r)
            store(base + 2 * r * quarter, rows[r]);
    };
    int mr = 0;  // the reverse of m over middle_bits bits
    for (int m = 0; m < quarter / 4; ++m) {
        if (m <= mr) {
            C4 a[4], b[4];
            finish(m, a);
            if (m != mr) finish(mr, b);
            put(mr, a);
            if (m != mr) put(m, b);
        }
        // Step the reversed counter.
        int bit = middle_bits > 0 ? 1 << (middle_bits - 1) : 0;
        while (bit != 0 && (mr & bit) != 0) {
            mr ^= bit;
            bit >>= 1;
        }
        mr |= bit;
    }
}

// Small transforms (h < 16): plain scalar stages and swaps.
template <bool inverse>
void small_complex_fft(float* z, int h, int p) {
    for (int span = h / 2; span >= 1; span /= 2) {
        for (int block = 0; block < h; block += 2 * span) {
            for (int j = 0; j < span; ++j) {
                const double angle = (inverse ? 1.0 : -1.0) * std::numbers::pi * j / span;
                const float wr = static_cast<float>(std::cos(angle));
                const float wi = static_cast<float>(std::sin(angle));
                float* a = z + 2 * (block + j);
                float* b = a + 2 * span;
                const float dr = a[0] - b[0], di = a[1] - b[1];
                a[0] += b[0];
                a[1] += b[1];
                b[0] = dr * wr - di * wi;
                b[1] = dr * wi + di * wr;
            }
        }
    }
    for (int i = 0; i < h; ++i) {
        int j = 0;
        for (int bit = 0; bit < p; ++bit)
            j |= ((i >> bit) & 1) << (p - 1 - bit);
        if (i < j) {
            std::swap(z[2 * i], z[2 * j]);
            std::swap(z[2 * i + 1], z[2 * j + 1]);
        }
    }
}

template <bool inverse, class C4>
void complex_fft(float* z, int h, int p) {
    if (h < 16) {
        small_complex_fft<inverse>(z, h, p);
        return;
    }
    int q = h / 4;
    for (; q >= 4; q /= 4)
        radix4_stage<inverse, C4>(z, h, q);
    if (q == 2) radix4_stage<inverse, v4>(z, h, 2);
    last_stage_reversed<inverse, C4>(z, h, p);
}

// [SECTION] Splitting the half-length complex spectrum Z into the real spectrum X and back.
// Bin k pairs with bin h - k: with Y = conj(Z[h - k]), E = (Z[k] + Y) / 2 is the spectrum of the
// even samples, O = i (Y - Z[k]) / 2 that of the odd ones, X[k] = E + W^k O and
// X[h - k] = conj(E - W^k O). Four bins are done at once, the partners read in reverse.

template <class C4>
void split_forward(float* b, int n) {
    const int h = n / 2;
    const float* wre = split_table + n;
    const float* wim = wre + n / 2;
    const float zr = b[0], zi = b[1];
    b[0] = zr + zi;
    b[1] = zr - zi;
    if (h < 2) return;
    int k = 1;
    for (; k + 3 < h - k - 3; k += 4) {
        const int j = h - k - 3;  // the partners of k ... k + 3 are j + 3 ... j
        const C4 x = load<C4>(b + 2 * k);
        const C4 y = conj(reverse_values(load<C4>(b + 2 * j)));
        const C4 e = 0.5f * (x + y);
        const C4 o = times_i(0.5f * (y - x));
        const C4 t = twiddle<false>(o, load<C4>(wre + 2 * k), load<C4>(wim + 2 * k));
        store(b + 2 * k, e + t);
        store(b + 2 * j, reverse_values(conj(e - t)));
    }
    for (int j = h - k; k < j; ++k, --j) {
        const float xr = b[2 * k], xi = b[2 * k + 1], yr = b[2 * j], yi = b[2 * j + 1];
        const float er = 0.5f * (xr + yr), ei = 0.5f * (xi - yi);
        const float or_ = 0.5f * (xi + yi), oi = 0.5f * (yr - xr);
        const float wr = wre[2 * k], wi = wim[2 * k + 1];
        const float tr = wr * or_ - wi * oi, ti = wr * oi + wi * or_;
        b[2 * k] = er + tr;
        b[2 * k + 1] = ei + ti;
        b[2 * j] = er - tr;
        b[2 * j + 1] = ti - ei;
    }
    b[h + 1] = -b[h + 1];
}

// The inverse, scaled by 1/n: E = (X[k] + Y) / n and O = conj(W^k) (X[k] - Y) / n with
// Y = conj(X[h - k]), then Z[k] = E + i O and Z[h - k] = conj(E - i O).
template <class C4>
void split_inverse(float* b, int n) {
    const int h = n / 2;
    const float* wre = split_table + n;
    const float* wim = wre + n / 2;
    const float c = 1.0f / static_cast<float>(n);
    const float x0 = b[0], xh = b[1];
    b[0] = c * (x0 + xh);
    b[1] = c * (x0 - xh);
    if (h < 2) return;
    int k = 1;
    for (; k + 3 < h - k - 3; k += 4) {
        const int j = h - k - 3;
        const C4 x = load<C4>(b + 2 * k);
        const C4 y = conj(reverse_values(load<C4>(b + 2 * j)));
        const C4 e = c * (x + y);
        const C4 io =
            times_i(twiddle<true>(c * (x - y), load<C4>(wre + 2 * k), load<C4>(wim + 2 * k)));
        store(b + 2 * k, e + io);
        store(b + 2 * j, reverse_values(conj(e - io)));
    }
    for (int j = h - k; k < j; ++k, --j) {
        const float xr = b[2 * k], xi = b[2 * k + 1], yr = b[2 * j], yi = b[2 * j + 1];
        const float er = c * (xr + yr), ei = c * (xi - yi);
        const float dr = c * (xr - yr), di = c * (xi + yi);
        const float wr = wre[2 * k], wi = wim[2 * k + 1];
        const float or_ = wr * dr + wi * di, oi = wr * di - wi * dr;
        b[2 * k] = er - oi;
        b[2 * k + 1] = ei + or_;
        b[2 * j] = er + oi;
        b[2 * j + 1] = or_ - ei;
    }
    b[h] = 2.0f * c * b[h];
    b[h + 1] = -2.0f * c * b[h + 1];
}

int log2_of(int n) {
    int m = 0;
    while ((1 << m) < n)
        ++m;
    return m;
}

// The refusal of a bad length; the messages of the two routines differ in their line end.
int refuse(int n, bool inverse) {
    if (n > fft_max_points && (n & (n - 1)) == 0) {
        std::fputs(inverse ? "fsst: n is too large" : "fast: n is too large\n", stderr);
    } else {
        std::fputs(inverse ? "fsst: n is not a power of two" : "fast: n is not a power of two\n",
                   stderr);
    }
    return FFT_BAD_LENGTH;
}

// [SECTION] The two transforms for one kind of vector, and the choice of kind.

template <class C4>
void forward(float* b, int n) {
    complex_fft<false, C4>(b, n / 2, log2_of(n) - 1);
    split_forward<C4>(b, n);
}

template <class C4>
void inverse(float* b, int n) {
    split_inverse<C4>(b, n);
    complex_fft<true, C4>(b, n / 2, log2_of(n) - 1);
}

struct transform_pair {
    void (*forward)(float*, int);
    void (*inverse)(float*, int);
};
constexpr transform_pair portable_code = {forward<c4>, inverse<c4>};

#if defined(__x86_64__) && defined(__GNUC__)
// Compiled for AVX2 as a whole (flatten inlines every helper), used only where the processor
// has it. Without contraction into fused multiply-adds both give results identical to the
// portable code's.
__attribute__((target("avx2"), flatten)) void forward_avx2(float* b, int n) {
    forward<v8>(b, n);
}
__attribute__((target("avx2"), flatten)) void inverse_avx2(float* b, int n) {
    inverse<v8>(b, n);
}
constexpr transform_pair avx2_code = {forward_avx2, inverse_avx2};

transform_pair best_code() {
    __builtin_cpu_init();  // this may run before the library's own constructors
    return __builtin_cpu_supports("avx2") ? avx2_code : portable_code;
}
#else
transform_pair best_code() {
    return portable_code;
}
#endif

transform_pair code_in_use = best_code();

}  // namespace

bool fft_length_valid(int n) {
    return n >= 2 && n <= fft_max_points && (n & (n - 1)) == 0;
}

int fast(float* b, int n) {
    if (!fft_length_valid(n)) return refuse(n, false);
    prepare_tables(n);
    code_in_use.forward(b, n);
    return FFT_OK;
}

int fsst(float* b, int n) {
    if (!fft_length_valid(n)) return refuse(n, true);
    prepare_tables(n);
    code_in_use.inverse(b, n);
    return FFT_OK;
}

bool fft_select_code(bool portable) {
    code_in_use = portable ? portable_code : best_code();
    return code_in_use.forward != portable_code.forward;
}
