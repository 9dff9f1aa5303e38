// The seven waveform generators behind stim_make, each writing N samples of the stimulus
// buffer at the gain of its attenuation.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/rounding.h"
#include "base/settings.h"
#include "base/vector_clones.h"
#include "numeric/fft.h"
#include "numeric/spectrum.h"
#include "stimulus/stimulus.h"
#include "stimulus/stimulus_preview.h"

namespace {

const double pi = 4 * std::atan(1.0);

struct make_context {
    int n;      // samples
    double fs;  // Hz
    double g;   // gain, 10^(-atten/20)
    int index;  // 0 signal, 1 masker
};

void silence(const make_context& c) {
    std::fill(stim_buffer, stim_buffer + c.n, int16_t{0});
}

void click(const make_context& c) {
    int16_t a = round_to_word(c.g * stim_full_scale);
    // A reversed polarity makes the rarefaction click.
    if (settings.Stim_Polarity == 1) a = static_cast<int16_t>(-a);
    const double length = stim_params.duration[c.index] * 0.001 * c.fs;
    const int l = length > 0 ? static_cast<int>(std::min(length, static_cast<double>(c.n))) : 0;
    std::fill(stim_buffer, stim_buffer + l, a);
    std::fill(stim_buffer + l, stim_buffer + c.n, int16_t{0});
}

// The tone's sample t, rounded: the rule every other way of making it must agree with.
int16_t tone_sample(double amplitude, double w, double phi, int t) {
    return round_to_word(amplitude * std::sin(w * t + phi));
}

// A continuous tone in blocks of tone_block samples: each block starts from the sine and cosine
// of its first sample's phase and turns them by a table of the offsets' sines and cosines, so
// the sine library is called a few dozen times rather than once per sample, and the block's
// samples are free of branches. The angle sum differs from the library's sine of the sample's
// own phase by far less than guard (the phase's two roundings, the library's error and the
// sum's own, with room to spare); a block with a value within guard of a rounding boundary has
// those samples made by the rule itself, so every sample is the rule's. At most full scale, no
// value reaches the saturation.
constexpr int tone_block = 512;

// The value of offset k of a block from the sine s0 and cosine c0 of its first sample's phase.
double turned(double amplitude, double s0, double c0, double turn_cos, double turn_sin) {
    return amplitude * (s0 * turn_cos + c0 * turn_sin);
}

// True when a value whose part beyond its integer toward zero is `part` lies within guard of a
// rounding boundary.
bool near_boundary(double part, double guard) {
    return std::fabs(std::fabs(part) - 0.5) <= guard;
}

// The block's words by the angle sum; nonzero when a value came within guard of a boundary.
EVOKA_VECTOR_CLONES int plain_tone_words(int16_t* __restrict out, const double* __restrict turn_cos,
                                         const double* __restrict turn_sin, int count,
                                         double amplitude, double s0, double c0, double guard) {
    int unsure = 0;
    for (int k = 0; k < count; ++k) {
        const double v = turned(amplitude, s0, c0, turn_cos[k], turn_sin[k]);
        const int whole = static_cast<int>(v);  // toward zero
        const double part = v - whole;          // exact
        out[k] = static_cast<int16_t>(whole + (part > 0.5) - (part < -0.5));
        unsure |= near_boundary(part, guard);
    }
    return unsure;
}

#ifdef EVOKA_AVX2_KERNELS
// Words k .. k + 3, each value rounded to its nearest integer: away from a tie that is the plain
// rounding, and a tie (a part of exactly one half) is within guard of a boundary, so the rule
// makes it again. The same products in the same order as turned(), and the same test of the
// part toward zero, whose answers go into unsure.
[[gnu::target("avx2")]] inline __m128i avx2_four_words(const double* turn_cos,
                                                       const double* turn_sin, int k, __m256d a,
                                                       __m256d s, __m256d c, __m256d guard,
                                                       __m256d& unsure) {
    const __m256d sign = _mm256_set1_pd(-0.0), half = _mm256_set1_pd(0.5);
    const __m256d v =
        _mm256_mul_pd(a, _mm256_add_pd(_mm256_mul_pd(s, _mm256_loadu_pd(turn_cos + k)),
                                       _mm256_mul_pd(c, _mm256_loadu_pd(turn_sin + k))));
    const __m256d part = _mm256_sub_pd(v, _mm256_round_pd(v, _MM_FROUND_TO_ZERO));
    const __m256d off = _mm256_andnot_pd(sign, _mm256_sub_pd(_mm256_andnot_pd(sign, part), half));
    unsure = _mm256_or_pd(unsure, _mm256_cmp_pd(off, guard, _CMP_LE_OQ));
    return _mm256_cvttpd_epi32(_mm256_round_pd(v, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC));
}

// Eight words at a time, the rest by the plain loop.
[[gnu::target("avx2")]] int avx2_tone_words(int16_t* __restrict out,
                                            const double* __restrict turn_cos,
                                            const double* __restrict turn_sin, int count,
                                            double amplitude, double s0, double c0, double guard) {
    const __m256d a = _mm256_set1_pd(amplitude), s = _mm256_set1_pd(s0), c = _mm256_set1_pd(c0);
    const __m256d g = _mm256_set1_pd(guard);
    __m256d unsure = _mm256_setzero_pd();
    int k = 0;
    for (; k + 8 <= count; k += 8) {
        const __m128i low = avx2_four_words(turn_cos, turn_sin, k, a, s, c, g, unsure);
        const __m128i high = avx2_four_words(turn_cos, turn_sin, k + 4, a, s, c, g, unsure);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), _mm_packs_epi32(low, high));
    }
    const int flagged = _mm256_movemask_pd(unsure) != 0;
    _mm256_zeroupper();
    return flagged | plain_tone_words(out + k, turn_cos + k, turn_sin + k, count - k, amplitude, s0,
                                      c0, guard);
}
#endif

int tone_words(int16_t* out, const double* turn_cos, const double* turn_sin, int count,
               double amplitude, double s0, double c0, double guard) {
#ifdef EVOKA_AVX2_KERNELS
    if (cpu_has_avx2())
        return avx2_tone_words(out, turn_cos, turn_sin, count, amplitude, s0, c0, guard);
#endif
    return plain_tone_words(out, turn_cos, turn_sin, count, amplitude, s0, c0, guard);
}

// The sines and cosines of the offsets w x k of a block, k below span: the same for every tone
// of the same frequency and rate (both buffer sets of a masker, each set of a test), so kept
// from the last tone that made them. Nothing but w and span decides them.
struct turn_table {
    double w = 0;
    int span = 0;
    double cosine[tone_block], sine[tone_block];

    void make(double for_w, int for_span) {
        if (for_w == w && for_span <= span) return;
        for (int k = 0; k < for_span; ++k) {
            cosine[k] = std::cos(for_w * k);
            sine[k] = std::sin(for_w * k);
        }
        w = for_w;
        span = for_span;
    }
} turns;

void continuous(const make_context& c) {
    const double f = stim_params.freq[c.index];
    if (c.g == 0 || !(f > 0)) return silence(c);
    const double w = 2 * pi * f / c.fs;
    const double phi = stim_params.phase[c.index] * pi / 180;
    const double amplitude = c.g * stim_full_scale;
    const double reach = 2 * std::fabs(w) * c.n + std::fabs(phi) + std::fabs(w) * tone_block;
    const double guard = 4 * amplitude * (0x1p-52 * reach + 0x1p-48);
    if (!(guard < 0.25) || !(amplitude <= stim_full_scale)) {
        for (int t = 0; t < c.n; ++t)
            stim_buffer[t] = tone_sample(amplitude, w, phi, t);
        return;
    }
    turns.make(w, std::min(c.n, tone_block));
    for (int first = 0; first < c.n; first += tone_block) {
        const double start = w * first + phi;
        const double s0 = std::sin(start), c0 = std::cos(start);
        const int count = std::min(tone_block, c.n - first);
        int16_t* out = stim_buffer + first;
        if (!tone_words(out, turns.cosine, turns.sine, count, amplitude, s0, c0, guard)) continue;
        for (int k = 0; k < count; ++k) {
            const double v = turned(amplitude, s0, c0, turns.cosine[k], turns.sine[k]);
            if (near_boundary(v - static_cast<int>(v), guard))
                out[k] = tone_sample(amplitude, w, phi, first + k);
        }
    }
}

void ramped(const make_context& c) {
    const stimulus_params& p = stim_params;
    const double f = p.freq[c.index];
    const double ramp = p.ramp[c.index];
    const double duration = p.duration[c.index];
    if (c.g == 0 || !(f > 0) || !(duration > 0)) return silence(c);
    const double w = 2 * pi * f / c.fs;
    const double phi = p.phase[c.index] * pi / 180;
    const double a = ramp * 0.001 * c.fs;
    const double d = duration * 0.001 * c.fs;
    const double e = (ramp + duration) * 0.001 * c.fs;
    for (int t = 0; t < c.n; ++t) {
        double envelope;
        if (t >= e)
            envelope = 0;
        else if (t < a)
            envelope = (1 - std::cos(pi * t / a)) / 2;
        else if (t > d)
            envelope = (1 - std::cos(pi * (e - t) / (e - d))) / 2;
        else
            envelope = 1;
        stim_buffer[t] = round_to_word(c.g * stim_full_scale * envelope * std::sin(w * t + phi));
    }
}

void burst(const make_context& c) {
    const stimulus_params& p = stim_params;
    const double f = p.freq[c.index];
    const double duration = p.duration[c.index];
    if (c.g == 0 || !(f > 0) || !(duration > 0)) return silence(c);
    const double l = p.start[c.index] * 0.001 * c.fs;
    const double h = (p.start[c.index] + duration) * 0.001 * c.fs;
    const double w = 2 * pi * f / c.fs;
    // The tone has its phase at the centre of the burst.
    const double phi0 = p.phase[c.index] * 2 * pi / 360 - w * (l + h) / 2;
    const bool blackman = p.window[c.index] == WINDOW_BLACKMAN;
    for (int t = 0; t < c.n; ++t) {
        if (t < l || t > h) {
            stim_buffer[t] = 0;
            continue;
        }
        double window = 1;
        if (blackman) {
            const double theta = 2 * pi * (t - l) / (h - l);
            window = 0.42 - 0.5 * std::cos(theta) + 0.08 * std::cos(2 * theta);
        }
        const float v = static_cast<float>(c.g * stim_full_scale * window * std::sin(w * t + phi0));
        stim_buffer[t] = round_to_word(v);
    }
}

void from_master(const make_context& c) {
    for (int t = 0; t < c.n; ++t)
        stim_buffer[t] = round_to_word(stim_master[t] * c.g);
}

int chirp(const make_context& c) {
    if (!fft_length_valid(c.n)) {
        stim_message({"fsst: n is not a power of two"});
        return STIM_NOT_POWER_OF_TWO;
    }
    // The workspace is sized for the sweep length, which is n here.
    const int m = spectrum_workspace(1);
    if (m != c.n || !spectrum.values) return STIM_NO_WORKSPACE;
    float* x = spectrum.values;
    x[0] = 1;
    x[1] = 1;
    for (int k = 1; k < c.n / 2; ++k) {
        const double angle = -2 * pi * static_cast<double>(k) * k / c.n;
        x[2 * k] = static_cast<float>(std::cos(angle));
        x[2 * k + 1] = static_cast<float>(std::sin(angle));
    }
    if (fsst(x, c.n) != FFT_OK) return STIM_NOT_POWER_OF_TWO;
    double peak = 0;
    for (int t = 0; t < c.n; ++t)
        peak = std::max(peak, std::fabs(double{x[t]}));
    const double s = peak > 0 ? stim_full_scale / peak : 0;
    for (int t = 0; t < c.n; ++t) {
        stim_buffer[t] = round_to_word(x[t] * s * c.g);
        stim_master[t] = round_to_word(x[t] * s);
    }
    return STIM_OK;
}

}  // namespace

int stim_make(int index) {
    if (index < 0 || index > 1) return STIM_BAD_LENGTH;
    const int type = stim_params.type[index];
    const int n = settings.work.size;
    const int capacity =
        type == STIM_FILE || type == STIM_CHIRP ? stim_master_capacity : stim_buffer_capacity;
    if (n < 1 || n > capacity) return STIM_BAD_LENGTH;
    if (!(settings.work.rate > 0) && type != STIM_FILE && type != STIM_NONE) return STIM_BAD_LENGTH;
    const double atten =
        std::clamp(double{stim_params.atten[index]}, 0.0, double{stim_max_attenuation});
    const make_context c{n, static_cast<double>(settings.work.rate),
                         std::pow(10.0, -(std::isnan(atten) ? stim_max_attenuation : atten) / 20),
                         index};
    int result = STIM_OK;
    switch (type) {
        case STIM_FILE:
            stim_load_file(stim_name, n);
            from_master(c);
            break;
        case STIM_CLICK: click(c); break;
        case STIM_BURST: burst(c); break;
        case STIM_RAMPED: ramped(c); break;
        case STIM_CONTINUOUS: continuous(c); break;
        case STIM_CHIRP: result = chirp(c); break;
        default: silence(c); break;
    }
    if (result == STIM_OK && settings.check_signal) stim_check_signal(index);
    return result;
}
