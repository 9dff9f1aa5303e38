// The simulated subject's EEG generator: band-limited Gaussian noise, hum and muscle bursts.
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

// Energy of the impulse response of the band: the white-noise power gain.
double band_power_gain(biquad high, biquad low, int rate) {
    double sum = 0.0;
    for (int i = 0; i < rate; ++i) {
        const double y = biquad_step(low, biquad_step(high, i == 0 ? 1.0 : 0.0));
        sum += y * y;
    }
    return sum;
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

double biquad_gain(const biquad& f, double hz, int rate) {
    const double w = 2.0 * std::numbers::pi * hz / rate;
    const double c1 = std::cos(w), s1 = std::sin(w), c2 = std::cos(2 * w), s2 = std::sin(2 * w);
    const double nr = f.b0 + f.b1 * c1 + f.b2 * c2, ni = -(f.b1 * s1 + f.b2 * s2);
    const double dr = 1.0 + f.a1 * c1 + f.a2 * c2, di = -(f.a1 * s1 + f.a2 * s2);
    return std::sqrt((nr * nr + ni * ni) / (dr * dr + di * di));
}

void eeg_start(eeg_source& e, const eeg_setup& setup, int rate, uint64_t seed) {
    e.setup = setup;
    e.rate = rate;
    for (int c = 0; c < eeg_max_channels; ++c) {
        rng_seed(e.noise[c], seed, 10 + c);
        e.band[c][0] = biquad_highpass(setup.band_low_hz, std::numbers::sqrt2 / 2, rate);
        e.band[c][1] = biquad_lowpass(setup.band_high_hz, std::numbers::sqrt2 / 2, rate);
    }
    rng_seed(e.schedule, seed, 20);
    const double gain = std::sqrt(band_power_gain(e.band[0][0], e.band[0][1], rate));
    e.white_scale = setup.noise_uv / gain;
    e.artifact_scale = setup.artifact_uv / gain;
    e.hum_phase = 2.0 * std::numbers::pi * rng_uniform(e.schedule);
    e.artifact_length = std::llround(std::fmax(setup.artifact_ms, 0.0) * 0.001 * rate);
    e.artifact_start = INT64_MAX;
    if (setup.artifacts_per_minute > 0.0 && e.artifact_length > 0)
        e.artifact_start = std::llround(-std::log(rng_uniform(e.schedule)) * 60.0 * rate /
                                        setup.artifacts_per_minute);
}

void eeg_generate(eeg_source& e, int channels, float* const* uv, int n, int64_t first_frame) {
    const eeg_setup& s = e.setup;
    // The hum's phase comes from the frame index itself, so it stays continuous whatever the
    // segments; within a segment it turns by a fixed rotation.
    const double cycles = std::fmod(static_cast<double>(first_frame) * s.mains_hz / e.rate, 1.0);
    const double start = e.hum_phase + 2.0 * std::numbers::pi * cycles;
    const double step = 2.0 * std::numbers::pi * s.mains_hz / e.rate;
    const double hum_peak = s.hum_uv * std::numbers::sqrt2;
    const double rot_c = std::cos(step), rot_s = std::sin(step);
    const double length = static_cast<double>(e.artifact_length);

    // One channel at a time, its state in locals; every channel replays the same burst
    // schedule from the same starting point, and the last one keeps where it got to.
    for (int c = 0; c < channels && c < eeg_max_channels; ++c) {
        biquad high = e.band[c][0], low = e.band[c][1];
        subject_rng noise = e.noise[c], schedule = e.schedule;
        int64_t burst = e.artifact_start;
        double hc = std::cos(start), hs = std::sin(start);
        float* out = uv[c];
        for (int i = 0; i < n; ++i) {
            const int64_t frame = first_frame + i;
            double x = e.white_scale * rng_gauss(noise);
            if (frame >= burst) {
                const int64_t into = frame - burst;
                if (into < e.artifact_length) {
                    const double envelope =
                        0.5 -
                        0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(into) / length);
                    x += envelope * e.artifact_scale * rng_gauss(noise);
                } else {
                    burst = frame + std::llround(-std::log(rng_uniform(schedule)) * 60.0 * e.rate /
                                                 s.artifacts_per_minute);
                }
            }
            const double y = biquad_step(low, biquad_step(high, x));
            out[i] = static_cast<float>(y + hum_peak * hs);
            const double nc = hc * rot_c - hs * rot_s;
            hs = hs * rot_c + hc * rot_s;
            hc = nc;
        }
        e.band[c][0] = high;
        e.band[c][1] = low;
        e.noise[c] = noise;
        if (c == std::min(channels, eeg_max_channels) - 1) {
            e.schedule = schedule;
            e.artifact_start = burst;
        }
    }
}
