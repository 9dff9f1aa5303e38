// The simulated subject's EEG: seeded random streams, the amplifier's band filter, a background
// with the spectrum of scalp recordings, its slow changes, muscle and movement artifacts and mains
// hum, all continuous from one segment to the next. Touched only by the world that owns it (the
// simulated card's completing thread).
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

// A stream of Gaussian draws (mean 0, variance 1) for the per-frame noise, made a block at a
// time: four xoshiro256** generators side by side, each word giving two draws from its 32-bit
// halves through a ziggurat of 256 layers (24-bit values); the few draws that fall outside its
// rectangles are finished from the stream's own scalar generator. Taken one by one it gives the
// same values however the draws are cut into segments.
inline constexpr int gauss_lanes = 4;
inline constexpr int gauss_block = 256;  // draws per refill: 32 steps of the four generators

struct gauss_stream {
    uint64_t s[4][gauss_lanes];  // word k of lane l's state in s[k][l]
    subject_rng rest;            // the draws outside the rectangles
    int used;                    // draws of the block already taken
    double block[gauss_block];
};

void gauss_seed(gauss_stream& g, uint64_t seed, uint64_t stream);
// A new block; vector_kernel false keeps to the plain code (tests compare the two: the draws
// are the same).
void gauss_refill(gauss_stream& g, bool vector_kernel = true);

inline double gauss_next(gauss_stream& g) {
    if (g.used == gauss_block) gauss_refill(g);
    return g.block[g.used++];
}

// The next draws, at most n and at least one, as they follow one another in the block; n becomes
// how many they are.
inline const double* gauss_take(gauss_stream& g, int& n) {
    if (g.used == gauss_block) gauss_refill(g);
    if (n > gauss_block - g.used) n = gauss_block - g.used;
    const double* draws = g.block + g.used;
    g.used += n;
    return draws;
}

// A second-order section, transposed direct form II, with its state. A first-order section is
// one with b2 = a2 = 0.
struct biquad {
    double b0, b1, b2, a1, a2;  // normalised coefficients (a0 = 1)
    double z1, z2;              // state carried between calls
};

biquad biquad_lowpass(double hz, double q, int rate);
biquad biquad_highpass(double hz, double q, int rate);
biquad biquad_peaking(double hz, double q, double gain_db, int rate);  // unity far from hz
biquad biquad_bandpass(double hz, double q, int rate);                 // unity at hz
biquad first_order_lowpass(double hz, int rate);
biquad first_order_highpass(double hz, int rate);

// The terms that wait for y come last, so that one sample's output follows the last one's after
// a multiplication and two additions.
inline double biquad_step(biquad& f, double x) {
    const double y = f.b0 * x + f.z1;
    f.z1 = (f.b1 * x + f.z2) - f.a1 * y;
    f.z2 = f.b2 * x - f.a2 * y;
    return y;
}

// Magnitude of a section's response at a frequency (state ignored).
double biquad_gain(const biquad& f, double hz, int rate);

// Variance of unit white noise after the chain of sections (one after the other).
double chain_power_gain(const biquad* chain, int sections, int rate);

inline constexpr int eeg_max_channels = 2;

// How the background's power after the amplifier band is shared out, and the shapes of its
// parts (the figures and their sources are in docs/simulated-subject.md).
struct eeg_spectrum {
    double cortex_share;  // 1/f-like cortical EEG (power falling as 1/f^2, then 1/f^4)
    double
        muscle_share;  // tonic muscle activity; the rest is the amplifier's and electrodes' floor
    double cortex_low_hz;   // below it the cortical power stops rising
    double cortex_knee_hz;  // above it the cortical power falls as 1/f^4
    double muscle_hz;       // the muscle activity's upper corner
    double alpha_ratio;     // alpha peak at alpha_hz, times the cortical background there
    double alpha_hz;
    double alpha_q;
    friend bool operator==(const eeg_spectrum&, const eeg_spectrum&) = default;
};

eeg_spectrum default_eeg_spectrum();

// What the EEG generator is asked to make, in microvolts at the electrodes.
struct eeg_setup {
    double noise_uv;      // background rms after the amplifier band, at the run's median level
    double band_low_hz;   // amplifier high-pass edge
    double band_high_hz;  // amplifier low-pass edge (second order)
    int band_low_order;   // 1 or 2: the high-pass falls by 6 or 12 dB per octave
    eeg_spectrum spectrum;
    double correlation;    // of the background between the two derivations (shared vertex)
    double level_db;       // the run's level against noise_uv
    double drift_db;       // rms of the slow drift of the level within the run
    double drift_s;        // the drift's time constant
    double hum_uv;         // mains hum rms, fundamental
    double hum_harmonics;  // third harmonic against the fundamental (the fifth is its square)
    double mains_hz;
    double artifacts_per_minute;  // mean rate of muscle bursts (Poisson)
    double artifact_uv;           // rms at the peak of a burst's envelope
    double artifact_ms;           // burst length
    double movements_per_minute;  // mean rate of electrode movements (Poisson)
    double movement_uv;           // rms of the step a movement makes in the electrode offset
    friend bool operator==(const eeg_setup&, const eeg_setup&) = default;
};

struct eeg_channel {
    gauss_stream noise;  // the channel's own draws for its background, four per frame
    subject_rng burst;   // and for its muscle bursts and its starting level
    biquad cortex;       // the cortical background's shape
    biquad alpha;
    biquad muscle;
    biquad band[2];  // the amplifier: high-pass, low-pass
};

// The white-noise gains of the background's shaping chains: they depend only on the band, the
// spectrum and the rate, so a restart with the same ones reuses them (rate 0: none yet).
struct eeg_chain_gains {
    int rate;
    double band_low_hz, band_high_hz;
    int band_low_order;
    eeg_spectrum spectrum;
    double cortex, alpha, muscle, band, slow;  // chain_power_gain of each chain
};

struct eeg_source {
    eeg_setup setup;
    int rate;
    eeg_channel channel[eeg_max_channels];
    subject_rng schedule;  // burst and movement times, movement sizes
    subject_rng drift;     // the level's drift
    double cortex_scale, alpha_scale, muscle_scale, floor_scale;  // white rms per part
    double artifact_scale;          // white rms of a burst at full envelope
    double own_share;               // sqrt(1 - correlation^2): the other derivations' own part
    double level;                   // the run's level, times noise_uv
    double drift_state;             // log of the drift's gain
    double drift_keep, drift_step;  // its update per drift block
    double hum_phase;               // radians at frame 0
    int64_t artifact_start;         // frame where the current or next burst starts
    int64_t artifact_length;        // frames
    int64_t movement_next;          // frame of the next movement
    double offset;                  // electrode offset left by movements, µV
    double offset_keep;             // its decay per frame
    eeg_chain_gains gains;          // kept from one start to the next
};

// Frames between two updates of the drift.
inline constexpr int drift_block = 256;

// Resets the generator for a run at this rate from the seed. Continuing (a later run of the same
// test) with the setup of the last start apart from its level at the same rate, the sections
// keep their states and the electrode offset goes on, so the background needs no settling;
// the seed still decides the run's draws, drift, hum phase and event times as at any start.
void eeg_start(eeg_source& e, const eeg_setup& setup, int rate, uint64_t seed,
               bool continuing = false);

// Fills uv[c][0..n) for channels c < channels with the EEG of frames first_frame ... + n - 1;
// pickup, when given, is what the electrodes pick up from the stimulus (µV per frame, the same on
// every channel), passed through the amplifier with the rest. Segments must follow one another
// (the filter states and the schedules carry over).
void eeg_generate(eeg_source& e, int channels, float* const* uv, int n, int64_t first_frame,
                  const float* pickup = nullptr);
