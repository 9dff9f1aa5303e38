// The quality of a running test's average: the five measures and the noise levels of each
// channel after every set pair, their history, the stop-rule events and the end code, and the
// template taken at the stop point. It writes its own record and, in the result record, the
// event bits and slots, the history block, the noise label and levels and the template status;
// take_template also stores the template's records in the work file. The lines and the history
// plot are drawn by acquisition/quality_display.h. UI thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "datafiles/result_verdict.h"
#include "datafiles/stop_table.h"
#include "datafiles/token_file.h"
#include "numeric/sequential_test.h"

inline constexpr int quality_measure_count = 5;
inline constexpr int mp_points_max = 32;  // slots of the multi-point noise estimate

// The measure names by index (QM_FSP .. QM_FMP of base/settings.h).
extern const char* const quality_names[quality_measure_count];

// Stop-rule event codes; bit k of the result's event bits is set once event k occurred.
enum quality_event {
    QE_OPERATOR_OK = 0,
    QE_MAX_PAIRS = 1,
    QE_AQM_A_FIRST = 2,
    QE_AQM_B_FIRST = 3,
    QE_AQM_A_SECOND = 4,
    QE_AQM_B_SECOND = 5,
    QE_OPERATOR_QUIT = 6,
    QE_PQM_A_FIRST = 7,
    QE_PQM_B_FIRST = 8,
    QE_PQM_A_SECOND = 9,
    QE_PQM_B_SECOND = 10,
    QE_RN_TARGET = 11,  // every recorded channel's residual noise at or below RN_target
};

// The four clipped values, in the order of the event slots.
enum clipped_index { CLIP_AQM_A = 0, CLIP_AQM_B = 1, CLIP_PQM_A = 2, CLIP_PQM_B = 3 };
// The four thresholds: first and second of AQM, then of PQM.
enum threshold_index { TH_AQM_FIRST = 0, TH_AQM_SECOND = 1, TH_PQM_FIRST = 2, TH_PQM_SECOND = 3 };

// Noise labels of the levels: 2 single-point and plus-minus levels, 3 after the multi-point one.
// 0 and 1 occur only in older result files.
inline constexpr int noise_label_db_volt = 0;
inline constexpr int noise_label_plus_minus = 2;
inline constexpr int noise_label_multi_point = 3;

// One channel's accumulators and results. The accumulators are kept in double: with a DC offset
// at the single point, Q x N - S x S cancels almost completely and float would leave noise.
struct quality_channel {
    float measures[quality_measure_count];  // Fsp, Scor, Repr, SNR, Fmp by index
    double S;                               // weighted sum of single-point values
    double Q;                               // weighted sum of squared per-sweep values there
    double mp_sum[mp_points_max];           // multi-point accumulators
    double mp_sq[mp_points_max];
    float Nsp, Nav;  // dB re 1 uV at the electrodes; Nav holds the "Nbb" level after Fmp
    float rn_nv;     // residual noise of the average, nV at the electrodes
    double var_sp;   // single-point variance per sweep, counts^2
    double var_avg;  // window variance of the average, counts^2 per sweep
    double var_dif;  // window variance of the plus-minus estimate
};

// The sequential test of one channel: at the end of each of its stages (an equal share of the
// test's maximum of set pairs) Hotelling's T^2 on the bin means of the stage's new sets gives a
// p-value, and the sum of -2 ln p is held against the stage's boundaries.
inline constexpr int sequential_bins = 25;        // bins of the feature vector
inline constexpr double sequential_bin_ms = 0.6;  // each bin's length, from the sweep's start
struct sequential_channel {
    int stage;           // stages done
    double sum;          // sum of -2 ln p over them
    double f, p;         // the latest stage's F and p-value (p 1 before the first stage)
    int decision;        // 1 response, -1 no response, 0 undecided
    int decision_pairs;  // set pairs at the decision
};

struct quality_state {
    quality_channel ch[2];  // A, B
    int noise_label;        // 0 until the first pair, then 2 or 3
    float clipped[4];       // clipped_index: 0 .. 99.9, only recorded channels are updated
    float thresholds[4];    // threshold_index
    int pairs;              // pair count of the latest measure_pair
    int recorded[2];        // channels A, B recorded, as the latest measure_pair saw them
    long long start_ms;     // clock at the start of the test (quality_begin), for the event slots
    sequential_channel seq[2];
    int stage_pairs;  // set pairs per stage of the sequential test; 0: the test cannot be made
    int bins;         // bins that fit in a sweep from bin_origin on (at most sequential_bins)
    int bin_origin;   // the first point of the first bin: the analysis window's start
    const stop_table* table;  // the look-corrected second thresholds of PQM; nullptr: VR2 fixed
    // The sequential test's boundaries for this test (as many stages of Stage_Pairs as fit).
    cgst_design design;
};

extern quality_state quality;

// What measure_pair reads of one channel after the pair has been added into the sums.
struct pair_channel {
    const float* s1;  // the two sub-average sums, size points
    const float* s2;
    double W;            // total weight of each sub-average
    double w;            // weight of the latest pair
    const float* first;  // the pair's two set sums, size points
    const float* second;
    double sp_first, sp_second;  // set sums at the single point
    double sq_first, sq_second;  // sums over the sweeps of the squared per-sweep values there
};
struct pair_input {
    pair_channel ch[2];
    int recorded[2];   // channel A, B recorded
    int window_first;  // analysis window [first, end)
    int window_end;
    int size;    // points per set
    int sweeps;  // sweeps per set
};

// Test start: clears every accumulator, measure, clipped value, the noise label, the result's
// event bits and slots, the template status and pair count and the whole history block; sets
// the thresholds from the settings and notes the start time.
void quality_begin(long long start_ms);
// The restart key: clears the accumulators, measures, clipped values and the template status;
// the event bits, their slots and the history stay.
void quality_restart();
// The four thresholds from the working AQM and PQM: repr1 x 100 and repr2 x 100 for "Repr",
// VR1 and VR2 for every other measure.
void quality_set_thresholds();
// From the next pair on, the second threshold of PQM at look c is the table's (nullptr: VR2).
// The table stays the caller's; quality_begin lets go of it.
void quality_use_table(const stop_table* table);
// 1 when the measure is one of the working AQM and PQM.
int measure_in_use(int measure);

// The measures after the c-th pair (c from 1), from the averaging state; records events 1 to 5,
// 7 to 10 and 11, whose slots note sets_collected (the driver's count of sets taken while not
// paused, accepted or not).
void measure_pair(int c, int sets_collected);
// The same from explicit input (the averaging state's values, or a test's fixture).
void measure_pair_of(const pair_input& in, int c, int sets_collected);

// Sets the event's bit and fills its slot (time since start_ms, 2 x pairs, sets collected, the
// four clipped values) unless the bit is already set; counts beyond 32767 saturate. Codes
// outside 0 .. 11 are ignored.
void record_event(int code, long long start_ms, int pairs, int sets_collected);
// 1 when the result's event bit of code is set.
int event_occurred(int code);

// The boundaries of a sequential test of `stages` stages with 1% false positives spent evenly:
// the published ones for 5 stages, else computed (lower boundaries from the published design's
// futility rule) and kept for the next call. A design with no stage when stages is out of range.
const cgst_design& sequential_design(int stages);
// The sequential test's stages and their set pairs for Stage_Pairs (0: the maximum cut into the
// published design's 5 stages) and a maximum of sets pairs: as many stages as fit, at most
// cgst_max_stages (fewer than 2: the test cannot be made).
struct sequential_layout {
    int stages, pairs;
};
sequential_layout sequential_layout_of(int stage_pairs, int sets);
// The design, stage size and bins of the sequential test for the working settings: stages of
// Stage_Pairs set pairs, as many as fit in the maximum (up to cgst_max_stages; Stage_Pairs 0:
// the maximum cut into the published design's 5 stages), each stage's sets more than the bins,
// the bins from
// the analysis window's first point (origin) on, clear of the stimulus artifact that the
// electrodes pick up in the first milliseconds.
void sequential_plan(int origin);

// 0 to continue, else the termination code: 1 quit, 2 max. pairs, 5 operator OK, 6 to 9 the
// PQM_Stop rules, 10 the residual-noise target, 11 and 12 the sequential test (PQM_Stop 5 on
// A, 6 on B) deciding "response" and "no response".
int end_code();
// The event whose occurrence gives a termination code (its slot holds the measures at the stop);
// -1 for 0 and codes no event gives.
int end_code_event(int code);
// The reason text of a termination code ("because operator quit", ...); "for unknown reason"
// for 0 and any code without a text.
const char* end_code_text(int code);
// "Terminated %s." with the code's text into out (always terminated).
void termination_text(int code, char* out, std::size_t out_size);
// The verdict of the test that ended with termination code `code`: a stop rule's code names the
// rule ("Fmp >= 3 on B") and the sweeps accepted at its event (sweeps per set each); any other
// code weighs the largest residual noise of the recorded channels against RN_absent.
result_verdict quality_verdict(int code, int sweeps_per_set);

// The stop-point copy of the sums, after every pass when Make_Template is off: once per test
// (until a restart), at the operator's acceptance (status 3), else event 9 (1), else event 10
// (2), the sums scaled as plain sums of c x sweeps sweeps (when weighted) are stored as records
// 7 to 10 of the work file (none when work is nullptr) and the template pair count becomes c.
// Returns the status taken, or 0.
int take_template(token_file* work, int c);

// A measure limited to 0 .. 99.9 (a NaN gives 0).
float clip_measure(double value);
// 20 log10(x), -800 below 1e-40; 10 log10(x), -400 below 1e-40.
double db20_floor(double x);
double db10_floor(double x);
// History entries per array: history records x size / 8, history records 3 with Make_Template
// on, 1 off.
int history_capacity();
// One history word of a measure (clipped value limited to -32 .. 32, x 100, truncated) and of a
// level (limited to -320 .. 320, x 10, truncated).
int16_t history_measure_word(double value);
int16_t history_level_word(double level);

// Clears the state (for tests).
void quality_reset();
