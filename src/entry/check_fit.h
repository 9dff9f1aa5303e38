// The probe check before a live test: the stimulus plays continuously, the probe microphone's
// block sums are drawn with their peak and rms levels and spectrum, and single keys set the
// level. Also the result lines shared with the calibration and the display of CAL files.
// UI thread only.
#pragma once

#include <cstdint>

#include "ui/plot.h"

inline constexpr int probe_saved_capacity = 16384;  // samples of the saved recording
inline constexpr int probe_line_bytes = 96;
inline constexpr int probe_result_line_count = 9;  // the last only for a simulated recording
inline constexpr int probe_simulated_line = 8;
inline constexpr int probe_level_dialog_x = 150;
inline constexpr int probe_level_dialog_y = 250;

// Statistics of the block's first 8 ms, volts at the analogue input.
struct probe_statistics {
    double maximum, minimum, mean, deviation;
};

// The check fit's and the calibration's record.
struct probe_check_state {
    int active;       // the check fit runs
    int recorded;     // a block has been read since the check fit began (Enter is taken)
    int calibrating;  // every measured pair counts; no live averages are drawn
    int cavity;       // check_fit's argument while it runs: a cavity calibration follows
    long long start_ms;
    long long last_redraw_ms;
    int32_t check_ms;  // from the start of the last check fit to the key that ended it
    int sweeps;        // sweeps per block in use
    int pairs_wanted;  // pairs the calibration measures per channel
    int pairs;         // pairs counted by the last measurement
    probe_statistics stats;
    float saved[probe_saved_capacity];  // the last check-fit block, or output 1's response
};
extern probe_check_state probe_check;

// Back to the start-up state (for tests).
void probe_reset();

// Runs the probe check until the operator continues (0) or leaves (3, 27 or 1025). N =
// "chk_size", "chk_swps" sweeps per block, and the attenuation "chk_atten" on entering (see
// check_fit_set_attenuation): what the check plays is what a test that follows plays. cavity: the
// check precedes a cavity calibration (the heading and the status field, "CAVITY check" instead
// of "ABR check", say so while it runs). Leaving, it clears its result lines and key hints and
// blanks the status field. A stimulus that cannot be loaded leaves at once with 27; in sweep
// playback there is nothing to check and the answer is
// 0 at once.
int check_fit(int cavity);
// One pass of the check fit's loop: periodic redraw, and when the bridge has finished a block,
// its read-out, the restart, the drawing and the result lines. 1 when a block was read.
int check_fit_step();
// The level of the key "n": the output falls silent.
inline constexpr float check_fit_silent_level = -90.0f;
// The one working attenuation: both outputs' working and generator attenuations atten, the test
// level "MAX_level" minus it (the stimulus is not reloaded).
void check_fit_set_attenuation(float atten);
// The level key's effect: test level min("MAX_level", L), every attenuation "MAX_level" minus
// it, and the stimulus reloaded; 0. An attenuation beyond the outputs' range (above 120 dB,
// where nothing is heard) changes nothing: a message box says so and the answer is 1. The
// silent level is the one exception (its attenuation is not clamped).
int check_fit_set_level(float level);

// The statistics of the first count sums of n sweeps each, in volts at the input.
probe_statistics probe_statistics_of(const float* sums, int count, int sweeps);
// Builds the patient lines, the heading (mode 0 a stored calibration, else the live check) and
// the stimulus, peak, rms and extreme lines from probe_check.stats, amplitudes in the unit;
// returns the number of lines. The stimulus line names the attenuation only for a stored
// calibration (out_atten[0]): the live one is on the stimulus panel. A ninth line,
// simulated_mark, follows for a recording through the simulated card (a stored one:
// abr.simulated; live: the device in use).
int probe_result_lines(int mode, plot_unit unit,
                       char lines[probe_result_line_count][probe_line_bytes]);
// Prints those lines, in pascals, in the status panel.
void show_probe_result(int mode);
// The patient lines, the first of them, as entered now.
inline constexpr int probe_patient_line_count = 3;
void show_patient_lines();
// Draws the first 8 ms of count sums of n sweeps each in the main plot, its scale in pascals,
// and the spectrum of all of them beside it, in the colour (axes 1: a new picture, 0: over the
// last one); fills probe_check.stats from the samples drawn and prints the result lines.
void probe_draw(const float* sums, int count, int sweeps, int colour, int axes = 1);
