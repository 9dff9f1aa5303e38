// The simulated subject's EEG generator: a shaped background through the amplifier's band, its
// drift, muscle bursts, electrode movements and mains hum.
#include "sim/sim_subject_eeg.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>

#include "base/vector_clones.h"

namespace {

uint64_t splitmix64(uint64_t& x) {
    uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

uint64_t rotl(uint64_t x, int k) {
    return (x << k) | (x >> (64 - k));
}

uint64_t next(subject_rng& r) {
    const uint64_t result = rotl(r.s[1] * 5, 7) * 9;
    const uint64_t t = r.s[1] << 17;
    r.s[2] ^= r.s[0];
    r.s[3] ^= r.s[1];
    r.s[1] ^= r.s[2];
    r.s[0] ^= r.s[3];
    r.s[2] ^= t;
    r.s[3] = rotl(r.s[3], 45);
    return result;
}

// The frequency is kept below 0.45 of the rate so that low rates still give a stable filter.
double usable_hz(double hz, int rate) {
    return std::fmin(hz, 0.45 * rate);
}

biquad from_coefficients(double b0, double b1, double b2, double a0, double a1, double a2) {
    return {b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0, 0.0, 0.0};
}

}  // namespace

void rng_seed(subject_rng& r, uint64_t seed, uint64_t stream) {
    uint64_t x = seed ^ (stream * 0xD1B54A32D192ED03ull);
    for (uint64_t& word : r.s)
        word = splitmix64(x);
}

double rng_uniform(subject_rng& r) {
    return (static_cast<double>(next(r) >> 11) + 0.5) * 0x1p-53;
}

namespace {

// Marsaglia and Tsang's ziggurat of n layers, the last ending at `tail`, each of area `v`: most
// draws cost one random word and one multiplication. The layer index and the value come from
// separate bits of the word; `scale` is the value's range either side of 0.
template <int n>
struct ziggurat {
    uint32_t k[n];
    double w[n], f[n];
    double tail;

    ziggurat(double scale, double tail_start, double v) : tail(tail_start) {
        const double m = scale;
        double d = tail_start, t = d;
        const double q = v / std::exp(-0.5 * d * d);
        k[0] = static_cast<uint32_t>(d / q * m);
        k[1] = 0;
        w[0] = q / m;
        w[n - 1] = d / m;
        f[0] = 1.0;
        f[n - 1] = std::exp(-0.5 * d * d);
        for (int i = n - 2; i >= 1; --i) {
            d = std::sqrt(-2.0 * std::log(v / d + std::exp(-0.5 * d * d)));
            k[i + 1] = static_cast<uint32_t>(d / t * m);
            t = d;
            f[i] = std::exp(-0.5 * d * d);
            w[i] = d / m;
        }
    }
};

// The scalar generator's: 128 layers, the 32 bits of a word's upper half as the value.
const ziggurat<128>& layers() {
    static const ziggurat<128> z(2147483648.0, 3.442619855899, 9.91256303526217e-3);
    return z;
}

// The block draws': 256 layers (2.7 % of the draws fall outside the rectangles with 128, 1.3 %
// with 256), 24 signed bits of a 32-bit half word as the value.
const ziggurat<256>& block_layers() {
    static const ziggurat<256> z(8388608.0, 3.6541528853610088, 4.92867323397466e-3);
    return z;
}

// A draw of layer i that fell outside its rectangle (h the value in the layer's scale): beyond
// the last layer the tail, by Marsaglia's method; otherwise the wedge's test. False when the
// wedge refuses it and a new draw is due.
template <int n>
bool beyond_rectangle(const ziggurat<n>& z, int i, int64_t h, subject_rng& r, double& x) {
    x = static_cast<double>(h) * z.w[i];
    if (i == 0) {
        double a, b;
        do {
            a = -std::log(rng_uniform(r)) / z.tail;
            b = -std::log(rng_uniform(r));
        } while (b + b < a * a);
        x = h > 0 ? z.tail + a : -z.tail - a;
        return true;
    }
    return z.f[i] + rng_uniform(r) * (z.f[i - 1] - z.f[i]) < std::exp(-0.5 * x * x);
}

}  // namespace

double rng_gauss(subject_rng& r) {
    const ziggurat<128>& z = layers();
    for (;;) {
        const uint64_t word = next(r);
        const int i = static_cast<int>(word & 127);
        const int64_t h = static_cast<int32_t>(static_cast<uint32_t>(word >> 32));
        if (static_cast<uint64_t>(h < 0 ? -h : h) < z.k[i]) return static_cast<double>(h) * z.w[i];
        double x;
        if (beyond_rectangle(z, i, h, r, x)) return x;
    }
}

namespace {

constexpr int gauss_steps = gauss_block / (2 * gauss_lanes);  // steps of the four generators
constexpr int gauss_mask_words = gauss_block / 32;

// Draw 2w of a block comes from the low half of its word w, draw 2w + 1 from the high half; the
// words follow lane after lane within each step. Of a half, the low 8 bits choose the layer and
// the 24 above them are the signed value.
int layer_of(uint32_t half) {
    return static_cast<int>(half & 255);
}

int32_t value_of(uint32_t half) {
    return static_cast<int32_t>(half) >> 8;
}

uint32_t half_word(const uint64_t* words, int j) {
    return static_cast<uint32_t>(words[j >> 1] >> (32 * (j & 1)));
}

// The block's words, its draws inside their rectangles, and a bit per draw outside them.
void gauss_rectangles_plain(uint64_t (&state)[4][gauss_lanes], const ziggurat<256>& z, double* out,
                            uint64_t* words, uint32_t (&outside)[gauss_mask_words]) {
    uint64_t s0[gauss_lanes], s1[gauss_lanes], s2[gauss_lanes], s3[gauss_lanes];
    for (int l = 0; l < gauss_lanes; ++l)
        s0[l] = state[0][l], s1[l] = state[1][l], s2[l] = state[2][l], s3[l] = state[3][l];
    for (int step = 0; step < gauss_steps; ++step)
        for (int l = 0; l < gauss_lanes; ++l) {
            words[step * gauss_lanes + l] = rotl(s1[l] * 5, 7) * 9;
            const uint64_t t = s1[l] << 17;
            s2[l] ^= s0[l];
            s3[l] ^= s1[l];
            s1[l] ^= s2[l];
            s0[l] ^= s3[l];
            s2[l] ^= t;
            s3[l] = rotl(s3[l], 45);
        }
    for (int l = 0; l < gauss_lanes; ++l)
        state[0][l] = s0[l], state[1][l] = s1[l], state[2][l] = s2[l], state[3][l] = s3[l];
    for (uint32_t& m : outside)
        m = 0;
    for (int j = 0; j < gauss_block; ++j) {
        const uint32_t u = half_word(words, j);
        const int i = layer_of(u);
        const int32_t h = value_of(u);
        out[j] = static_cast<double>(h) * z.w[i];
        if (static_cast<uint32_t>(h < 0 ? -h : h) >= z.k[i]) outside[j >> 5] |= 1u << (j & 31);
    }
}

#if EVOKA_AVX2_KERNELS
[[gnu::target("avx2")]] inline __m256i rotl4(__m256i x, int k) {
    return _mm256_or_si256(_mm256_slli_epi64(x, k), _mm256_srli_epi64(x, 64 - k));
}

// The same, eight draws (one step of the four generators) at a time.
[[gnu::target("avx2")]] void gauss_rectangles_avx2(uint64_t (&state)[4][gauss_lanes],
                                                   const ziggurat<256>& z, double* out,
                                                   uint64_t* words,
                                                   uint32_t (&outside)[gauss_mask_words]) {
    __m256i s0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(state[0]));
    __m256i s1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(state[1]));
    __m256i s2 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(state[2]));
    __m256i s3 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(state[3]));
    const __m256i layer_bits = _mm256_set1_epi32(255);
    const __m256d zero = _mm256_setzero_pd();
    const __m256d every = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
    const int* k_table = reinterpret_cast<const int*>(z.k);
    for (int step = 0; step < gauss_steps; ++step) {
        const __m256i times5 = _mm256_add_epi64(_mm256_slli_epi64(s1, 2), s1);
        const __m256i turned = rotl4(times5, 7);
        const __m256i u = _mm256_add_epi64(_mm256_slli_epi64(turned, 3), turned);  // times 9
        const __m256i t = _mm256_slli_epi64(s1, 17);
        s2 = _mm256_xor_si256(s2, s0);
        s3 = _mm256_xor_si256(s3, s1);
        s1 = _mm256_xor_si256(s1, s2);
        s0 = _mm256_xor_si256(s0, s3);
        s2 = _mm256_xor_si256(s2, t);
        s3 = rotl4(s3, 45);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(words + step * gauss_lanes), u);

        const __m256i i = _mm256_and_si256(u, layer_bits);
        const __m256i h = _mm256_srai_epi32(u, 8);
        const __m256i k = _mm256_i32gather_epi32(k_table, i, 4);
        const __m256i inside = _mm256_cmpgt_epi32(k, _mm256_abs_epi32(h));
        const uint32_t miss =
            ~static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(inside))) & 0xffu;
        outside[step >> 2] = (step & 3 ? outside[step >> 2] : 0u) | miss << (8 * (step & 3));
        // (The masked form: GCC 12 warns of the unmasked one's undefined source.)
        const __m256d w0 = _mm256_mask_i32gather_pd(zero, z.w, _mm256_castsi256_si128(i), every, 8);
        const __m256d w1 =
            _mm256_mask_i32gather_pd(zero, z.w, _mm256_extracti128_si256(i, 1), every, 8);
        const __m256d x0 = _mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_castsi256_si128(h)), w0);
        const __m256d x1 = _mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_extracti128_si256(h, 1)), w1);
        _mm256_storeu_pd(out + 8 * step, x0);
        _mm256_storeu_pd(out + 8 * step + 4, x1);
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(state[0]), s0);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(state[1]), s1);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(state[2]), s2);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(state[3]), s3);
    _mm256_zeroupper();
}
#endif

}  // namespace

void gauss_seed(gauss_stream& g, uint64_t seed, uint64_t stream) {
    uint64_t x = seed ^ (stream * 0xD1B54A32D192ED03ull);
    for (int l = 0; l < gauss_lanes; ++l)
        for (auto& word : g.s)
            word[l] = splitmix64(x);
    for (uint64_t& word : g.rest.s)
        word = splitmix64(x);
    g.used = gauss_block;
}

void gauss_refill(gauss_stream& g, [[maybe_unused]] bool vector_kernel) {
    const ziggurat<256>& z = block_layers();
    uint64_t words[gauss_block / 2];
    uint32_t outside[gauss_mask_words];
#if EVOKA_AVX2_KERNELS
    if (vector_kernel && cpu_has_avx2())
        gauss_rectangles_avx2(g.s, z, g.block, words, outside);
    else
#endif
        gauss_rectangles_plain(g.s, z, g.block, words, outside);
    // About one draw in a hundred: the wedge or the tail, or when the wedge refuses it, a draw
    // of the scalar generator in its place.
    for (int m = 0; m < gauss_mask_words; ++m)
        for (uint32_t bits = outside[m]; bits; bits &= bits - 1) {
            const int j = 32 * m + std::countr_zero(bits);
            const uint32_t u = half_word(words, j);
            double x;
            g.block[j] =
                beyond_rectangle(z, layer_of(u), value_of(u), g.rest, x) ? x : rng_gauss(g.rest);
        }
    g.used = 0;
}

biquad biquad_lowpass(double hz, double q, int rate) {
    const double w = 2.0 * std::numbers::pi * usable_hz(hz, rate) / rate;
    const double alpha = std::sin(w) / (2.0 * q), c = std::cos(w);
    return from_coefficients((1 - c) / 2, 1 - c, (1 - c) / 2, 1 + alpha, -2 * c, 1 - alpha);
}

biquad biquad_highpass(double hz, double q, int rate) {
    const double w = 2.0 * std::numbers::pi * usable_hz(hz, rate) / rate;
    const double alpha = std::sin(w) / (2.0 * q), c = std::cos(w);
    return from_coefficients((1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + alpha, -2 * c, 1 - alpha);
}

biquad biquad_peaking(double hz, double q, double gain_db, int rate) {
    const double w = 2.0 * std::numbers::pi * usable_hz(hz, rate) / rate;
    const double alpha = std::sin(w) / (2.0 * q), c = std::cos(w);
    const double a = std::pow(10.0, gain_db / 40.0);
    return from_coefficients(1 + alpha * a, -2 * c, 1 - alpha * a, 1 + alpha / a, -2 * c,
                             1 - alpha / a);
}

biquad biquad_bandpass(double hz, double q, int rate) {
    const double w = 2.0 * std::numbers::pi * usable_hz(hz, rate) / rate;
    const double alpha = std::sin(w) / (2.0 * q), c = std::cos(w);
    return from_coefficients(alpha, 0.0, -alpha, 1 + alpha, -2 * c, 1 - alpha);
}

// First-order sections by the bilinear transform, the edge prewarped.
biquad first_order_lowpass(double hz, int rate) {
    const double k = std::tan(std::numbers::pi * usable_hz(hz, rate) / rate);
    return {k / (1 + k), k / (1 + k), 0.0, (k - 1) / (k + 1), 0.0, 0.0, 0.0};
}

biquad first_order_highpass(double hz, int rate) {
    const double k = std::tan(std::numbers::pi * usable_hz(hz, rate) / rate);
    return {1 / (1 + k), -1 / (1 + k), 0.0, (k - 1) / (k + 1), 0.0, 0.0, 0.0};
}

double biquad_gain(const biquad& f, double hz, int rate) {
    const double w = 2.0 * std::numbers::pi * hz / rate;
    const double c1 = std::cos(w), s1 = std::sin(w), c2 = std::cos(2 * w), s2 = std::sin(2 * w);
    const double nr = f.b0 + f.b1 * c1 + f.b2 * c2, ni = -(f.b1 * s1 + f.b2 * s2);
    const double dr = 1.0 + f.a1 * c1 + f.a2 * c2, di = -(f.a1 * s1 + f.a2 * s2);
    return std::sqrt((nr * nr + ni * ni) / (dr * dr + di * di));
}

double chain_power_gain(const biquad* chain, int sections, int rate) {
    // The variance is (2 / rate) times the integral of |H|^2 from 0 to rate / 2; the integrand
    // is smooth in log frequency, so the trapezoid runs on a logarithmic grid.
    auto power = [&](double hz) {
        double g = 1.0;
        for (int k = 0; k < sections; ++k)
            g *= biquad_gain(chain[k], hz, rate);
        return g * g;
    };
    const double low = 1e-3, high = 0.5 * rate;
    const int steps = 1500;
    const double du = std::log(high / low) / steps;
    double sum = power(low) * low;  // the part below the grid, nearly flat there
    double previous = power(low) * low;
    for (int i = 1; i <= steps; ++i) {
        const double hz = low * std::exp(du * i);
        const double v = power(hz) * hz;
        sum += 0.5 * (previous + v) * du;
        previous = v;
    }
    return 2.0 * sum / rate;
}

eeg_spectrum default_eeg_spectrum() {
    return {0.94, 0.03, 1.0, 100.0, 150.0, 5.0, 10.0, 4.0};
}

namespace {

// Two first-order sections as one second-order section.
biquad cascade(const biquad& f, const biquad& g) {
    return {f.b0 * g.b0, f.b0 * g.b1 + f.b1 * g.b0, f.b1 * g.b1, f.a1 + g.a1, f.a1 * g.a1, 0.0,
            0.0};
}

// Frames made together: first what the channels share and their draws, then each channel's
// sections over them, with no call in between that could make the compiler keep the filter
// states in memory.
constexpr int chunk_frames = 64;

struct eeg_chunk {
    int n;
    double gain[chunk_frames];                     // the run's level with its drift
    double common[chunk_frames];                   // electrode offset and stimulus pickup, µV
    double hum[chunk_frames];                      // mains hum, µV
    double burst[eeg_max_channels][chunk_frames];  // a muscle burst's noise (0 outside one)
    double draws[eeg_max_channels][chunk_frames][4];
};

// The chunk's draws for every channel: the first channel's own, the others' scalp activity
// mixed with them so that it correlates as the setup asks; each amplifier channel's floor is
// its own. Four draws per frame keep each frame's draws within one block of the stream.
void draw(eeg_source& e, int channels, eeg_chunk& k) {
    const double r = e.setup.correlation, own = e.own_share;
    for (int i = 0; i < k.n; ++i) {
        static_assert(gauss_block % 4 == 0);
        int four = 4;  // a block holds whole frames
        const double* a = gauss_take(e.channel[0].noise, four);
        for (int j = 0; j < 4; ++j)
            k.draws[0][i][j] = a[j];
        for (int c = 1; c < channels; ++c) {
            const double* b = gauss_take(e.channel[c].noise, four);
            for (int j = 0; j < 3; ++j)
                k.draws[c][i][j] = r * a[j] + own * b[j];
            k.draws[c][i][3] = b[3];
        }
    }
}

// Four doubles side by side (two SSE2 registers, or one AVX register in the AVX2 build).
using lanes4 = double __attribute__((vector_size(32)));

// One channel's background through its shaping sections and the amplifier over the chunk, with
// the rest added before the amplifier and the hum after it; out may be null (settling). The
// three shaping sections run side by side in lanes 0 to 2; lane 3 passes the floor's draw
// through unchanged (b0 1, all else 0).
EVOKA_VECTOR_CLONES void shape(eeg_source& e, int c, const eeg_chunk& k, float* out) {
    eeg_channel& ch = e.channel[c];
    biquad* const parts[3] = {&ch.cortex, &ch.alpha, &ch.muscle};
    lanes4 b0 = {0, 0, 0, 1}, b1 = {}, b2 = {}, a1 = {}, a2 = {}, z1 = {}, z2 = {};
    for (int l = 0; l < 3; ++l) {
        b0[l] = parts[l]->b0, b1[l] = parts[l]->b1, b2[l] = parts[l]->b2;
        a1[l] = parts[l]->a1, a2[l] = parts[l]->a2;
        z1[l] = parts[l]->z1, z2[l] = parts[l]->z2;
    }
    const lanes4 scale = {e.cortex_scale, e.alpha_scale, e.muscle_scale, e.floor_scale};
    biquad high = ch.band[0], low = ch.band[1];
    for (int i = 0; i < k.n; ++i) {
        lanes4 x;
        std::memcpy(&x, k.draws[c][i], sizeof x);
        const lanes4 y = b0 * x + z1;  // biquad_step, lane by lane
        z1 = (b1 * x + z2) - a1 * y;
        z2 = b2 * x - a2 * y;
        const lanes4 part = y * scale;
        const double background = (part[0] + part[1]) + (part[2] + part[3]);
        const double v = k.gain[i] * background + k.common[i] + k.burst[c][i];
        const double amplified = biquad_step(low, biquad_step(high, v));
        if (out) out[i] = static_cast<float>(amplified + k.hum[i]);
    }
    for (int l = 0; l < 3; ++l)
        parts[l]->z1 = z1[l], parts[l]->z2 = z2[l];
    ch.band[0] = high, ch.band[1] = low;
}

double next_gap(subject_rng& r, double per_minute, int rate) {
    return -std::log(rng_uniform(r)) * 60.0 * rate / per_minute;
}

int64_t first_event(subject_rng& r, double per_minute, int rate) {
    return per_minute > 0.0 ? std::llround(next_gap(r, per_minute, rate)) : INT64_MAX;
}

}  // namespace

namespace {

bool gains_fit(const eeg_chain_gains& k, const eeg_setup& setup, int rate) {
    return k.rate == rate && k.band_low_hz == setup.band_low_hz &&
           k.band_high_hz == setup.band_high_hz && k.band_low_order == setup.band_low_order &&
           k.spectrum == setup.spectrum;
}

// Each chain's gain, from the first channel's sections and the band.
void compute_gains(eeg_chain_gains& k, const eeg_setup& setup, int rate, const eeg_channel& ch,
                   const biquad& high, const biquad& low) {
    const biquad cortex[3] = {ch.cortex, high, low};
    const biquad alpha[3] = {ch.alpha, high, low};
    const biquad muscle[3] = {ch.muscle, high, low};
    const biquad band[2] = {high, low};
    const biquad slow_part = first_order_lowpass(setup.spectrum.cortex_low_hz, rate);
    k.cortex = chain_power_gain(cortex, 3, rate);
    k.alpha = chain_power_gain(alpha, 3, rate);
    k.muscle = chain_power_gain(muscle, 3, rate);
    k.band = chain_power_gain(band, 2, rate);
    k.slow = chain_power_gain(&slow_part, 1, rate);
    k.rate = rate;
    k.band_low_hz = setup.band_low_hz;
    k.band_high_hz = setup.band_high_hz;
    k.band_low_order = setup.band_low_order;
    k.spectrum = setup.spectrum;
}

// The same setup but for the run's level, which each run draws afresh.
bool same_configuration(const eeg_source& e, const eeg_setup& setup, int rate) {
    eeg_setup mine = e.setup;
    mine.level_db = setup.level_db;
    return e.rate == rate && mine == setup;
}

}  // namespace

void eeg_start(eeg_source& e, const eeg_setup& setup, int rate, uint64_t seed, bool continuing) {
    const bool settled = continuing && same_configuration(e, setup, rate);
    e.setup = setup;
    e.rate = rate;
    const eeg_spectrum& sp = setup.spectrum;
    const biquad high = setup.band_low_order >= 2
                            ? biquad_highpass(setup.band_low_hz, std::numbers::sqrt2 / 2, rate)
                            : first_order_highpass(setup.band_low_hz, rate);
    const biquad low = biquad_lowpass(setup.band_high_hz, std::numbers::sqrt2 / 2, rate);
    for (int c = 0; c < eeg_max_channels; ++c) {
        eeg_channel& ch = e.channel[c];
        gauss_seed(ch.noise, seed, 10 + c);
        rng_seed(ch.burst, seed, 12 + c);
        if (settled) continue;  // the same sections, their states carried on
        ch.cortex = cascade(first_order_lowpass(sp.cortex_low_hz, rate),
                            first_order_lowpass(sp.cortex_knee_hz, rate));
        ch.alpha = biquad_bandpass(sp.alpha_hz, sp.alpha_q, rate);
        ch.muscle = cascade(first_order_lowpass(sp.muscle_hz, rate),
                            first_order_lowpass(sp.muscle_hz, rate));
        ch.band[0] = high;
        ch.band[1] = low;
    }
    rng_seed(e.schedule, seed, 20);
    rng_seed(e.drift, seed, 21);
    if (!gains_fit(e.gains, setup, rate))
        compute_gains(e.gains, setup, rate, e.channel[0], high, low);
    const eeg_chain_gains& k = e.gains;

    // Each part's white rms so that its share of noise_uv comes out after the band. The alpha
    // peak stands alpha_ratio times above the cortical background's density at alpha_hz.
    const eeg_channel& ch = e.channel[0];
    const double at_alpha = biquad_gain(ch.cortex, sp.alpha_hz, rate);
    const double alpha_per_cortex = std::sqrt(std::fmax(sp.alpha_ratio, 0.0)) * at_alpha;
    const double v = setup.noise_uv * setup.noise_uv;
    const double floor_share = std::fmax(0.0, 1.0 - sp.cortex_share - sp.muscle_share);
    const double cortex_gain = k.cortex + alpha_per_cortex * alpha_per_cortex * k.alpha;
    const double band_gain = k.band;
    e.cortex_scale = std::sqrt(sp.cortex_share * v / cortex_gain);
    e.alpha_scale = alpha_per_cortex * e.cortex_scale;
    e.muscle_scale = std::sqrt(sp.muscle_share * v / k.muscle);
    e.floor_scale = std::sqrt(floor_share * v / band_gain);
    e.artifact_scale = setup.artifact_uv / std::sqrt(band_gain);
    e.own_share = std::sqrt(std::fmax(0.0, 1.0 - setup.correlation * setup.correlation));

    e.level = std::pow(10.0, setup.level_db / 20.0);
    // The drift: the log of its gain follows an Ornstein-Uhlenbeck process, updated per block,
    // starting from its stationary spread.
    const double sigma = std::fmax(setup.drift_db, 0.0) * std::log(10.0) / 20.0;
    const double blocks = std::fmax(setup.drift_s, 1e-3) * rate / drift_block;
    e.drift_keep = std::exp(-1.0 / blocks);
    e.drift_step = sigma * std::sqrt(1.0 - e.drift_keep * e.drift_keep);
    e.drift_state = sigma * rng_gauss(e.drift);

    e.hum_phase = 2.0 * std::numbers::pi * rng_uniform(e.schedule);
    e.artifact_length = std::llround(std::fmax(setup.artifact_ms, 0.0) * 0.001 * rate);
    e.artifact_start = e.artifact_length > 0
                           ? first_event(e.schedule, setup.artifacts_per_minute, rate)
                           : INT64_MAX;
    e.movement_next = setup.movement_uv > 0.0
                          ? first_event(e.schedule, setup.movements_per_minute, rate)
                          : INT64_MAX;
    // An electrode's offset settles back with a time constant of about a second.
    e.offset_keep = std::exp(-1.0 / rate);
    if (settled) return;  // the offset left by movements carries on too
    e.offset = 0.0;

    // The cortical background starts at a level drawn from its slow part's spread, held as a
    // steady state (output v for a constant input v: z1 = v - b0 v, z2 = b2 v - a2 v), and a
    // quarter second of background settles the rest, so the first sweep is like any other.
    const double slow = std::sqrt(k.slow);
    for (int c = 0; c < eeg_max_channels; ++c) {
        biquad& f = e.channel[c].cortex;
        const double level = slow * rng_gauss(e.channel[c].burst);
        f.z1 = level - f.b0 * level;
        f.z2 = f.b2 * level - f.a2 * level;
    }
    eeg_chunk quiet;
    for (int i = 0; i < chunk_frames; ++i) {
        quiet.gain[i] = 1.0;
        quiet.common[i] = quiet.hum[i] = 0.0;
        for (double(&b)[chunk_frames] : quiet.burst)
            b[i] = 0.0;
    }
    for (int done = 0; done < rate / 4; done += quiet.n) {
        quiet.n = std::min(chunk_frames, rate / 4 - done);
        draw(e, eeg_max_channels, quiet);
        for (int c = 0; c < eeg_max_channels; ++c)
            shape(e, c, quiet, nullptr);
    }
}

void eeg_generate(eeg_source& e, int channels, float* const* uv, int n, int64_t first_frame,
                  const float* pickup) {
    const eeg_setup& s = e.setup;
    channels = std::min(channels, eeg_max_channels);
    // The hum's phase comes from the frame index itself, so it stays continuous whatever the
    // segments; within a segment it turns by a fixed rotation. Its odd harmonics come from the
    // fundamental's sine: sin 3x = s (3 - 4 s^2), sin 5x = s (5 - 20 s^2 + 16 s^4).
    const double cycles = std::fmod(static_cast<double>(first_frame) * s.mains_hz / e.rate, 1.0);
    const double start = e.hum_phase + 2.0 * std::numbers::pi * cycles;
    const double step = 2.0 * std::numbers::pi * s.mains_hz / e.rate;
    const double hum_peak = s.hum_uv * std::numbers::sqrt2;
    const double h3 = s.hum_harmonics, h5 = s.hum_harmonics * s.hum_harmonics;
    const double rot_c = std::cos(step), rot_s = std::sin(step);
    double hc = std::cos(start), hs = std::sin(start);
    const double length = static_cast<double>(e.artifact_length);
    double gain = e.level * std::exp(e.drift_state);
    // Kept in locals through the frames, so that no store to the chunk holds them in memory.
    double offset = e.offset;
    int64_t artifact_start = e.artifact_start, movement_next = e.movement_next;
    eeg_chunk k;

    for (int done = 0; done < n; done += k.n) {
        k.n = std::min(chunk_frames, n - done);
        for (int i = 0; i < k.n; ++i) {
            const int64_t frame = first_frame + done + i;
            if (frame % drift_block == 0 && s.drift_db > 0.0) {
                e.drift_state = e.drift_keep * e.drift_state + e.drift_step * rng_gauss(e.drift);
                gain = e.level * std::exp(e.drift_state);
            }
            // A muscle burst: its envelope, and the next one's time once it is over.
            double envelope = 0.0;
            if (frame >= artifact_start) {
                const int64_t into = frame - artifact_start;
                if (into < e.artifact_length)
                    envelope = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi *
                                                    static_cast<double>(into) / length);
                else
                    artifact_start =
                        frame + std::llround(next_gap(e.schedule, s.artifacts_per_minute, e.rate));
            }
            // A movement steps the electrode offset, which then settles back.
            if (frame >= movement_next) {
                offset += s.movement_uv * rng_gauss(e.schedule);
                movement_next =
                    frame + 1 + std::llround(next_gap(e.schedule, s.movements_per_minute, e.rate));
            }
            offset *= e.offset_keep;
            k.gain[i] = gain;
            k.common[i] = offset + (pickup ? pickup[done + i] : 0.0);
            for (int c = 0; c < channels; ++c)
                k.burst[c][i] = envelope > 0.0
                                    ? envelope * e.artifact_scale * rng_gauss(e.channel[c].burst)
                                    : 0.0;
            const double s1 = hs, q = s1 * s1;
            k.hum[i] =
                hum_peak * s1 * (1.0 + h3 * (3.0 - 4.0 * q) + h5 * (5.0 - 20.0 * q + 16.0 * q * q));
            const double nc = hc * rot_c - hs * rot_s;
            hs = hs * rot_c + hc * rot_s;
            hc = nc;
        }
        draw(e, channels, k);
        for (int c = 0; c < channels; ++c)
            shape(e, c, k, uv[c] + done);
    }
    e.offset = offset;
    e.artifact_start = artifact_start;
    e.movement_next = movement_next;
}
