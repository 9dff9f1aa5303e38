// The option dialogs: their rows bound to the settings, the rows' own rules (the clamps and
// snaps of the rows, and the limits that keep a test runnable), and the openers.
#include "ui/menus/options_menu.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "acquisition/averaging.h"
#include "acquisition/run_result.h"
#include "base/text_field.h"
#include "datafiles/abr_file.h"
#include "entry/amplifier.h"
#include "entry/check_fit.h"
#include "entry/tone_mode.h"
#include "stimulus/stimulus.h"
#include "ui/display_layout.h"
#include "ui/event_codes.h"

namespace {

// References, not copies: the rules below see the other fields as they stand at the moment of the
// edit, including values just entered in neighbouring rows.
constexpr auto& s = settings;
constexpr auto& patient = abr.patient;

// [SECTION] Limits

std::string number(double v, int decimals = 1) {
    char out[48];
    std::snprintf(out, sizeof out, "%.*f", decimals, v);
    return out;
}

// One sweep of size points at rate, ms.
double sweep_ms(int size, int rate) {
    // 512 points at 25600 Hz last 20 ms. The factor 1000.0 comes first so that the division is not
    // done in integers, and a rate of 0 or less gives 0 instead of dividing by it.
    return rate > 0 ? 1000.0 * size / rate : 0.0;
}

// The analysis window Time1 .. Time2 must lie in a sweep of size points at rate and hold at
// least one point, or the quality measures have nothing to look at.
bool window_fits(double time1, double time2, int size, int rate, std::string& why) {
    // Equal times are refused as well, since they enclose nothing.
    if (time2 <= time1) {
        why = "the window end must be after its start (" + number(time1) + " to " + number(time2) +
              " ms)";
        return false;
    }
    // window_of takes rate before size, the reverse of this function's parameters; both are
    // integers, so a swap would compile. In its result end lies one past the last point, so first
    // equal to end means an empty window.
    const analysis_window w = window_of(time1, time2, rate, size);
    if (w.first >= w.end) {
        why = "the window " + number(time1) + " to " + number(time2) +
              " ms holds no point of the sweep of " + number(sweep_ms(size, rate)) + " ms (" +
              std::to_string(size) + " points at " + std::to_string(rate) + " Hz)";
        return false;
    }
    return true;
}

// Time rows: both times are kept within 0 .. 999 ms.
double clamp_time(double v) {
    return std::clamp(v, 0.0, 999.0);
}

// The new start is tested against the stored end, so the order of entry counts. To move a window
// of 1 to 10 ms to 12 to 20 ms, the end must be entered first: a start of 12 is refused while the
// end is still 10.
bool window_start_rule(double& v, std::string& why) {
    v = clamp_time(v);
    return window_fits(v, s.Time2, s.size, s.rate, why);
}

// The counterpart of window_start_rule, tested against the stored start. Because v is changed in
// place, the clamped time is both the one judged and the one stored: 1200 becomes 999.
bool window_end_rule(double& v, std::string& why) {
    v = clamp_time(v);
    return window_fits(s.Time1, v, s.size, s.rate, why);
}

bool sweeps_rule(double& v, std::string&) {
    // A count below 1 is raised instead of refused; an upper limit, if there is one, is left to
    // the key table.
    v = std::max(v, 1.0);
    return true;
}

bool size_rule(double& v, std::string& why) {
    if (v < 1 || v > max_test_points) return true;  // the key table names the range
    // Fewer points shorten the sweep and can leave the window behind its end. At 25600 Hz, going
    // from 512 to 256 points cuts 20 ms to 10 ms, so a window from 12 to 18 ms makes the change
    // fail.
    return window_fits(s.Time1, s.Time2, static_cast<int>(v), s.rate, why);
}

bool rate_rule(double& v, std::string& why) {
    // The typed rate is raised to at least 100 and then replaced by the one stim_rate_in_use
    // returns. This comes before the window test, so the window is judged at the rate that will be
    // stored, not at the one typed.
    v = stim_rate_in_use(static_cast<int>(std::max(v, 100.0)));
    return window_fits(s.Time1, s.Time2, s.size, static_cast<int>(v), why);
}

bool threshold_rule(double& v, std::string&) {
    // The voltage of the largest 16-bit count, 32767, in mV: the sensitivity is in counts per
    // volt, and the factor 1000 is already in the constant. At 3276.7 counts per volt the
    // threshold can be at most 10000 mV.
    const double full_scale_mv = 32767000.0 / s.AD_sensitivity;
    v = std::clamp(v, 0.001, full_scale_mv);
    return true;
}

// A tone's frequency on the analysis grid, between the first bin and below half the rate.
bool tone_frequency_rule(double& v, std::string& why) {
    // Snapping comes before the limits are tested, so it is the frequency to be stored that must
    // fit.
    const float f = stim_snap_frequency(static_cast<float>(v), s.size, s.rate);
    // The spacing of the grid: 25600 Hz over 512 points gives 50 Hz. The message then offers 50.00
    // to 12750.00 Hz, its top being one step under half the rate.
    const double step = s.size > 0 ? static_cast<double>(s.rate) / s.size : 0;
    // Written as negated comparisons so that a NaN is refused too.
    if (!(f > 0) || !(f < s.rate / 2.0)) {
        why = "a tone from " + number(step, 2) + " to " + number(s.rate / 2.0 - step, 2) +
              " Hz fits a sweep of " + std::to_string(s.size) + " points at " +
              std::to_string(s.rate) + " Hz";
        return false;
    }
    v = f;
    return true;
}

// A level set by attenuating from Max Cav Level: the outputs attenuate 0 to 120 dB.
bool cavity_level_at(double v, double top, std::string& why) {
    // The top is the level without attenuation. With a Max Cav Level of 100 dB, levels from 100 dB
    // down to 100 - max_attenuation_db pass, both ends included, and 101 is refused because
    // attenuating cannot raise a level.
    const double bottom = top - max_attenuation_db;
    if (v <= top && v >= bottom) return true;
    why = "a level from " + number(bottom) + " to " + number(top) +
          " dB can be played (Max Cav Level " + number(top) + " dB SPL, 120 dB of attenuation)";
    return false;
}

bool cavity_level_rule(double& v, std::string& why) {
    return cavity_level_at(v, s.MAX_level, why);
}

// In-the-Ear tones take their attenuation from the probe calibration instead.
bool in_ear() {
    return s.Calibration_Type == 1;
}

bool tone_level_rule(double& v, std::string& why) {
    // With in-the-ear calibration the cavity limits are skipped, and only the key table still
    // judges the level.
    return in_ear() || cavity_level_at(v, s.MAX_level, why);
}

// A new Max Cav Level must leave the chosen signal and masker levels playable.
bool max_level_rule(double& v, std::string& why) {
    // Indexed by Signal_Type: file, click, tone burst. The order must match by_type in
    // open_signal_dialog, or the wrong signal's level would be tested.
    const float signal_levels[] = {s.Stim_Level, s.Click_Level, s.Signal_Level};
    const int type = std::clamp(s.Signal_Type, 0, 2);
    std::string level_why;
    // Only the tone burst is exempt in the ear, matching the rows: file and click levels use
    // cavity_level_rule, the burst tone_level_rule. The test works in both directions. For a
    // signal at 80 dB a new maximum of 70 is too low, and one more than max_attenuation_db above
    // 80 is too high.
    if (!(type == 2 && in_ear()) && !cavity_level_at(signal_levels[type], v, level_why)) {
        why = "the signal level " + number(signal_levels[type]) +
              " dB would not be played: " + level_why;
        return false;
    }
    // Masker type 0 leaves the masker's level out of the test, so a stored level cannot block a
    // new maximum while that type is chosen.
    if (s.Masker_Type != 0 && !in_ear() && !cavity_level_at(s.Masker_Level, v, level_why)) {
        why =
            "the masker level " + number(s.Masker_Level) + " dB would not be played: " + level_why;
        return false;
    }
    return true;
}

// Durations and starts within one sweep.
bool within_sweep(double v, bool zero_allowed, std::string& why) {
    const double length = sweep_ms(s.size, s.rate);
    // The full sweep length is allowed: with a 20 ms sweep, 20 passes. Zero passes for a start but
    // not for a duration.
    if ((zero_allowed ? v >= 0 : v > 0) && v <= length) return true;
    why = std::string(zero_allowed ? "at least 0" : "above 0") + " and at most the sweep of " +
          number(length) + " ms";
    return false;
}
// The masker may outlast the sweep (a continuous tone does); it only needs a length.
bool positive_rule(double& v, std::string& why) {
    // The reason is set before the test, which does no harm on success because accept_row reads it
    // only after a refusal.
    why = "above 0";
    return v > 0;
}
// Unlike a duration, a ramp of 0 is accepted.
bool non_negative_rule(double& v, std::string& why) {
    why = "at least 0";
    return v >= 0;
}
bool duration_rule(double& v, std::string& why) {
    return within_sweep(v, false, why);
}
bool start_rule(double& v, std::string& why) {
    return within_sweep(v, true, why);
}

// [SECTION] Effects

int invert_stimulus(double before) {
    // The new polarity is already stored when this runs. Toggling without the comparison would
    // flip the stimulus each time the operator merely confirmed the row, and the stimulus and the
    // setting would then disagree.
    if (static_cast<int>(before) != s.Stim_Polarity) stim_toggle_polarity();
    return 0;
}

// The exchange takes seconds and shows its progress and failures: it runs once the dialog has
// closed, with the settings as they are then.
void send_amplifier_settings() {
    amp_send_settings();
}
// KEY_ESC travels back through row_handler to the menu engine as the row's result; the double is
// unused because an action row stores nothing.
int send_amplifier(double) {
    menu_defer(send_amplifier_settings);
    return KEY_ESC;
}

void rate_in_use_from_setting() {
    // Brings the working rate back to the setting before the ABR and Stimulus dialogs open and
    // after the Artifact dialog closes. The copy goes one way: s.rate itself is not changed here.
    s.work.rate = s.rate;
}

void snap_signal_frequency() {
    // Size or rate may have changed since the frequency was stored, which moves the grid: 50 Hz
    // steps at 512 points and 25600 Hz become 100 Hz steps at 256 points. Opening the tone burst
    // dialog therefore already writes the setting, even if no row is edited.
    s.Signal_Frequency = stim_snap_frequency(s.Signal_Frequency, s.size, s.rate);
}

void redraw_display_range() {
    display_range_draw();
}

// [SECTION] Names of the choices the dialogs show in their own words

const char* const reject_choices[] = {"NONE", "MEAN", "RAW", nullptr};
// In these lists the position is the value stored, so "zero-phase" stores 1. Inserting or
// reordering entries would change what existing settings mean.
const char* const filter_choices[] = {"none", "zero-phase", nullptr};
const char* const polarity_choices[] = {"Normal", "Reversed", nullptr};
const char* const run_choices[] = {"REAL TIME DATA", "RECORD TO DISK", "PLAY BACK FROM DISK",
                                   nullptr};
// Needs one entry for each value PQM_Stop can hold, in order of value; "No" stores 0.
const char* const stop_choices[] = {"No", "VR1 on A", "VR2 on A", "VR1 on B", "VR2 on B", nullptr};
const char* const no_yes_choices[] = {"No", "Yes", nullptr};

// [SECTION] Row makers

constexpr option_row value_row(const char* label, int kind, int width, int precision,
                               setting_field field, option_check check = nullptr,
                               option_effect effect = nullptr) {
    // The fields go in the order of option_row. The casts are needed because a brace list does not
    // accept an int parameter narrowed to int16_t or int8_t.
    return {
        label, kind,  static_cast<int16_t>(width), static_cast<int8_t>(precision), field, nullptr,
        check, effect};
}
constexpr option_row choice_row(const char* label, int width, setting_field field,
                                const char* const* names = nullptr,
                                option_effect effect = nullptr) {
    // A choice has no check of its own: take tests the index against the key's range. With names
    // left at nullptr, set_choices uses the key's names.
    return {label, KIND_CHOICE, static_cast<int16_t>(width), 0, field, names, nullptr, effect};
}
constexpr option_row action_row(const char* label, option_effect open) {
    // The empty braces leave the field as monostate, so the row is bound to no setting; the opener
    // sits in the effect slot, where row_handler calls it.
    return {label, KIND_ACTION, 0, 0, {}, nullptr, nullptr, open};
}

// The dialog is a template argument, so each one gets a plain function that fits option_effect,
// which has no room for a pointer to the dialog. The dialogs are declared below ahead of their
// definitions because the row tables and the dialogs refer to each other.
template <option_dialog& D>
int open_dialog(double) {
    return option_open(D);
}

// [SECTION] The dialogs

extern option_dialog sensitivity_dialog, system_dialog, averaging_dialog, quality_dialog,
    display_dialog, run_stop_dialog, filter_dialog, abr_options, file_signal_dialog,
    click_signal_dialog, tone_burst_dialog, masker_dialog, stimulus_dialog, artifact_dialog,
    amplifier_dialog, save_dialog, options_dialog, tone_dialog;

constexpr option_row sensitivity_rows[] = {
    value_row("&AD (cnt/V) :", KIND_FLOAT, 6, 0, &s.AD_sensitivity),
    value_row("DA&1 (cnt/V):", KIND_FLOAT, 6, 0, &s.DA1_sensitivity),
    value_row("DA&2 (cnt/V):", KIND_FLOAT, 6, 0, &s.DA2_sensitivity),
    value_row("&MP (V/Pa)  :", KIND_FLOAT, 6, 3, &s.MP_sensitivity),
    value_row("&LS1 (V/Pa) :", KIND_FLOAT, 6, 3, &s.LS1_sensitivity),
    value_row("L&S2 (V/Pa) :", KIND_FLOAT, 6, 3, &s.LS2_sensitivity),
};

constexpr option_row system_rows[] = {
    choice_row("Display &Units (V or Pa) =", 4, &s.Display_Units),
    action_row("I/O &Sensitivity ...", open_dialog<sensitivity_dialog>),
};

constexpr option_row averaging_rows[] = {
    value_row("&Sweeps per Set :", KIND_SHORT, 4, 0, &s.sweeps, sweeps_rule),
    choice_row("&Weighted Average =", 6, &s.Wt_Av),
    value_row("&Minimum Set Pairs :", KIND_INT, 4, 0, &s.Min_Sets),
    value_row("M&aximum Set Pairs :", KIND_SHORT, 6, 0, &s.sets),
};

// Only the two time rows have rules, since they must agree with each other and with the sweep.
constexpr option_row quality_rows[] = {
    choice_row("Show &Quality Measure =", 3, &s.Show_QM),
    choice_row("&Primary Quality Measure =", 5, &s.PQM),
    choice_row("&Alternate Quality Measure =", 5, &s.AQM),
    choice_row("&First Track =", 4, &s.First_Track),
    value_row("&Start time (ms) :", KIND_FLOAT, 10, 1, &s.Time1, window_start_rule),
    value_row("&End time (ms) :", KIND_FLOAT, 10, 1, &s.Time2, window_end_rule),
    choice_row("&Correlate with ", 0, &s.Correlate_With),
};

constexpr option_row display_rows[] = {
    choice_row("&Points Displayed =", 4, &s.Points_Displayed),
    choice_row("&Waveform  Polarity =", 9, &s.polarity, polarity_choices),
};

// The file name's size comes from sizeof on the settings' own array, so the length limit in take
// follows if the array is resized.
constexpr option_row run_stop_rows[] = {
    choice_row("&Run Mode =", 0, &s.Run_mode, run_choices),
    value_row("Record &File :", KIND_TEXT, 24, 0, text_ref{s.Record_File, sizeof s.Record_File}),
    choice_row("&PQM Stop Mode =", 9, &s.PQM_Stop, stop_choices),
    choice_row("&OK Stop Mode =", 4, &s.OK_Stop, no_yes_choices),
};

constexpr option_row filter_rows[] = {
    value_row("&Hi-Pass Filter (Hz) :", KIND_FLOAT, 10, 1, &s.F1),
    value_row("&Lo-Pass Filter (Hz) :", KIND_FLOAT, 10, 1, &s.F2),
    choice_row("&Filter Type =", 0, &s.Filter, filter_choices),
};

constexpr option_row abr_option_rows[] = {
    action_row("&Averaging Options...", open_dialog<averaging_dialog>),
    action_row("&Quality Measure Options...", open_dialog<quality_dialog>),
    action_row("&Display Options...", open_dialog<display_dialog>),
    action_row("&Run/Stop Options...", open_dialog<run_stop_dialog>),
    action_row("&Filter Options...", open_dialog<filter_dialog>),
};

// No names are given for the polarity, so the key's own are shown. The click dialog edits the same
// Stim_Polarity, so a change in either one shows in both.
constexpr option_row file_signal_rows[] = {
    value_row("Stimulus &File :", KIND_TEXT, 42, 0, text_ref{s.stimulus, sizeof s.stimulus}),
    value_row("Stimulus &Level (dB SPL):", KIND_FLOAT, 6, 0, &s.Stim_Level, cavity_level_rule),
    choice_row("Stimulus &Polarity =", 9, &s.Stim_Polarity, nullptr, invert_stimulus),
};

constexpr option_row click_signal_rows[] = {
    value_row("Click &Duration (msec):", KIND_FLOAT, 6, 1, &s.Click_Duration, duration_rule),
    value_row("Click &Level (dB SPL):", KIND_FLOAT, 6, 0, &s.Click_Level, cavity_level_rule),
    choice_row("Click &Polarity =", 9, &s.Stim_Polarity, nullptr, invert_stimulus),
};

// The frequency and level rules depend on size, rate, calibration type and Max Cav Level, which
// belong to the stimulus dialog; settle those first.
constexpr option_row tone_burst_rows[] = {
    value_row("Signal &Frequency (Hz) :", KIND_FLOAT, 10, 2, &s.Signal_Frequency,
              tone_frequency_rule),
    value_row("Signal &Level (dB SPL):", KIND_FLOAT, 6, 0, &s.Signal_Level, tone_level_rule),
    value_row("Signal &Duration (msec): ", KIND_FLOAT, 6, 0, &s.Signal_Duration, duration_rule),
    choice_row("&Window Type : ", 0, &s.Window_Choice),
    value_row("Signal &Start (msec):", KIND_FLOAT, 6, 1, &s.Signal_Start, start_rule),
};

// The masker's level has no unit in its label of old; the row says dB.
constexpr option_row masker_rows[] = {
    value_row("Masker &Frequency (Hz) : ", KIND_FLOAT, 6, 3, &s.Masker_Frequency,
              tone_frequency_rule),
    value_row("Masker &Level (dB) : ", KIND_FLOAT, 6, 2, &s.Masker_Level, tone_level_rule),
    value_row("Masker &Duration (msec): ", KIND_FLOAT, 6, 0, &s.Masker_Duration, positive_rule),
    value_row("Masker &ramp (msec): ", KIND_FLOAT, 6, 0, &s.Masker_Ramp, non_negative_rule),
};

int open_signal_dialog(double) {
    option_dialog* const by_type[] = {&file_signal_dialog, &click_signal_dialog,
                                      &tone_burst_dialog};
    // The type is read when the row is chosen, so a type just picked in the row above already
    // decides which dialog opens. The clamp keeps an odd stored value inside the array.
    return option_open(*by_type[std::clamp(s.Signal_Type, 0, 2)]);
}

// The kind only picks the edit slot and the way a value is typed; the field keeps its own type,
// and values pass between the two as double. Both size and rate are tested against the analysis
// window of the quality dialog, so either can be refused because of times set there.
constexpr option_row stimulus_rows[] = {
    value_row("&Size of Buffer (points) :", KIND_SHORT, 5, 0, &s.size, size_rule),
    value_row("&Rate of Clock (Hz) :", KIND_LONG, 6, 0, &s.rate, rate_rule),
    choice_row("Signal &Type = ", 0, &s.Signal_Type),
    action_row("&Signal Options...", open_signal_dialog),
    choice_row("&Masker Type = ", 0, &s.Masker_Type),
    action_row("Masker &Options...", open_dialog<masker_dialog>),
    choice_row("&Calibration Type = ", 0, &s.Calibration_Type),
    value_row("Ma&x Cav Level (dB SPL)) :", KIND_FLOAT, 6, 1, &s.MAX_level, max_level_rule),
};

constexpr option_row artifact_rows[] = {
    value_row("&Rejection Threshold (mV) :", KIND_FLOAT, 10, 0, &s.limit, threshold_rule),
    choice_row("Re&ject Mode =", 0, &s.Reject_Mode, reject_choices),
};

// The first four rows only store settings; nothing is sent from here until the last row is chosen.
constexpr option_row amplifier_rows[] = {
    choice_row("&Hi-Pass Filter (Hz) =", 4, &s.EPA_HPF),
    choice_row("&Lo-Pass Filter (Hz) :", 6, &s.EPA_LPF),
    choice_row("&Amplifier Gain :", 6, &s.EPA_AGN),
    choice_row("&Notch Filter =", 4, &s.EPA_NTF),
    action_row("&Reset Opti-Amp", send_amplifier),
};

// [SECTION] Save settings as...

char save_name[128] = "saved.ini";

int write_settings(double) {
    // Uses the name as last accepted in the file row, and the 0 returned is not KEY_ESC, unlike
    // the amplifier's row.
    save_settings_as(save_name);
    return 0;
}

// save_name is private to this file and so has no settings key: take copies the text after testing
// only its length, at most 127 characters.
constexpr option_row save_rows[] = {
    value_row("Settings &File :", KIND_TEXT, 42, 0, text_ref{save_name, sizeof save_name}),
    action_row("&Write", write_settings),
};

constexpr option_row options_rows[] = {
    action_row("&System Options...", open_dialog<system_dialog>),
    action_row("&ABR Options...", open_dialog<abr_options>),
    action_row("S&timulus Options...", open_dialog<stimulus_dialog>),
    action_row("Artifact &Rejection...", open_dialog<artifact_dialog>),
    action_row("&EP Amp Options...", open_dialog<amplifier_dialog>),
    action_row("Sa&ve Settings As...", open_dialog<save_dialog>),
};

// [SECTION] The tone dialog

// Tone mode's grid: the frequency fits a whole number of cycles into one of its sweeps, and the
// duration is a whole number of sweeps, at least one.
bool tone_grid_rule(double& v, std::string&) {
    // Uses tone mode's own size and rate, not the s.size and s.rate that tone_frequency_rule works
    // with, so the two dialogs can snap the same typed frequency differently. It refuses nothing;
    // the key table still judges the snapped value.
    v = stim_snap_frequency(static_cast<float>(v), s.tone.size, s.tone.rate);
    return true;
}

bool tone_duration_rule(double& v, std::string&) {
    // Runs on the typed value before the key table sees it, so the range there applies to the
    // rounded duration.
    v = tone_whole_sweeps(static_cast<float>(v), s.tone.size, s.tone.rate);
    return true;
}

int start_tone(double) {
    tone_start();
    // Whatever ended the passes has been taken; the dialog goes on unless the program ends.
    return 0;
}

// The level row has no rule of its own, so the key table alone decides, without the Max Cav Level
// test of the other tones.
constexpr option_row tone_rows[] = {
    action_row("&Start Tone", start_tone),
    value_row("Tone &Frequency (Hz) :", KIND_FLOAT, 10, 3, &s.Tone_Freq, tone_grid_rule),
    value_row("Sound &Level (dBSPL) :", KIND_FLOAT, 10, 2, &s.Tone_Level),
    value_row("&Duration (sec) :", KIND_FLOAT, 10, 3, &s.tone.duration, tone_duration_rule),
    choice_row("AD &Channel =", 0, &s.Tone_Channel),
};

// [SECTION] The patient dialog

// Its Comment row turns plain once a cavity calibration has named the patient.
option_row patient_rows[] = {
    value_row("&Last Name :", KIND_TEXT, 12, 0,
              text_ref{patient.last_name, sizeof patient.last_name}),
    value_row("&First Name:", KIND_TEXT, 11, 0,
              text_ref{patient.first_name, sizeof patient.first_name}),
    choice_row("&Ear [R/L] =", 0, &s.Ear_Choice),
    value_row("&ID :", KIND_TEXT, 11, 0, text_ref{patient.id, sizeof patient.id}),
    value_row("&Date of Birth :", KIND_TEXT, 11, 0,
              text_ref{patient.birth_date, sizeof patient.birth_date}),
    value_row("&Comment   :", KIND_TEXT, 81, 0, text_ref{patient.comment, sizeof patient.comment}),
    choice_row("Electrode &Polarity =", 0, &s.Electrode_Polarity),
};
// Must follow the Comment row if rows are added or moved: it is the sixth, so its index is 5.
constexpr int comment_row = 5;
// A copy made at start-up, while the row is still editable. It must stay below patient_rows,
// because initialisers in one file run from top to bottom.
const option_row comment_text_row = patient_rows[comment_row];

// The ear choice starts from the ear of the patient in memory (a loaded result's, say).
void patient_shown() {
    // Any other letter, such as an empty one, leaves the choice as it was. This has to run before
    // the rows are built, or the dialog would show the earlier patient's ear.
    if (patient.ear == 'L' || patient.ear == 'R') s.Ear_Choice = patient.ear == 'R' ? 1 : 0;
}

// The ear letter follows the choice, and the info panel shows the patient as now entered.
void patient_entered() {
    // Every choice other than 1 counts as left. The letter is set before the panel is drawn so
    // that the panel can show the new one.
    patient.ear = s.Ear_Choice == 1 ? 'R' : 'L';
    show_patient_lines();
}

// Each dialog only points to its row table; its slots and items stay empty until option_open_at
// fills them.
option_dialog sensitivity_dialog = option_table(sensitivity_rows);
option_dialog system_dialog = option_table(system_rows);
option_dialog averaging_dialog = option_table(averaging_rows);
option_dialog quality_dialog = option_table(quality_rows);
option_dialog display_dialog = option_table(display_rows);
option_dialog run_stop_dialog = option_table(run_stop_rows);
option_dialog filter_dialog = option_table(filter_rows);
// The settings are applied once, after this box has closed, and so after the dialogs opened from
// its rows have closed too.
option_dialog abr_options =
    option_table(abr_option_rows, rate_in_use_from_setting, stim_apply_settings);
option_dialog file_signal_dialog = option_table(file_signal_rows);
option_dialog click_signal_dialog = option_table(click_signal_rows);
option_dialog tone_burst_dialog = option_table(tone_burst_rows, snap_signal_frequency);
option_dialog masker_dialog = option_table(masker_rows);
// Size, rate and signal type can change one after another here; stim_apply_settings runs only
// after the last of them, with the combination the rules have accepted.
option_dialog stimulus_dialog =
    option_table(stimulus_rows, rate_in_use_from_setting, stim_apply_settings);
option_dialog artifact_dialog = option_table(artifact_rows, nullptr, rate_in_use_from_setting);
option_dialog amplifier_dialog = option_table(amplifier_rows);
option_dialog save_dialog = option_table(save_rows);
// The redraw waits for the whole Options menu to close, so edits made in several of its dialogs
// cost one redraw.
option_dialog options_dialog = option_table(options_rows, nullptr, redraw_display_range);
option_dialog tone_dialog = option_table(tone_rows);
option_dialog patient_dialog = option_table(patient_rows, patient_shown, patient_entered);

// The names are lookup keys for option_dialog_named and need not match the menu labels: "&EP Amp
// Options..." opens the dialog found here as "Amplifier".
constexpr named_dialog dialogs[] = {
    {"Options", &options_dialog},
    {"System", &system_dialog},
    {"Sensitivity", &sensitivity_dialog},
    {"ABR Options", &abr_options},
    {"Averaging", &averaging_dialog},
    {"Quality", &quality_dialog},
    {"Display", &display_dialog},
    {"Run/Stop", &run_stop_dialog},
    {"Filter", &filter_dialog},
    {"Stimulus", &stimulus_dialog},
    {"File", &file_signal_dialog},
    {"Click", &click_signal_dialog},
    {"Tone Burst", &tone_burst_dialog},
    {"Masker", &masker_dialog},
    {"Artifact", &artifact_dialog},
    {"Amplifier", &amplifier_dialog},
    {"Save Settings", &save_dialog},
    {"Info", &patient_dialog},
    {"Tone", &tone_dialog},
};

}  // namespace

int options_menu() {
    return option_open(options_dialog);
}

int tone_menu(int x, int y) {
    return option_open_at(tone_dialog, x, y);
}

int info_menu() {
    return option_open(patient_dialog);
}

// The span refers to a static table and stays valid for the whole run; its entries point to the
// live dialogs, not to copies.
std::span<const named_dialog> option_dialogs() {
    return dialogs;
}

// The match is exact, including case: "Run/Stop" is found, "run/stop" gives nullptr. The name
// itself must not be null, because strcmp reads it.
option_dialog* option_dialog_named(const char* name) {
    for (const named_dialog& d : dialogs)
        if (std::strcmp(d.name, name) == 0) return d.dialog;
    return nullptr;
}

void patient_comment_plain() {
    // Keeps the label but drops the field, so the row can no longer edit the comment, and choosing
    // it does nothing because its effect is null. The comment text itself is untouched, and an
    // open dialog changes only when it is next built.
    patient_rows[comment_row] = action_row(comment_text_row.label, nullptr);
}

// Undoes patient_comment_plain and restores the file name, but leaves the settings and the patient
// alone. It must run with no dialog open, as option_message_reset requires.
void options_reset() {
    patient_rows[comment_row] = comment_text_row;
    copy_text(save_name, "saved.ini");
    option_message_reset();
}
