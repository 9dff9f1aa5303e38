// The probe check, its level keys and the result lines.
#include "entry/check_fit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/rounding.h"
#include "base/run_state.h"
#include "base/settings.h"
#include "base/text_field.h"
#include "datafiles/abr_file.h"
#include "datafiles/le.h"
#include "datafiles/result_math.h"
#include "datafiles/simulated_mark.h"
#include "dsp/bridge.h"
#include "dsp/round_trip.h"
#include "entry/stim_list.h"
#include "numeric/spectrum.h"
#include "platform/clock.h"
#include "stimulus/stimulus.h"
#include "stimulus/stimulus_output.h"
#include "ui/display_layout.h"
#include "ui/event_codes.h"
#include "ui/events.h"
#include "ui/menu.h"
#include "ui/plot.h"
#include "ui/screen.h"
#include "ui/status_field.h"

// Plays the stimulus continuously and turns each finished block of microphone sums into a
// waveform, a spectrum and lines of text. check_fit sets sizes, sweeps and attenuation, loads the
// stimulus and loops: check_fit_step reads a block into probe_check.saved and restarts the bridge,
// probe_draw plots it, and the keys change the level or end the loop. probe_draw fills
// probe_check.stats before the result lines are built, since probe_result_lines reads the figures
// there. The level lives in test_level, out_atten and stim_params.atten together, and the level
// functions here set all three so that display and output agree.
probe_check_state probe_check;

namespace {

// block_sums takes the bridge's integer sums before they become floats. plot_copy is what
// plot_wave works on, so the caller's sums stay as they were for the spectrum computed after it.
int32_t block_sums[stim_slot_words];
float plot_copy[probe_saved_capacity];

// The check fit and the calibration always show pressure, whatever "Display_Units" says.
constexpr plot_unit probe_unit = UNIT_PASCAL;

// The four key hints beside the plot.
void show_hints() {
    const panel_scope scope;
    const int x = box_draw(side_text_panel);
    static const char* const hints[] = {"Check Fit", "space = refr.", "1 - 9 = level",
                                        "Enter = cont."};
    for (int i = 0; i < 4; ++i)
        text_printf(x, side_text_panel.top + (i + 1) * line_height, "%s", hints[i]);
}

void clear_plots() {
    const panel_scope scope;
    box_draw(main_plot);
    box_draw(side_plot_panel);
}

// Draws the last block again from probe_check.saved, or leaves the plots empty when none has been
// read yet. Storing the time here makes a redraw by the space key restart the refresh interval
// too.
void redraw() {
    clear_plots();
    show_hints();
    if (probe_check.recorded)
        probe_draw(probe_check.saved, settings.work.size, probe_check.sweeps, BLUE);
    probe_check.last_redraw_ms = clock_ms();
}

// The level dialog: edits the test level in dB nHL.
void level_dialog() {
    static menu_item rows[] = {
        {"&Level (dBnHL) :", &test_level, KIND_FLOAT, 6, 1, 1, nullptr},
        {nullptr, nullptr, 0, 0, 0, 0, nullptr},
    };
    // The menu edits test_level in place, so the old value is kept here and put back when
    // check_fit_set_level refuses the new one. The entry is rounded to whole decibels first: 34.6
    // becomes 35.
    const float before = test_level;
    menu_run(probe_level_dialog_x, probe_level_dialog_y, rows);
    if (check_fit_set_level(static_cast<float>(round_half_away(test_level))) != 0)
        test_level = before;
}

// A value in volts in the unit (thousandths, so the unit text carries "m").
double in_display_units(double volts, plot_unit unit) {
    // Volts divided by the sensitivity in volts per pascal give pascals, and times 1000
    // millipascals. A sensitivity of 0 shows 0 instead of dividing by zero.
    if (unit == UNIT_PASCAL)
        return settings.MP_sensitivity != 0 ? volts / settings.MP_sensitivity * 1000 : 0;
    return volts * 1000;
}
const char* display_unit_text(plot_unit unit) {
    return unit == UNIT_PASCAL ? "mPa" : "mV";
}

// dB SPL of a microphone voltage.
double spl_of(double volts) {
    // A pressure of ten times reference_pressure gives 20 dB. With no signal or a sensitivity of 0
    // the pressure is 0, and the answer is -800 rather than the logarithm of zero.
    const double p = settings.MP_sensitivity != 0 ? volts / settings.MP_sensitivity : 0;
    return p < 1e-40 ? -800 : 20 * std::log10(p / reference_pressure);
}

// Fills with blanks up to width but never shortens: with 5 characters and width 10, blanks go to 5
// to 9 and the terminator to 10. The cap is probe_line_bytes, so a caller with a smaller buffer
// must limit width itself.
void pad(char* line, int width) {
    const int n = static_cast<int>(std::strlen(line));
    for (int i = n; i < width && i < probe_line_bytes - 1; ++i)
        line[i] = ' ';
    line[std::min(std::max(width, n), probe_line_bytes - 1)] = 0;
}

}  // namespace

void probe_reset() {
    std::memset(&probe_check, 0, sizeof probe_check);
}

probe_statistics probe_statistics_of(const float* sums, int count, int sweeps) {
    probe_statistics s{};
    // Each sum holds the samples of all sweeps added up, so one division by sweeps times
    // sensitivity gives the average in volts.
    const double per_volt = static_cast<double>(sweeps) * signed_input_sensitivity();
    // An empty block, no sweeps or an unusable sensitivity gives all zeros, which keeps infinities
    // out of the result lines.
    if (count < 1 || per_volt == 0 || !std::isfinite(per_volt)) return s;
    window_moments m{0, 0, 0};
    // The start values lie beyond real samples, so the first sample replaces both.
    s.maximum = -1e300;
    s.minimum = 1e300;
    for (int i = 0; i < count; ++i) {
        const double v = sums[i] / per_volt;
        s.maximum = std::max(s.maximum, v);
        s.minimum = std::min(s.minimum, v);
        add_value(m, v);
    }
    s.mean = moments_mean(m);
    // Rounding can leave the variance of a constant signal slightly below zero, and its square
    // root would then be NaN.
    s.deviation = std::sqrt(std::max(0.0, moments_variance(m)));
    return s;
}

int probe_result_lines(int mode, plot_unit unit,
                       char lines[probe_result_line_count][probe_line_bytes]) {
    // The width of the panel in characters, less one: 640 pixels at 8 per character give 79. The
    // limit of 81 keeps padded lines within probe_line_bytes.
    const int width =
        std::clamp((info_panel.right - info_panel.left) / std::max(char_width, 1) - 1, 0, 81);
    const patient_info& patient = abr.patient;
    std::snprintf(lines[0], probe_line_bytes, "Name:  %s, %s",
                  std::string(field_text(patient.last_name)).c_str(),
                  std::string(field_text(patient.first_name)).c_str());
    std::snprintf(lines[1], probe_line_bytes, "Ear: %c, ID: %s, DOB: %s",
                  patient.ear ? patient.ear : ' ', std::string(field_text(patient.id)).c_str(),
                  std::string(field_text(patient.birth_date)).c_str());
    char comment[probe_line_bytes - 10];  // what fits after "Comments: "
    std::snprintf(comment, sizeof comment, "%s", std::string(field_text(patient.comment)).c_str());
    // "Comments: " takes 10 characters, so a width of 81 leaves 71 here. The second limit is the
    // last index of this shorter buffer, which pad does not know.
    pad(comment, std::min(width - 10, static_cast<int>(sizeof comment) - 1));
    std::snprintf(lines[2], probe_line_bytes, "Comments: %s", comment);
    for (int i = 0; i < 3; ++i)
        pad(lines[i], width);

    const char* heading = mode == 0 ? "Display calibration result."
                          : (probe_check.cavity || run.calibration_mode)
                              ? "Calibrating ...... Press ENTER when ready"
                              : "Checking Microphone Fit ..............";
    std::snprintf(lines[3], probe_line_bytes, "%s", heading);
    // The live attenuation is on the stimulus panel; a stored calibration's is shown here.
    if (mode == 0)
        std::snprintf(lines[4], probe_line_bytes, "Stimulus: %-13s Attenu: %4.1f dB", stim_name,
                      static_cast<double>(out_atten[0]));
    else if (settings.Round_trip && !dsp_simulated()) {
        // The round-trip check is on: its last figure, which decides whether a test starts.
        char trip[64];
        // The figure comes from the measurement check_fit makes before it loads the stimulus; it
        // is not measured again for each block.
        dsp_round_trip_text(dsp_round_trip_last(), trip, sizeof trip);
        const bool accepted = dsp_round_trip_accepts(dsp_round_trip_last());
        copy_text(
            lines[4], probe_line_bytes,
            std::string("Stimulus: ") + stim_name + "  " + trip + (accepted ? "" : " (refused)"));
    } else
        std::snprintf(lines[4], probe_line_bytes, "Stimulus: %s", stim_name);
    // The card plays at another rate than `rate` asks (one that runs at a single rate plays at
    // that one): the check names the rate in force.
    if (mode != 0 && settings.work.rate > 0 && settings.work.rate != settings.rate) {
        // The rate is appended to the text already in the line, and the size passed shrinks by
        // what is used, so a long stimulus name cuts the rate off instead of overrunning the line.
        const size_t used = std::strlen(lines[4]);
        std::snprintf(lines[4] + used, probe_line_bytes - used, "  Rate: %d Hz",
                      settings.work.rate);
    }
    const probe_statistics& s = probe_check.stats;
    // The peak is the larger excursion to either side of zero: a maximum of 0.2 and a minimum of
    // -0.5 give 0.5. The nHL figure is its SPL less NHL_level, so 95 dB with an NHL_level of 30
    // reads 65.
    const double p = std::max(s.maximum, -s.minimum);
    const double S = spl_of(p);
    const char* text = display_unit_text(unit);
    std::snprintf(lines[5], probe_line_bytes, "pk =%5.1lf dBnHL =%5.1lf dBpSPL = %6.1f%s ",
                  S - settings.NHL_level, S, in_display_units(p, unit), text);
    // The level is taken from the standard deviation, so a constant offset does not raise it; the
    // offset is printed separately as dc.
    std::snprintf(lines[6], probe_line_bytes, "rms = %5.1lf dB SPL  dc =%5.1f%s  ",
                  spl_of(s.deviation), in_display_units(s.mean, unit), text);
    std::snprintf(lines[7], probe_line_bytes, "min = %6.1f%s  max = %6.1f%s  ",
                  in_display_units(s.minimum, unit), text, in_display_units(s.maximum, unit), text);
    // A stored calibration says whether it was simulated; live, the device recording does.
    if (!(mode == 0 ? abr.simulated : dsp_simulated())) return probe_result_line_count - 1;
    std::snprintf(lines[8], probe_line_bytes, "%s", simulated_mark);
    return probe_result_line_count;
}

namespace {

// Prints the first `shown` of the result lines where show_probe_result puts them.
void print_probe_lines(int mode, int shown) {
    char lines[probe_result_line_count][probe_line_bytes];
    // The row spacing below depends on n, the full number of lines, not on shown. The patient
    // lines printed alone therefore land on the rows they have in the full result of the same
    // mode.
    const int n = probe_result_lines(mode, probe_unit, lines);
    const panel_scope scope = box_text(info_panel);
    // Lines closer than a cell would cut the descenders of the line above.
    const int step = std::max(
        {1, font_height, std::min(line_height, (info_panel.bottom - info_panel.top) / (n + 1))});
    for (int i = 0; i < std::min(n, shown); ++i) {
        if (i == probe_simulated_line) set_text_colours(RED, info_panel.background);
        text_printf(info_panel.left + 4, info_panel.top + line_height + i * step, "%s", lines[i]);
    }
}

}  // namespace

void show_probe_result(int mode) {
    print_probe_lines(mode, probe_result_line_count);
}

// Mode 0 serves here because the first three lines are the same in either mode.
void show_patient_lines() {
    print_probe_lines(0, probe_patient_line_count);
}

void probe_draw(const float* sums, int count, int sweeps, int colour, int axes) {
    const int n = std::clamp(count, 0, probe_saved_capacity);
    // 8 ms in samples: 384 at 48000 Hz, or the whole block when it is shorter.
    const int w = std::clamp(static_cast<int>(round_half_away(0.008 * settings.work.rate)), 0, n);
    probe_check.stats = probe_statistics_of(sums, w, sweeps);
    const panel_scope scope;
    plot_scale(signed_input_sensitivity(), settings.MP_sensitivity, 1);
    std::copy(sums, sums + w, plot_copy);
    if (w > 0 && sweeps > 0) {
        const plot_scope target(main_plot, colour);
        plot_wave(static_cast<float>(sweeps), plot_copy, w, axes, 0, nullptr, 0, probe_unit);
    }
    // Neither flag set means that a stored recording is being shown, so the heading and the
    // stimulus line take their stored form.
    show_probe_result(probe_check.active || probe_check.calibrating ? 1 : 0);

    // The workspace is made again only when it is missing or smaller than the block size now in
    // use.
    if (!spectrum.values || spectrum.M < settings.work.size) spectrum_workspace(1);
    if (spectrum_of_average(sums, 1) > 0 && power_spectrum() > 0)
        spectrum_show(spectrum.values, spectrum.M, settings.FFTkHz, settings.FFTdB, colour, axes);
}

// Does not load the stimulus, so a caller that wants the new attenuation to be heard must call
// stim_prepare_output afterwards, as check_fit does.
void check_fit_set_attenuation(float atten) {
    test_level = settings.MAX_level - atten;
    out_atten[0] = out_atten[1] = atten;
    stim_params.atten[0] = stim_params.atten[1] = atten;
}

int check_fit_set_level(float level) {
    // A level above the maximum is lowered to it, so the attenuation does not go negative: with
    // MAX_level 100, asking for 130 gives level 100 and attenuation 0.
    const float m = std::min(settings.MAX_level, level);
    const float atten = settings.MAX_level - m;
    // With MAX_level 100, a level of -30 needs 130 dB and is refused, while -90 needs 190 dB and
    // passes as the silent level. The return comes before any assignment, so a refusal leaves
    // level and attenuations untouched.
    if (!(atten <= stim_max_attenuation) && level != check_fit_silent_level) {
        // Nothing would be heard: the level asked for must not be stored as the test's level.
        char lines[2][96];
        std::snprintf(lines[0], sizeof lines[0],
                      "A level of %.0f dB nHL needs %.0f dB of attenuation,",
                      static_cast<double>(m), static_cast<double>(atten));
        std::snprintf(lines[1], sizeof lines[1],
                      "more than the output's %.0f dB: the level is not changed.",
                      static_cast<double>(stim_max_attenuation));
        entry_message(lines[0], lines[1]);
        return 1;
    }
    test_level = m;
    out_atten[0] = out_atten[1] = atten;
    stim_params.atten[0] = stim_params.atten[1] = atten;
    stim_prepare_output();
    return 0;
}

int check_fit_step() {
    // Refresh is in seconds; 0 or less turns the periodic redraw off.
    if (settings.Refresh > 0 &&
        clock_ms() - probe_check.last_redraw_ms >= settings.Refresh * 1000.0)
        redraw();
    dsp_poll();
    // Starts at 1 so that, if dsp_remaining stores nothing, the block counts as still running.
    uint16_t left = 1;
    dsp_remaining(&left);
    if (left != 0) return 0;
    const int n = std::clamp(settings.work.size, 0, stim_slot_words);
    const int address = settings.MP_channel == 1 ? stim_slot_sum_b : stim_slot_sum_a;
    // The sums are copied out before the bridge is stopped and started again, so the next block
    // cannot mix into them.
    dsp_read_sums(address, n, block_sums);
    dsp_run(1);
    dsp_run(0);
    for (int i = 0; i < n; ++i)
        probe_check.saved[i] = static_cast<float>(block_sums[i]);
    probe_check.recorded = 1;
    probe_draw(probe_check.saved, n, probe_check.sweeps, BLUE);
    return 1;
}

int check_fit(int cavity) {
    // A test replayed from a sweep file plays nothing: there is no probe to check.
    if (settings.Run_mode == RUN_PLAYBACK) return 0;
    probe_check.cavity = cavity;
    // A device other than the one asked for is named before anything plays on it.
    if (dsp_device_note()[0]) entry_message(dsp_device_note(), nullptr);
    status_show(cavity ? "CAVITY check " : "ABR check    ");
    // The working sizes must be set before stim_prepare_output and the first block, because the
    // read-out, the 8 ms window and the spectrum all go by settings.work.
    settings.work.sweeps = settings.chk_swps;
    settings.work.size = settings.chk_size;
    probe_check.sweeps = settings.chk_swps;
    check_fit_set_attenuation(settings.chk_atten);
    probe_check.active = 1;
    probe_check.recorded = 0;
    // Stays the answer when the stimulus cannot be loaded and the loop is skipped.
    int code = KEY_ESC;
    if (settings.Round_trip && !dsp_simulated()) dsp_round_trip_measure();
    if (stim_prepare_output() == STIM_OK) {
        const int n = std::clamp(settings.work.size, 0, token_max_words);
        std::fill(abr.A1, abr.A1 + n, 0.0f);
        std::fill(abr.A2, abr.A2 + n, 0.0f);
        redraw();
        probe_check.start_ms = clock_ms();
        for (;;) {
            check_fit_step();
            const int key = event_poll();
            if (key == 0) continue;
            event_post(0);
            if (key == EV_QUIT || key == KEY_ESC || key == EV_CLICK) {
                code = key;
                break;
            }
            if (key == '\r' || key == 'c' || key == 'C') {
                // Enter is ignored until a block has been read, so an answer of 0 means that
                // probe_check.saved holds a recording from this check.
                if (!probe_check.recorded) continue;
                code = 0;
                break;
            }
            // A digit sets ten times its value, so 7 gives 70 dB nHL and 0 gives 0; the minus key
            // goes one step lower, to -10.
            if (key == ' ')
                redraw();
            else if (key >= '0' && key <= '9')
                check_fit_set_level(static_cast<float>((key - '0') * 10));
            else if (key == '-')
                check_fit_set_level(-10);
            else if (key == 'n')
                check_fit_set_level(check_fit_silent_level);
            else if (key == 'l')
                level_dialog();
        }
        probe_check.check_ms = static_cast<int32_t>(clock_ms() - probe_check.start_ms);
    }
    // Nothing plays on between the check and what follows it.
    dsp_run(1);
    {
        // Its result lines and key hints go with it: the keys no longer do what they say.
        const panel_scope scope;
        box_draw(info_panel);
        box_draw(side_text_panel);
    }
    // Cleared only after the loop, because probe_draw and the heading read these flags while
    // blocks are drawn.
    probe_check.active = 0;
    probe_check.cavity = 0;
    status_show("        ");
    return code;
}
