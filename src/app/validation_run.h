// Validation runs of the stop rules: whole ABR tests through the program's own chain (settings
// from its INI file, the test driver, the bridge, the audio library and the simulated card in
// fast pacing with the simulated subject behind it) on the headless screen, one outcome per
// test for each stop rule.
#pragma once

#include <cstdint>
#include <vector>

#include "datafiles/stop_table.h"

// The rules watched in every test: Fsp and Fmp on the EEG channel, each at the first (VR1) and
// second (VR2) threshold, and the sequential test (Hotelling's T^2 by stages, PQM_Stop 5 or 6),
// which decides "response" or "no response" at one of its stages, the last at the maximum.
enum validation_rule {
    RULE_FSP_FIRST = 0,
    RULE_FSP_SECOND = 1,
    RULE_FMP_FIRST = 2,
    RULE_FMP_SECOND = 3,
    RULE_SEQUENTIAL = 4,
    RULE_TABLE_FIRST = 5,  // 5 .. 9: the look-corrected tables given to the run
    validation_rule_count = 10,
};
inline constexpr int validation_tables = validation_rule_count - RULE_TABLE_FIRST;
// Lengths at which one fixed-length F-test is read: Fsp of the EEG channel at one look.
inline constexpr int validation_fixed_max = 24;

// 1 when the rule is measured in this run: the fixed rules and the sequential test always, a
// table rule when its table was given.
int validation_rule_active(int rule);
// The measure name of a rule ("Fsp", "Fmp", "T2") and whether it uses the second threshold.
const char* validation_rule_measure(int rule);
int validation_rule_second(int rule);

struct validation_outcome {
    int detected[validation_rule_count];    // the rule ended the test before the maximum (the
                                            // sequential test: decided "response")
    int stop_pairs[validation_rule_count];  // set pairs at that rule's stop (the maximum if none)
    float rn_nv[validation_rule_count];     // residual noise of the EEG channel there, nV
    int absent[validation_rule_count];      // the verdict with that rule: "No response"
    int max_pairs;                          // the test's maximum of set pairs
    int sweeps;                             // sweeps per set
    int sets_collected;                     // sets taken before the test ended
    double seconds;                         // the sets' duration in real time
    int end_code;                           // the driver's termination code
    float fixed_fsp[validation_fixed_max];  // Fsp (clipped) after each fixed length's set
                                            // pairs; 0 when the test ended before
};

// What the run is made with, fixed when it opens.
struct validation_setup {
    char ini_file[260];   // "" for the built-in settings
    int ini_found;        // the INI file was found and read
    float thresholds[2];  // VR1 and VR2 in force
    float rn_absent;      // RN_absent in force
    int table_count;      // tables given
    stop_table tables[validation_tables];
    int channel;      // the EEG channel the rules watch: 0 A, 1 B
    int fixed_count;  // fixed lengths given, set pairs in rising order
    int fixed_pairs[validation_fixed_max];
};
extern validation_setup validation;

// Reads the INI file (found as the program finds it; nullptr or "" keeps the built-in settings),
// opens the headless screen, installs the simulated card as the only audio device and selects
// it in fast pacing, and sets what every validation test shares: a click, no masker, the stop
// rules off (the rules are read from the events), Fsp as the alternate and Fmp as the primary
// measure. thresholds, when not nullptr, replace VR1 and VR2. 0, or 1 with the reason on
// standard error.
int validation_open(const char* ini_file, const float* thresholds);
// Lets go of the device and closes the screen.
void validation_close();

// The subject preset ("normal", "hearing_loss", "no_response", ...) and the click level in
// dB nHL for the following tests: the click's attenuation is chosen so that the subject hears
// that level. 0, or 1 (unknown preset, level out of the output's reach) with the reason on
// standard error.
int validation_prepare(const char* preset, double nhl);

// One test with the card seeded by seed: the test runs until every rule has fired or its
// maximum is reached. pqm_stop, when nonzero, is the PQM_Stop mode in force for this test (the
// check that a stop rule ends a test where its event says it would). 0, or 1 when the test could
// not run, the bridge failed or the test was given up because nearly every set was rejected.
int validation_test(uint64_t seed, validation_outcome& out, int pqm_stop = 0);

// What the next tests do with sweep files: RUN_REAL_TIME none; RUN_RECORD each test is recorded
// whole into the file named (no early end, so that a replay can judge any rule); RUN_PLAYBACK
// each test is played back from the file named, unpaced, in place of the subject. 0, or 1 when
// the name does not fit.
int validation_sweep_file(int mode, const char* file_name);

// With whole set, every following test runs to its maximum (no early end once every rule
// fired), so that its look values cover every look.
void validation_run_whole(int whole);
// The clipped values of Fsp (measure 0) or Fmp (1) on the EEG channel after each set pair of
// the last test, index 1 .. its pairs (0 and pairs not reached: 0); nullptr for other measures.
const std::vector<float>* validation_look_values(int measure);

// Adds a look-corrected table as the next table rule (Fsp or Fmp of the EEG channel, judged on
// the look values: the first look before the maximum that reaches its threshold; a fixed-length
// table's one look, which may be the maximum). 0, or 1 when five are given already or its
// measure is neither.
int validation_use_table(const stop_table& table);

// The set pairs at which the fixed-length F-test is read, in rising order; every following test
// runs at least to the last of them. 0, or 1 when there are more than validation_fixed_max or
// they do not rise from 1.
int validation_fixed_lengths(const std::vector<int>& pairs);

// The seed of test `index` of the row of the preset prepared last at its level, for a run
// seeded with `seed`: every test of a run has its own stream, and a row's tests do not change
// when other rows are added or left out.
uint64_t validation_seed(uint64_t seed, int index);
