// The in-ear calibration (the chirp through each earphone in turn, measured at the probe
// microphone), the per-frequency checks that keep a dead or unplugged probe from turning into
// full output, the CAL files, the cavity calibration and the display of a CAL file.
// UI thread only.
#pragma once

#include <cstdint>

#include "datafiles/abr_file.h"
#include "stimulus/stimulus.h"

// A frequency bin counts only when the response's power is this many times the noise power
// around it (10 dB): the noise is the spectrum of the difference of the two sub-sums.
inline constexpr double cal_min_signal_to_noise = 10.0;
inline constexpr int cal_noise_half_width = 8;  // bins on each side in the noise estimate
// A calibration implying more than "MAX_level" plus this at full scale is questioned.
inline constexpr double cal_level_margin_db = 20.0;
inline constexpr int cal_tone_capacity = 64;

// The tone frequencies the calibration is checked at (the stimulus list's, filled by the list
// run before calibrate_in_ear). With none, the current stimulus's tones are taken.
struct cal_tone_list {
    int count;
    float freq[cal_tone_capacity];      // Hz
    int16_t output[cal_tone_capacity];  // 0 output 1, 1 output 2
};
extern cal_tone_list cal_tones;

// The calibration's working record.
struct calibration_state {
    cal_table pending[2];  // the last measurement; copied into cal_tables when accepted
    int invalid_bins[2];   // bins 1 .. n/2 - 1 refused per output by the last measurement
    char work_name[64];    // "out.cal" after an accepted calibration, "" otherwise
};
extern calibration_state calibration;

// Back to the start-up state (for tests).
void calibration_reset();

// Measures both outputs with the chirp at "cal_atten", checks the result and asks the operator
// to accept it. 1 accepted (tables replaced, "out.cal" written), 0 aborted or rejected (tables
// as they were, work name cleared).
int calibrate_in_ear();
// One output's chirp measurement into the pending table of channel c. 1, or 0 when aborted or
// no pair was measured.
int measure_channel(int c);
// Takes block pairs from input A until `wanted` pairs count; the blocks read, or their ones'
// complement when the operator aborted.
int measure_pairs(int wanted);
// The artifact-limit keys of the calibration; 1 when the code was one of them.
int limit_key(int code);
// The row of the control panel (the stimulus panel) under (x, y): 1, 2, ... or 0 outside.
int control_panel_row(int x, int y);

// H of channel c from the accumulators (sum in the first, the pair's second sub-sums in the
// second, before they are added), the chirp master and g = 10^(-cal_atten/20). Bins that fail
// the checks get H = 0, which the level rule refuses. Returns the refused bins among 1 .. n/2-1.
int compute_calibration(int c, int pairs, const float* first, const float* second);
// The level at full scale (dB SPL of a sine's rms) that H of a table implies at f, or NaN when
// the table has no valid value there.
double cal_full_scale_level(const cal_table& t, double f);

// Stores the accumulators (count 2, in-ear) or the saved check-fit recording (count 1) as a CAL
// file: written under a temporary name, forced to disk and renamed only when every write, the
// sync and the close succeeded ("out.cal" is replaced, any other file of the name is not). 0; 1
// after "Can't create calibration file." (nothing named; the temporary file is removed); 2,
// without a message and with nothing named, when another file has the name.
int write_cal_file(const char* name, int count);
// After the check fit in cavity mode: the first serial from 0 whose "CAL" and "BIN" names of
// letter A are both free, then write_cal_file(name, 1) and "File is saved in" with the name.
// 0, or 1 when nothing was written.
int cavity_calibration();
// The patient of a daily cavity calibration: last name "Calibration", first name "Daily", the
// date (year modulo 100, month 0 to 11) as "%02d-%s-%02d" in the birth-date field, and the first
// 11 characters of id as the ID (nullptr leaves the ID as it is).
void cavity_patient(patient_info& p, int year, int month, int day, const char* id);
// The Test menu's Cavity entry and the pass of the main loop in calibration mode: the patient of
// the calibration (the date today, the ID from the environment variable "ID"), then selects the
// device, runs the check fit and, when the operator continues, the cavity calibration.
void cavity_calibration_routine();
// Shows a CAL file: its records with their statistics, result lines and spectra. 0, or 1 when
// the file was refused (with a message box).
int show_cal_file(const char* name);
