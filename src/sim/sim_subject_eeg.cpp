// The simulated subject's EEG generator: a shaped background through the amplifier's band, its
// drift, muscle bursts, electrode movements and mains hum.
#include "sim/sim_subject_eeg.h"

#include <algorithm>
#include <cmath>
#include <numbers>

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

// Marsaglia and Tsang's ziggurat with 128 layers: most draws cost one random word and one
// multiplication. The layer index and the value come from separate bits of the word.
struct ziggurat {
    uint32_t k[128];
    double w[128], f[128];

    ziggurat() {
        const double m = 2147483648.0, v = 9.91256303526217e-3;
        double d = 3.442619855899, t = d;
        const double q = v / std::exp(-0.5 * d * d);
        k[0] = static_cast<uint32_t>(d / q * m);
        k[1] = 0;
        w[0] = q / m;
        w[127] = d / m;
        f[0] = 1.0;
        f[127] = std::exp(-0.5 * d * d);
        for (int i = 126; i >= 1; --i) {
            d = std::sqrt(-2.0 * std::log(v / d + std::exp(-0.5 * d * d)));
            k[i + 1] = static_cast<uint32_t>(d / t * m);
            t = d;
            f[i] = std::exp(-0.5 * d * d);
            w[i] = d / m;
        }
    }
};

const ziggurat& layers() {
    static const ziggurat z;
    return z;
}

}  // namespace

double rng_gauss(subject_rng& r) {
    constexpr double tail = 3.442619855899;
    const ziggurat& z = layers();
    for (;;) {
        const uint64_t word = next(r);
        const int i = static_cast<int>(word & 127);
        const int64_t h = static_cast<int32_t>(static_cast<uint32_t>(word >> 32));
        const double x = static_cast<double>(h) * z.w[i];
        if (static_cast<uint64_t>(h < 0 ? -h : h) < z.k[i]) return x;
        if (i == 0) {  // beyond the last layer: the tail, by Marsaglia's method
            double a, b;
            do {
                a = -std::log(rng_uniform(r)) / tail;
                b = -std::log(rng_uniform(r));
            } while (b + b < a * a);
            return h > 0 ? tail + a : -tail - a;
        }
        if (z.f[i] + rng_uniform(r) * (z.f[i - 1] - z.f[i]) < std::exp(-0.5 * x * x)) return x;
    }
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

// The cortical background and the rest, before the amplifier, for one channel's draws.
inline double background(eeg_source& e, eeg_channel& c, const double (&g)[4]) {
    const double cortex = biquad_step(c.cortex, g[0]);
    return e.cortex_scale * cortex + e.alpha_scale * biquad_step(c.alpha, g[1]) +
           e.muscle_scale * biquad_step(c.muscle, g[2]) + e.floor_scale * g[3];
}

// Draws for every channel: the first channel's own, the others' scalp activity mixed with them
// so that it correlates as the setup asks.
inline void draw(eeg_source& e, int channels, double (&g)[eeg_max_channels][4]) {
    for (int k = 0; k < 4; ++k)
        g[0][k] = rng_gauss(e.channel[0].noise);
    const double r = e.setup.correlation, own = std::sqrt(std::fmax(0.0, 1.0 - r * r));
    for (int c = 1; c < channels; ++c) {
        for (int k = 0; k < 3; ++k)
            g[c][k] = r * g[0][k] + own * rng_gauss(e.channel[c].noise);
        g[c][3] = rng_gauss(e.channel[c].noise);  // each amplifier channel's own floor
    }
}

double next_gap(subject_rng& r, double per_minute, int rate) {
    return -std::log(rng_uniform(r)) * 60.0 * rate / per_minute;
}

int64_t first_event(subject_rng& r, double per_minute, int rate) {
    return per_minute > 0.0 ? std::llround(next_gap(r, per_minute, rate)) : INT64_MAX;
}

}  // namespace

namespace {

bool same_spectrum(const eeg_spectrum& a, const eeg_spectrum& b) {
    return a.cortex_share == b.cortex_share && a.muscle_share == b.muscle_share &&
           a.cortex_low_hz == b.cortex_low_hz && a.cortex_knee_hz == b.cortex_knee_hz &&
           a.muscle_hz == b.muscle_hz && a.alpha_ratio == b.alpha_ratio &&
           a.alpha_hz == b.alpha_hz && a.alpha_q == b.alpha_q;
}

bool gains_fit(const eeg_chain_gains& k, const eeg_setup& setup, int rate) {
    return k.rate == rate && k.band_low_hz == setup.band_low_hz &&
           k.band_high_hz == setup.band_high_hz && k.band_low_order == setup.band_low_order &&
           same_spectrum(k.spectrum, setup.spectrum);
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

}  // namespace

void eeg_start(eeg_source& e, const eeg_setup& setup, int rate, uint64_t seed) {
    e.setup = setup;
    e.rate = rate;
    const eeg_spectrum& sp = setup.spectrum;
    const biquad high = setup.band_low_order >= 2
                            ? biquad_highpass(setup.band_low_hz, std::numbers::sqrt2 / 2, rate)
                            : first_order_highpass(setup.band_low_hz, rate);
    const biquad low = biquad_lowpass(setup.band_high_hz, std::numbers::sqrt2 / 2, rate);
    for (int c = 0; c < eeg_max_channels; ++c) {
        eeg_channel& ch = e.channel[c];
        rng_seed(ch.noise, seed, 10 + c);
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
    e.offset = 0.0;
    // An electrode's offset settles back with a time constant of about a second.
    e.offset_keep = std::exp(-1.0 / rate);

    // The cortical background starts at a level drawn from its slow part's spread, held as a
    // steady state (output v for a constant input v: z1 = v - b0 v, z2 = b2 v - a2 v), and a
    // quarter second of background settles the rest, so the first sweep is like any other.
    const double slow = std::sqrt(k.slow);
    double g[eeg_max_channels][4];
    for (int c = 0; c < eeg_max_channels; ++c) {
        biquad& f = e.channel[c].cortex;
        const double v = slow * rng_gauss(e.channel[c].noise);
        f.z1 = v - f.b0 * v;
        f.z2 = f.b2 * v - f.a2 * v;
    }
    for (int i = 0; i < rate / 4; ++i) {
        draw(e, eeg_max_channels, g);
        for (int c = 0; c < eeg_max_channels; ++c) {
            eeg_channel& x = e.channel[c];
            biquad_step(x.band[1], biquad_step(x.band[0], background(e, x, g[c])));
        }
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
    double g[eeg_max_channels][4];

    for (int i = 0; i < n; ++i) {
        const int64_t frame = first_frame + i;
        if (frame % drift_block == 0 && s.drift_db > 0.0) {
            e.drift_state = e.drift_keep * e.drift_state + e.drift_step * rng_gauss(e.drift);
            gain = e.level * std::exp(e.drift_state);
        }
        // A muscle burst: its envelope, and the next one's time once it is over.
        double envelope = 0.0;
        if (frame >= e.artifact_start) {
            const int64_t into = frame - e.artifact_start;
            if (into < e.artifact_length)
                envelope = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(into) /
                                                length);
            else
                e.artifact_start =
                    frame + std::llround(next_gap(e.schedule, s.artifacts_per_minute, e.rate));
        }
        // A movement steps the electrode offset, which then settles back.
        if (frame >= e.movement_next) {
            e.offset += s.movement_uv * rng_gauss(e.schedule);
            e.movement_next =
                frame + 1 + std::llround(next_gap(e.schedule, s.movements_per_minute, e.rate));
        }
        e.offset *= e.offset_keep;
        const double common = e.offset + (pickup ? pickup[i] : 0.0);
        const double s1 = hs, q = s1 * s1;
        const double hum =
            hum_peak * s1 * (1.0 + h3 * (3.0 - 4.0 * q) + h5 * (5.0 - 20.0 * q + 16.0 * q * q));

        draw(e, channels, g);
        for (int c = 0; c < channels; ++c) {
            eeg_channel& ch = e.channel[c];
            double x = gain * background(e, ch, g[c]) + common;
            if (envelope > 0.0) x += envelope * e.artifact_scale * rng_gauss(ch.noise);
            const double y = biquad_step(ch.band[1], biquad_step(ch.band[0], x));
            uv[c][i] = static_cast<float>(y + hum);
        }
        const double nc = hc * rot_c - hs * rot_s;
        hs = hs * rot_c + hc * rot_s;
        hc = nc;
    }
}
