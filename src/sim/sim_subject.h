// The simulated subject: a virtual patient with a probe in the ear, wired behind the simulated
// sound card as its world "subject", the card's default. Its options are set from the main
// thread before a run starts (key setter); the world copies them when the run starts and
// refines them with the simulator's INI section and the environment.
#pragma once

#include <cstdint>
#include <cstdio>

#include "platform/sim_world.h"
#include "sim/sim_subject_acoustics.h"
#include "sim/sim_subject_response.h"

enum subject_preset {
    PRESET_NORMAL = 0,        // threshold about 5 dB nHL
    PRESET_HEARING_LOSS = 1,  // threshold about 50 dB nHL
    PRESET_NO_RESPONSE = 2,   // no response at any level
    PRESET_NOISY = 3,         // normal hearing, three times the EEG noise, frequent artifacts
    PRESET_POPULATION = 4,    // a normal-hearing adult drawn from the population by subject_seed
};

enum subject_montage {
    MONTAGE_MIC_EEG = 0,  // probe microphone on input A, ipsilateral EEG on input B
    MONTAGE_EEG_EEG = 1,  // ipsilateral EEG on input A, contralateral EEG on input B
};

struct subject_options {
    int preset;            // subject_preset last applied
    int montage;           // subject_montage
    bool responds;         // false: no response at any level
    double threshold_nhl;  // response threshold, dB nHL
    double eeg_uv;         // background EEG, rms per sweep at the electrodes, µV
    double band_low_hz;    // the amplifier's band
    double band_high_hz;
    double band_low_order;  // 1 or 2: the high-pass slope, 6 or 12 dB per octave
    double correlation;     // of the background between the two derivations
    double run_spread_db;   // spread (rms) of the noise level from run to run, dB
    double drift_db;        // rms of the slow drift of the noise level within a run, dB
    double drift_s;         // the drift's time constant
    double hum_uv;          // mains hum, rms at the electrodes, µV (fundamental)
    double hum_harmonics;   // third harmonic against the fundamental; the fifth is its square
    double mains_hz;
    double artifacts_per_minute;  // muscle bursts
    double artifact_uv;           // rms at the peak of a burst, µV
    double artifact_ms;           // burst length
    double movements_per_minute;  // electrode movements
    double movement_uv;           // rms of a movement's step in the electrode offset, µV
    double stimulus_pickup;       // µV at the electrodes per volt at earphone 1
    double pam_uv;                // post-auricular muscle response at high levels (0: none)
    double loss_slope;            // dB per octave the threshold rises above 1 kHz
    double subject_seed;          // which subject the population preset draws
    double mic_noise_db;          // probe microphone noise floor, dB SPL
    canal_setup canal;            // ear-canal resonance
    subject_physics physics;      // the physical truth (the program's default sensitivities)
    friend bool operator==(const subject_options&, const subject_options&) = default;
};

// The options the next run starts with. Main thread only, and not while the card runs.
extern subject_options sim_subject_options;

// The built-in options: the normal preset, microphone and EEG montage.
subject_options sim_subject_default_options();

// Back to the built-in options (tests).
void sim_subject_reset_options();

// Sets one option by its key ("preset", "montage", "threshold", "eeg_noise", ...; the table is
// in docs/simulated-subject.md). "preset" first resets the fields a preset governs, so keys
// after it refine it. 0 when applied, 1 for an unknown key, 2 for a value refused (out of
// range or not a number); a refused value changes nothing.
int sim_subject_set(subject_options& options, const char* key, const char* value);

// Applies the "key = value" lines of the file's [subject] section (case-insensitive); other
// sections, unknown keys and refused values are skipped. Returns the number of lines refused.
int sim_subject_read_ini(subject_options& options, std::FILE* file);

// The same from a named regular file; 0 as well when the file cannot be opened or is refused
// (not a regular file, too large: said on standard error), and nothing changes.
int sim_subject_read_ini_file(subject_options& options, const char* path);

// Applies the environment: EVOKA_SUBJECT names a preset, EVOKA_SUBJECT_<KEY> sets <key>.
void sim_subject_apply_environment(subject_options& options);

// The world: at start it takes sim_subject_options, then the [subject] section of the
// simulator's INI file (the card's, when it read one), then the environment.
extern const sim_world sim_subject_world;

// The subject a run is made with: for the population preset, the person options.subject_seed
// draws (noise level, artifact rate and drift in `drawn`; threshold, latencies and wave heights in
// `hearing`); for the other presets, the options as they are.
void sim_subject_individual(const subject_options& options, subject_options& drawn,
                            subject_hearing& hearing);

// A subject that does not read the global options or the environment, for tests and
// benchmarks: its state lives in the caller's storage.
struct subject_state;
subject_state* sim_subject_create();
void sim_subject_destroy(subject_state* s);
// Continuing (a later run of the same test) with the options and rate of the last start, the
// subject goes on from where it stopped: its EEG needs no settling (sim_subject_eeg.h) and the
// response drawn for the last stimulus is kept. Otherwise it starts afresh.
void sim_subject_start(subject_state* s, const subject_options& options, int rate, uint64_t seed,
                       bool continuing = false);
void sim_subject_process(subject_state* s, const sim_segment& segment);
