// The averaging of a test: sets taken in pairs, artifact rejection, the noise weight of each pair
// and the four weighted sub-average sums, over the sets the bridge or a sweep file hands over.
// It writes its own record, the sums in the result record (A1, A2, B1, B2; averaging_begin binds
// the result's arrays when they are not bound yet) and, at a threshold key, the `limit` setting;
// the artifact bar that shows the level is drawn by artifact_bar.h. UI thread only.
#pragma once

#include <cstdint>

#include "base/settings.h"

inline constexpr int monitor_sweeps = 128;  // per-sweep single-point values the bridge keeps

// The analysis window [first, end) and the single point, sample indices within 0 .. size.
struct analysis_window {
    int first;
    int end;
    int single;
};

// The window of Time1 .. Time2 ms at the rate: each end rounded half away from zero and clamped
// to 0 .. size; the single point is (first + end) / 2. It may equal size (no sample there).
analysis_window window_of(double time1_ms, double time2_ms, int rate, int size);

// What average_set did with the current set.
enum set_outcome { SET_REJECTED = 0, SET_FIRST = 1, SET_PAIRED = 2 };

// The state of one test's averaging. The sub-average sums themselves are the result record's
// A1, A2, B1, B2 (datafiles/abr_file.h); everything else lives here.
struct averaging_state {
    // Working copies taken by averaging_begin.
    int channels;     // recorded channels: bit 0 A, bit 1 B (EP_channel)
    int reject_mode;  // reject_mode; playback of an old sweep file may set REJECT_NONE
    analysis_window window;

    // The current set, filled by the bridge or the sweep file before average_set.
    float* set;              // set sums: A at [0, size), B at [size, 2 size), counts
    int16_t peaks[4];        // maximum A, minimum A, maximum B, minimum B
    float set_sp[2];         // set sum at the single point, A and B
    float set_sp_square[2];  // sum over the sweeps of the squared per-sweep value there
    int16_t per_sweep[2][monitor_sweeps];  // the per-sweep values at the single point

    // The pair being formed and the sums.
    float* first;           // copy of the pair's first set, laid out as `set`
    float sp[2][2];         // [channel][0 first set, 1 second set]: single-point values
    float sp_square[2][2];  // the same for the single-point squares
    float W_A, W_B;         // total weight of each sub-average of A and of B
    float u, v;             // weight of the latest pair on A and on B
    int half;               // 1 while a first set waits for its partner
    int pairs;              // pairs added since the last clear

    // Rejection.
    float level;       // artifact level of the latest set, counts
    int limit_counts;  // the threshold, counts
};

extern averaging_state avg;

// Test start: takes the working copies (channels, reject mode), computes limit counts from
// `limit` (limit x 0.001 x AD_sensitivity, truncated), clears the level and calls
// averaging_clear. Returns 0.
int averaging_begin();
// The one clear of a test's start and of the restart key: sums, weights, first set, single-point
// values, half and the pair count. The threshold and the window stay.
void averaging_clear();
// The analysis window and single point of a live test, from Time1, Time2 and the working rate
// and size.
void averaging_set_window();

// Playback: the averaging follows the sweep file, after the working size and rate have: the
// file's channels, no rejection when no_rejection (a file of a version before 5), the window
// of averaging_set_window and the file's single point.
void averaging_follow_file(int channels, int no_rejection, int single_point);
// The rejection threshold in counts, not below 0 (the calibration's limit keys).
void averaging_set_limit_counts(int counts);

// Records the single-point value of each channel from the current set sums and its square from
// the per-sweep values (nullptr: none, square 0). A single point at `size` has no sample: 0.
void take_single_point(const int16_t* per_sweep_a, const int16_t* per_sweep_b);

// The whole per-set sequence in order: zero_phase, reject_set, then keeping the set as the
// pair's first or completing the pair with add_pair. paused: the test is paused (F10, or the
// playback ran out), so the set is rejected.
int average_set(int paused);

// The test filter gate on both channels of a set of 2 x `size` sums; the gate's result for A.
int zero_phase(float* set_sums);
// The artifact test of the current set by the reject mode; 1 reject, 0 accept. Updates the level
// and shows it. Also rejects while paused, a set holding a value that is not finite, and a set
// whose working size or sweep count the buffers cannot hold.
int reject_set(int paused);
// Completes the pair with the current set: stores its single-point values, weights the pair by
// `Wt_Av`, adds it into A1, A2, B1, B2 and the weights; half becomes 0. 0, or 1 (nothing done)
// when the working size or sweep count is out of range.
int add_pair();
// End of a test with e pairs: rescales the sums so that they read as plain sums of sweeps x e
// sweeps (weighted modes only) and sets W_A = W_B = sweeps x e.
void normalize_sums(int e);

// The pair weight by mode from D (window variance of the set difference) and P (single-point
// variance); a weight that is not a finite positive number becomes 1.
float pair_weight(int mode, double D, double P);
// D over the window [from, to) of the two sets; 1 for no points or a result not above 0.
double window_variance(const float* first, const float* second, int from, int to);
// P of m = 2 x sweeps per-sweep values with sum s and sum of squares q; 1 when degenerate.
double single_point_variance(double s, double q, int sweeps);

// The operator's threshold keys: "," lowers limit counts by 1638 (not below 0), "." raises it,
// "/" sets it to the latest level; then `limit` = limit counts x 1000 / AD_sensitivity and the
// display is refreshed. 1 when the code was one of them.
int threshold_key(int code);
inline constexpr int threshold_step = 1638;

// Where reject_set and threshold_key show the level and threshold; the default shows nothing
// (until the artifact bar is attached), and nullptr puts it back.
using level_display = void (*)();
void set_level_display(level_display routine);

// Clears the state and its buffers and detaches the display (for tests).
void averaging_reset();
