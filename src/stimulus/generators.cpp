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
// the sine library is called a few hundred times rather than once per sample, and the block's
// samples are free of branches. The angle sum differs from the library's sine of the sample's
// own phase by far less than guard (the phase's two roundings, the library's error and the
// sum's own, with room to spare); a block with a value within guard of a rounding boundary has
// those samples made by the rule itself, so every sample is the rule's. At most full scale, no
// value reaches the saturation.
constexpr int tone_block = 128;

// The block's words by the angle sum; nonzero when a value came within guard of a boundary.
EVOKA_VECTOR_CLONES int tone_words(int16_t* __restrict out, const double* __restrict turn_cos,
                                   const double* __restrict turn_sin, int count, double amplitude,
                                   double s0, double c0, double guard) {
    int unsure = 0;
    for (int k = 0; k < count; ++k) {
        const double v = amplitude * (s0 * turn_cos[k] + c0 * turn_sin[k]);
        const int whole = static_cast<int>(v);  // toward zero
        const double part = v - whole;          // exact
        out[k] = static_cast<int16_t>(whole + (part > 0.5) - (part < -0.5));
        unsure |= std::fabs(std::fabs(part) - 0.5) <= guard;
    }
    return unsure;
}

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
    double turn_cos[tone_block], turn_sin[tone_block];
    const int span = std::min(c.n, tone_block);
    for (int k = 0; k < span; ++k) {
        turn_cos[k] = std::cos(w * k);
        turn_sin[k] = std::sin(w * k);
    }
    for (int first = 0; first < c.n; first += tone_block) {
        const double start = w * first + phi;
        const double s0 = std::sin(start), c0 = std::cos(start);
        const int count = std::min(tone_block, c.n - first);
        int16_t* out = stim_buffer + first;
        const int unsure = tone_words(out, turn_cos, turn_sin, count, amplitude, s0, c0, guard);
        if (!unsure) continue;
        for (int k = 0; k < count; ++k) {
            const double v = amplitude * (s0 * turn_cos[k] + c0 * turn_sin[k]);
            const double part = v - static_cast<int>(v);
            if (std::fabs(std::fabs(part) - 0.5) <= guard)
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
