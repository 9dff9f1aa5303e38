// The simulated subject's ear and probe: output samples to earphone pressure, the ear canal's
// resonance, the probe microphone with its noise floor, and the EEG amplifier's scaling.
// Touched only by the world that owns it.
#pragma once

#include <cstdint>

#include "platform/sim_world.h"
#include "sim/sim_subject_eeg.h"

// The physical chain, in the program's own units; its defaults equal the program's default
// sensitivities, so a program left at its defaults reads every level true.
struct subject_physics {
    double da_counts_per_volt[2];  // outputs 1 and 2, counts per volt
    double ls_volts_per_pa[2];     // earphones 1 and 2, volts per pascal
    double mp_volts_per_pa;        // probe microphone
    double ad_counts_per_volt;     // inputs
    double amplifier_gain;         // electrode volts to input volts
    double nhl_reference;          // dB peak SPL of 0 dB nHL
    friend bool operator==(const subject_physics&, const subject_physics&) = default;
};

subject_physics default_subject_physics();

// The ear canal as the probe sees it: a smooth resonance, unity far from it.
struct canal_setup {
    double resonance_hz;
    double gain_db;
    double q;
    friend bool operator==(const canal_setup&, const canal_setup&) = default;
};

struct probe_state {
    subject_physics physics;
    biquad canal[2];           // one per output: both earphones sound into the same canal
    gauss_stream mic;          // microphone noise stream
    double mic_noise_pa;       // rms per sample
    double mic_sample_per_pa;  // input sample units per pascal
    double eeg_sample_per_uv;  // input sample units per electrode microvolt
};

void probe_start(probe_state& p, const subject_physics& physics, const canal_setup& canal,
                 double mic_noise_db_spl, int rate, uint64_t seed);

// Canal pressure in pascals caused by output channel c (0 or 1) over the segment; a channel the
// card does not have is silent. Carries the canal filter's state to the next segment; ringing
// that has faded below 2e-16 Pa while the output is silent ends there (exact zeros after it).
void probe_pressure(probe_state& p, const sim_segment& segment, int c, double* pa);

// The microphone's input samples for the canal pressures pa1[i] + pa2[i] of n frames, its noise
// included (out may be pa1 or pa2).
void probe_mic(probe_state& p, const double* pa1, const double* pa2, double* out, int n);
