// The simulated subject's EEG: seeded random streams, the amplifier's band filter, background
// noise, mains hum and muscle artifacts, all continuous from one segment to the next.
// Touched only by the world that owns it (the simulated card's completing thread).
#pragma once

#include <cstdint>

// One reproducible stream of random numbers (xoshiro256**): a stream drawn sample by sample
// gives the same values however the samples are cut into segments.
struct subject_rng {
    uint64_t s[4];
};

void rng_seed(subject_rng& r, uint64_t seed, uint64_t stream);
double rng_uniform(subject_rng& r);  // in (0, 1)
double rng_gauss(subject_rng& r);    // mean 0, variance 1

// A second-order section, transposed direct form II, with its state.
struct biquad {
    double b0, b1, b2, a1, a2;  // normalised coefficients (a0 = 1)
    double z1, z2;              // state carried between calls
};

biquad biquad_lowpass(double hz, double q, int rate);
biquad biquad_highpass(double hz, double q, int rate);
biquad biquad_peaking(double hz, double q, double gain_db, int rate);  // unity far from hz

inline double biquad_step(biquad& f, double x) {
    const double y = f.b0 * x + f.z1;
    f.z1 = f.b1 * x - f.a1 * y + f.z2;
    f.z2 = f.b2 * x - f.a2 * y;
    return y;
}

// Magnitude of a section's response at a frequency (state ignored).
double biquad_gain(const biquad& f, double hz, int rate);

inline constexpr int eeg_max_channels = 2;

// What the EEG generator is asked to make, in microvolts at the electrodes.
struct eeg_setup {
    double noise_uv;      // background rms after the amplifier band
    double band_low_hz;   // amplifier high-pass edge
    double band_high_hz;  // amplifier low-pass edge
    double hum_uv;        // mains hum rms
    double mains_hz;
    double artifacts_per_minute;  // mean rate of muscle bursts (Poisson)
    double artifact_uv;           // rms at the peak of a burst's envelope
    double artifact_ms;           // burst length
};

struct eeg_source {
    eeg_setup setup;
    int rate;
    subject_rng noise[eeg_max_channels];  // one stream per channel
    subject_rng schedule;                 // burst times
    biquad band[eeg_max_channels][2];     // high-pass, low-pass per channel
    double white_scale;                   // white rms giving noise_uv after the band
    double artifact_scale;                // same for a burst at full envelope
    double hum_phase;                     // radians at frame 0
    int64_t artifact_start;               // frame where the current or next burst starts
    int64_t artifact_length;              // frames
};

// Resets the generator for a run at this rate from the seed.
void eeg_start(eeg_source& e, const eeg_setup& setup, int rate, uint64_t seed);

// Fills uv[c][0..n) for channels c < channels with the EEG of frames first_frame ... + n - 1.
// Segments must follow one another (the filter state and the schedule carry over).
void eeg_generate(eeg_source& e, int channels, float* const* uv, int n, int64_t first_frame);
