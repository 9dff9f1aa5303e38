// Tone mode: the calibrated sine, the passes of measured blocks and their lines.
#include "entry/tone_mode.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/rounding.h"
#include "base/settings.h"
#include "datafiles/abr_file.h"
#include "dsp/bridge.h"
#include "entry/abr_entry.h"
#include "entry/stim_list.h"
#include "numeric/spectrum.h"
#include "stimulus/stimulus.h"
#include "stimulus/stimulus_output.h"
#include "ui/display_layout.h"
#include "ui/event_codes.h"
#include "ui/events.h"
#include "ui/menu.h"
#include "ui/screen.h"
#include "ui/status_field.h"

// Plays a calibrated sine and measures the response block by block until a key, a click or a
// device failure sets tone.stop. tone_mode settles size, rate and frequency and opens the dialog
// it is given; tone_start fills the two stimulus slots and repeats tone_block_loop, which waits
// for a block, reads its sums and has show_block draw them. The results travel through tone:
// show_block and tone_make write it, the functions that format text read it. So tone_make has to
// run before the heading is drawn, and the rate has to be final before tone_make.
tone_state tone;

namespace {

constexpr int spectrum_khz = 10;
constexpr int spectrum_db = 80;
constexpr double pi = 3.14159265358979323846;

// Sized for the longest tone; the lengths used on these arrays come from points(), which never
// exceeds tone_max_points.
int32_t block_sums[tone_max_points];
float block_values[tone_max_points];
uint16_t slot_words[tone_max_points];

int points() {
    // The lower limit of 1 keeps a size of 0 from giving empty blocks.
    return std::clamp(settings.work.size, 1, tone_max_points);
}

// [SECTION] Drawing

// The panels the passes draw in; the dialog hangs over the info panel, which is left to it.
void clear_display_area() {
    const panel_scope scope;
    for (const screen_box* box :
         {&parameter_panel, &stimulus_panel, &main_plot, &side_text_panel, &side_plot_panel})
        box_draw(*box);
}

// n lines from line `first` (1 the top one) of a drawn box.
void print_lines(const screen_box& box, int first, const char* const* lines, int n, int colour) {
    const panel_scope scope = box_text(box);
    set_text_colours(colour, box.background);
    for (int i = 0; i < n; ++i)
        text_printf(box.left + 4, box.top + (first + i) * line_height, "%s", lines[i]);
}

// The tone played in the parameter panel; the clipping and the keys in the stimulus panel.
void show_heading() {
    char lines[tone_heading_count][tone_heading_bytes];
    // Uses tone.played_level and tone.clipped, so the tone must have been made already. Without
    // clipping the red lines come back empty.
    tone_heading_lines(lines);
    const panel_scope scope;
    box_draw(parameter_panel);
    box_draw(stimulus_panel);
    const char* tone_lines[] = {lines[0], lines[1], lines[2]};
    print_lines(parameter_panel, 1, tone_lines, 3, parameter_panel.foreground);
    const char* clip_lines[] = {lines[3], lines[4], lines[5]};
    print_lines(stimulus_panel, 1, clip_lines, 3, RED);
    const char* hints[] = {"Esc = stop", "space = redraw"};
    print_lines(stimulus_panel, 5, hints, 2, stimulus_panel.foreground);
}

void show_result_lines() {
    char lines[tone_line_count][tone_line_bytes];
    tone_result_lines(plot_unit_of(settings.Display_Units), lines);
    const panel_scope scope = box_text(side_text_panel);
    box_draw(side_text_panel);
    for (int i = 0; i < tone_line_count; ++i)
        text_printf(side_text_panel.left + 4, side_text_panel.top + (i + 1) * line_height, "%s",
                    lines[i]);
}

// The block of n sums of tone.sweeps sweeps each: waveform with statistics, time axis,
// spectrum, spectral level and the result lines.
void show_block(float* values, int n, double span_ms) {
    const plot_unit unit = plot_unit_of(settings.Display_Units);
    {
        const panel_scope scope;
        box_draw(main_plot);
        const plot_scope target(main_plot, BLUE);
        plot_scale(settings.AD_sensitivity, settings.MP_sensitivity, 1);
        // The values are sums, so the plot is told how many sweeps went into them.
        if (plot_wave(static_cast<float>(tone.sweeps), values, n, 1, 0, nullptr, 0, unit))
            axis_labels(0, span_ms, 1, "ms");
        // Copied at once, before the spectrum is drawn on another panel.
        tone.peak_to_peak = plot.range;
        tone.rms = plot.rms;
        tone.mean = plot.mean;
    }
    // The value shown when no spectrum can be computed; -200 plays the same part for the other
    // levels here.
    tone.spectral_db = -200;
    // The workspace is kept from block to block and asked for again only when there is none or it
    // is shorter than the block.
    if (!spectrum.values || spectrum.M < n) spectrum_workspace(1);
    if (spectrum_of_average(values, 1) > 0 && power_spectrum() > 0) {
        tone.spectral_db = spectral_level(settings.Tone_Freq, 0);
        const panel_scope scope;
        box_draw(side_plot_panel);
        spectrum_show(spectrum.values, spectrum.M, spectrum_khz, spectrum_db, BLUE, 1);
    }
    ++tone.blocks_measured;
    show_result_lines();
}

// [SECTION] Keys

int inside(const screen_box& b, mouse_point m) {
    // The edges count as inside.
    return m.x >= b.left && m.x <= b.right && m.y >= b.top && m.y <= b.bottom;
}

// The key or click in the mailbox, taken: 1 when it ends the pass.
int take_key() {
    if (quit_requested()) return 1;
    const int key = event_poll();
    if (key == 0) return 0;
    // Empties the mailbox, so a key acts once; keys without a meaning here are dropped as well.
    event_post(0);
    if (key == EV_QUIT || key == KEY_ESC) return 1;
    // A click on the waveform is ignored, one anywhere else ends the pass.
    if (key == EV_CLICK) return inside(main_plot, mouse_position()) ? 0 : 1;
    if (key == ' ') {
        // The waveform, spectrum and result lines stay blank until the next block is shown.
        clear_display_area();
        show_heading();
    }
    return 0;
}

// Polls the bridge until the block is summed. 1 when it is, 0 when a key, a click or a failed
// device ended the pass first (the stop flag is then set).
int wait_for_block() {
    for (;;) {
        dsp_poll();
        // A device that has gone inactive without an error ends the pass too, without a message
        // when line1 is empty.
        if (dsp_last_error().code != 0 || !dsp_active()) {
            const dsp_failure& f = dsp_last_error();
            if (f.line1[0]) entry_message(f.line1, f.line2);
            tone.stop = 1;
            return 0;
        }
        // Starts at 1 so that a call that leaves it untouched is not taken for a finished block.
        uint16_t left = 1;
        dsp_remaining(&left);
        // Tested before the keys: a key pressed just as the block completes does not lose it,
        // because tone_block_loop shows the block and then looks for the key.
        if (left == 0) return 1;
        if (take_key()) {
            tone.stop = 1;
            return 0;
        }
    }
}

}  // namespace

void tone_reset() {
    tone = tone_state{};
}

// [SECTION] Arithmetic

float tone_whole_sweeps(float duration, int n, int fs) {
    if (!(n > 0 && fs > 0)) return duration;
    const double T = static_cast<double>(n) / fs;
    // Written as a negation so that a NaN also becomes one sweep, like a duration below T.
    if (!(duration >= T)) return static_cast<float>(T);
    // Rounds to the nearest sweep: 1000 points at 20000 Hz make T 0.05 s, so 0.12 s is 2.4 sweeps
    // and becomes 0.1 s, and 0.13 s becomes 0.15 s.
    return static_cast<float>(T * std::floor(duration / T + 0.5));
}

tone_plan tone_block_plan(float duration, int n, int fs) {
    if (!(n > 0 && fs > 0) || !(duration > 0)) return {1, 1};
    // The whole tone in sweeps, with the duration in seconds.
    float c = duration / static_cast<float>(n) * static_cast<float>(fs);
    int blocks = 1;
    // Finds the fewest blocks, from two up, that bring each within the limit. With a limit L, 2.5
    // L sweeps give three blocks of about 0.83 L, while exactly L is already split into two
    // halves.
    if (c >= static_cast<float>(tone_max_block_sweeps)) {
        blocks = 2;
        while (c / static_cast<float>(blocks) > static_cast<float>(tone_max_block_sweeps))
            ++blocks;
        c /= static_cast<float>(blocks);
    }
    // The rounding makes the time played differ slightly from the duration asked for; a very short
    // tone still gets one sweep.
    return {blocks, std::max(1, static_cast<int>(c + 0.5f))};
}

double tone_counts_at_0db(int channel) {
    const double K = channel == 1 ? double{settings.DA2_sensitivity} * settings.LS2_sensitivity
                                  : double{settings.DA1_sensitivity} * settings.LS1_sensitivity;
    // The reference pressure is an RMS value; the square root of 2 turns it into the peak
    // amplitude of a sine, which tone_make needs.
    return std::sqrt(2.0) * reference_pressure * K;
}

engineering_form engineering(double x, plot_unit unit) {
    static const char* const volts[] = {"pV ", "nV ", "uV ", "mV ", " V "};
    static const char* const pascals[] = {"pPa", "nPa", "uPa", "mPa", " Pa"};
    static const double scales[] = {1e-12, 1e-9, 1e-6, 1e-3, 1};
    // Values arrive in volts, and the microphone sensitivity turns them into pascals; a
    // sensitivity of 0 gives 0 instead of a division by zero.
    if (unit == UNIT_PASCAL) x = settings.MP_sensitivity != 0 ? x / settings.MP_sensitivity : 0;
    const double a = std::fabs(x);
    const int index = a < 1e-9 ? 0 : a < 1e-6 ? 1 : a < 1e-3 ? 2 : a < 1 ? 3 : 4;
    engineering_form e{x / scales[index], 0, (unit == UNIT_PASCAL ? pascals : volts)[index]};
    const double v = std::fabs(e.value);
    // Keeps about four digits: 0.0123 V is scaled to 12.3 and printed as 12.30 mV.
    e.decimals = v < 10 ? 3 : v < 100 ? 2 : v < 1000 ? 1 : 0;
    return e;
}

// [SECTION] The mode

double tone_make(float f, int ch) {
    const double c = tone_counts_at_0db(ch);
    const double a = std::pow(10.0, settings.Tone_Level / 20.0) * c;
    // Uses the amplitude before the limit, so a clipped tone leaves the wanted level in the
    // setting and the lower one goes to played_level.
    if (c > 0 && a > 0) settings.Tone_Level = static_cast<float>(20 * std::log10(a / c));
    // An amplitude that is not finite plays as silence; one beyond full scale is cut to it, since
    // the samples are 16-bit words.
    const double m = std::clamp(std::isfinite(a) ? a : 0.0, 0.0, double{stim_full_scale});
    tone.clipped = a > stim_full_scale;
    // With twice the full-scale amplitude asked for, this comes out about 6 dB below Tone_Level.
    tone.played_level = c > 0 && m > 0 ? static_cast<float>(20 * std::log10(m / c)) : -200.0f;
    const int n = points();
    // Phase step per point. The buffer repeats sweep after sweep, so f should fit whole cycles
    // into n points, or each join would have a jump; tone_mode snaps it for this.
    const double w = 2 * pi * f / settings.work.rate;
    for (int t = 0; t < n; ++t)
        stim_buffer[t] = round_to_word(m * std::sin(w * t));
    return m;
}

void tone_block_loop() {
    const int n = points();
    const double span_ms = n * 1000.0 / settings.work.rate;
    std::fill(block_sums, block_sums + n, 0);
    dsp_run(0);
    for (int b = 0; b < tone.blocks && !tone.stop; ++b) {
        // The stop flag is already set when this fails, so tone_start does not begin another pass.
        if (!wait_for_block()) break;
        dsp_run(1);
        dsp_read_sums(dsp_params.sum[0], n, block_sums);
        // The sums are copied by now, so the next block can run while this one is drawn. After the
        // last block nothing is restarted.
        if (b + 1 < tone.blocks) dsp_run(0);
        for (int i = 0; i < n; ++i)
            block_values[i] = static_cast<float>(block_sums[i]);
        show_block(block_values, n, span_ms);
        if (take_key()) tone.stop = 1;
    }
    // Reached on each way out of the loop, so a stopped pass leaves the device as a finished one
    // does.
    dsp_run(1);
}

void tone_start() {
    // The plan borrows the working sweeps and sets; both are put back at the end.
    const int kept_sweeps = settings.work.sweeps;
    const int kept_sets = settings.work.sets;
    const int n = points();
    const int ch = settings.Tone_Channel == 1 ? 1 : 0;
    const tone_plan plan = tone_block_plan(settings.tone.duration, n, settings.work.rate);
    tone.blocks = plan.blocks;
    tone.sweeps = plan.sweeps;
    settings.work.sweeps = plan.sweeps;
    settings.work.sets = plan.blocks;
    tone.blocks_measured = 0;

    clear_display_area();
    dsp_run(1);
    const int rate = arm_set(2, n, 1, 0);
    // The device may settle on another rate; the sine below is computed with the one it reports. 0
    // or less leaves the rate as it was.
    if (rate > 0) settings.work.rate = rate;
    // The tone's slot and the silent one: stimulus 1 plays on output A, stimulus 2 on B.
    std::fill(abr.A1, abr.A1 + n, 0.0f);
    std::fill(abr.A2, abr.A2 + n, 0.0f);
    std::fill(stim_buffer, stim_buffer + n, int16_t{0});
    std::fill(slot_words, slot_words + n, uint16_t{0});
    // The other output gets zeros, so the tone is heard on the chosen channel alone.
    dsp_write(dsp_params.stimulus[1 - ch], n, slot_words);
    tone_make(settings.Tone_Freq, ch);
    // The cast keeps the bit pattern of each signed sample: -1 is sent as 65535.
    for (int t = 0; t < n; ++t)
        slot_words[t] = static_cast<uint16_t>(stim_buffer[t]);
    dsp_write(dsp_params.stimulus[ch], n, slot_words);
    // The wanted level is already in the amplitude of the samples, hence the fixed 1.0 here.
    dsp_set_level(1.0, ch);
    show_heading();

    tone.active = 1;
    // Cleared only after the setup, as the flag is still set from the last run.
    tone.stop = 0;
    while (!tone.stop)
        tone_block_loop();
    tone.active = 0;
    settings.work.sweeps = kept_sweeps;
    settings.work.sets = kept_sets;
}

void tone_mode(int (*dialog)(int x, int y)) {
    // Leaves before any setting is touched when no device was selected.
    if (entry_select_device() != 0) return;
    status_show("Tone       ");
    settings.tone.size = static_cast<int16_t>(std::min<int>(settings.tone.size, tone_max_points));
    const int near = dsp_near_rate(settings.tone.rate);
    if (near > 0) settings.tone.rate = near;
    settings.work.size = settings.tone.size;
    settings.work.rate = settings.tone.rate;
    // Depends on the size and rate just stored, so it has to follow them.
    settings.Tone_Freq =
        stim_snap_frequency(settings.Tone_Freq, settings.work.size, settings.work.rate);
    // Over the info panel, which the passes leave alone, whatever the window's width.
    dialog(std::max(menu_x(), info_panel.left + 1), menu_y());
    status_show("        ");
    dsp_run(1);
}

void tone_result_lines(plot_unit unit, char lines[tone_line_count][tone_line_bytes]) {
    const char* kind = unit == UNIT_PASCAL ? "pressure" : "voltage";
    const double mp = settings.MP_sensitivity;
    const auto spl = [mp](double volts) {
        // Avoids the logarithm of zero or of a negative value, and a division by a missing
        // sensitivity.
        return mp > 0 && volts > 0 ? 20 * std::log10(volts / mp / reference_pressure) : -200.0;
    };
    const engineering_form pp = engineering(tone.peak_to_peak, unit);
    const engineering_form rms = engineering(tone.rms, unit);
    const engineering_form dc = engineering(tone.mean, unit);
    const int b = tone_line_bytes;
    std::snprintf(lines[0], b, "Spectral Level");
    std::snprintf(lines[1], b, " %-5.1f dBSPL ", tone.spectral_db);
    std::snprintf(lines[2], b, "P-P Level:");
    // Taken from the full peak-to-peak value, so for a pure sine it reads about 9 dB above the RMS
    // level.
    std::snprintf(lines[3], b, " %-5.1f ppdBSPL", spl(tone.peak_to_peak));
    std::snprintf(lines[4], b, "  %-6.*f %s", pp.decimals, pp.value, pp.unit);
    std::snprintf(lines[5], b, "RMS %s:", kind);
    // In pascals the RMS appears as a level in dB, otherwise as a scaled voltage; the peak-to-peak
    // value is given both ways.
    if (unit == UNIT_PASCAL)
        std::snprintf(lines[6], b, " %-5.1lf dBSPL", spl(tone.rms));
    else
        std::snprintf(lines[6], b, "  %-6.*f %s", rms.decimals, rms.value, rms.unit);
    std::snprintf(lines[7], b, "DC %s:", kind);
    std::snprintf(lines[8], b, "  %-6.*f %s", dc.decimals, dc.value, dc.unit);
}

void tone_heading_lines(char lines[tone_heading_count][tone_heading_bytes]) {
    const int b = tone_heading_bytes;
    std::snprintf(lines[0], b, "Tone %.1f Hz", static_cast<double>(settings.Tone_Freq));
    std::snprintf(lines[1], b, "on output %c", settings.Tone_Channel == 1 ? 'B' : 'A');
    std::snprintf(lines[2], b, "at %.1f dB SPL", static_cast<double>(tone.played_level));
    // Emptied first so that show_heading can print all the lines whether or not the tone is
    // clipped.
    for (int i = 3; i < tone_heading_count; ++i)
        lines[i][0] = 0;
    if (!tone.clipped) return;
    std::snprintf(lines[3], b, "clipped: at most");
    // After clipping, the level played is also the highest this output can reach.
    std::snprintf(lines[4], b, "%.1f dB SPL", static_cast<double>(tone.played_level));
    std::snprintf(lines[5], b, "on this output");
}
