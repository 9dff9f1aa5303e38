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
};

subject_physics default_subject_physics();

// The ear canal as the probe sees it: a smooth resonance, unity far from it.
struct canal_setup {
    double resonance_hz;
    double gain_db;
    double q;
};

struct probe_state {
    subject_physics physics;
    biquad canal[2];           // one per output: both earphones sound into the same canal
    subject_rng mic;           // microphone noise stream
    double mic_noise_pa;       // rms per sample
    double mic_sample_per_pa;  // input sample units per pascal
    double eeg_sample_per_uv;  // input sample units per electrode microvolt
};

void probe_start(probe_state& p, const subject_physics& physics, const canal_setup& canal,
                 double mic_noise_db_spl, int rate, uint64_t seed);

// Canal pressure in pascals caused by output channel c (0 or 1) over the segment; a channel the
// card does not have is silent. Carries the canal filter's state to the next segment.
void probe_pressure(probe_state& p, const sim_segment& segment, int c, double* pa);

// The microphone's input sample for a canal pressure, its noise included.
double probe_mic(probe_state& p, double pa);
