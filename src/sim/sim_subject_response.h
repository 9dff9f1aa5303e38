// The simulated subject's neural response: what was played on output 1 in a segment (its kind
// and peak level), and the brainstem waves I, III and V it evokes, with the masker's effect.
// Pure functions of their arguments.
#pragma once

#include "platform/sim_world.h"

enum stimulus_kind {
    STIMULUS_SILENCE = 0,
    STIMULUS_CLICK = 1,
    STIMULUS_TONE_BURST = 2,
    STIMULUS_CHIRP = 3,
    STIMULUS_CONTINUOUS = 4,  // a tone filling the segment: no onset, no transient response
    STIMULUS_OTHER = 5,       // anything else: answered like a click of its level
};

struct stimulus_analysis {
    int kind;           // stimulus_kind
    int onset;          // first sounding frame of output 1 in the segment
    double level;       // dB peak SPL in the canal, as the check fit measures it ("dB peSPL")
    double frequency;   // Hz, for tone bursts (0 otherwise)
    double masker_spl;  // rms dB SPL of output 2 in the canal; no_masker when silent
};

inline constexpr double no_masker = -400.0;

// Looks at output 1's samples for the shape and at the canal pressures (pa1 from output 1, pa2
// from output 2, one value per frame) for the levels.
stimulus_analysis analyse_stimulus(const sim_segment& segment, const double* pa1,
                                   const double* pa2);

struct subject_hearing {
    bool responds;                  // false: no response at any level
    double threshold_nhl;           // response threshold at and below 1 kHz, dB nHL
    double nhl_reference;           // dB peak SPL of 0 dB nHL
    double loss_slope = 0.0;        // dB per octave the threshold rises above 1 kHz
    double latency_shift_ms = 0.0;  // this subject's waves against the norm
    double size = 1.0;              // this subject's wave heights against the norm
    double pam_uv = 0.0;            // post-auricular muscle response at high levels (0: none)
};

// The threshold at a frequency (a click's is that of its main region, 3 kHz).
double threshold_at(const subject_hearing& hearing, double hz);

inline constexpr double normal_threshold_nhl = 5.0;

// One Gaussian component of the response: its time after stimulus onset, its height at the
// electrodes (positive at the vertex) and its spread.
struct wave_component {
    double latency_ms;
    double amplitude_uv;
    double width_ms;
};

enum { WAVE_I = 0, WAVE_III = 1, WAVE_V = 2 };

struct abr_waves {
    wave_component peak[3];    // waves I, III, V
    wave_component trough[3];  // the negativity after each
    wave_component pam[2];     // the post-auricular muscle response's two phases
};

// The response of an ipsilateral (vertex to test-ear mastoid) or contralateral derivation.
abr_waves model_waves(const stimulus_analysis& stimulus, const subject_hearing& hearing,
                      bool contralateral);

// The response in microvolts at t_ms after stimulus onset.
double waves_value(const abr_waves& waves, double t_ms);

// How long after onset a response is drawn, ms.
inline constexpr double response_span_ms = 20.0;
