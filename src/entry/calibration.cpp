// The in-ear and cavity calibrations, their checks, the CAL files and their display.
#include "entry/calibration.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "acquisition/artifact_bar.h"
#include "acquisition/averaging.h"
#include "acquisition/run_result.h"
#include "base/run_state.h"
#include "base/settings.h"
#include "base/text_field.h"
#include "datafiles/abr_file.h"
#include "datafiles/cal_file.h"
#include "datafiles/counter_file.h"
#include "datafiles/record_name.h"
#include "datafiles/result_math.h"
#include "datafiles/token_file.h"
#include "datafiles/work_file.h"
#include "dsp/bridge.h"
#include "entry/abr_entry.h"
#include "entry/check_fit.h"
#include "entry/stim_list.h"
#include "numeric/spectrum.h"
#include "platform/path.h"
#include "stimulus/stimulus.h"
#include "stimulus/stimulus_output.h"
#include "ui/display_layout.h"
#include "ui/event_codes.h"
#include "ui/events.h"
#include "ui/plot.h"
#include "ui/screen.h"
#include "ui/status_field.h"

// Measures how each output sounds in the ear by playing a chirp, and turns the recording into a
// table of response per frequency bin. For the ear, output 0 and then output 1 are recorded in
// pairs of blocks, whose sum gives the response and whose difference gives the noise; the tables
// stay pending until the operator accepts them, and only then are they made current and written to
// the work file. The cavity path stores one recording under a numbered name, and a stored file can
// be read back and drawn. The paths share the sums in abr, stim_params, out_atten and
// settings.work, so each overwrites what an earlier step left there.
cal_tone_list cal_tones;
// The pending tables count for nothing until calibrate_in_ear copies them to cal_tables. An empty
// work_name means that no accepted work file stands behind them.
calibration_state calibration;

namespace {

int32_t pair_sums[2 * stim_slot_words];  // the pair's two blocks of N sums
// The pair's blocks as floats, less the mean that both share.
float block[2][stim_slot_words];
// Magnitudes per bin for compute_calibration, valid below half the block length.
float noise[stim_slot_words / 2], response[stim_slot_words / 2], chirp[stim_slot_words / 2];
// Tells a device error from the operator's abort, since wait_for_block reports both as an abort.
// calibrate_in_ear clears it before measuring and reads it afterwards.
int device_failed;

constexpr int channel_colour[2] = {BLUE, RED};

void clear_status_panel() {
    const panel_scope scope;
    box_draw(info_panel);
}

// The two mouse rows of the control panel while pairs are measured.
void show_control_rows() {
    const panel_scope scope = box_text(stimulus_panel);
    // wait_for_block acts on these positions by number, row 1 to end after the pair and row 2 to
    // abort, so a text that moves needs its number changed there.
    text_printf(stimulus_panel.left + 4, stimulus_panel.top + line_height, "%-16s",
                "End after pair");
    text_printf(stimulus_panel.left + 4, stimulus_panel.top + 2 * line_height, "%-16s", "Abort");
}

// Waits for the bridge to finish a block, handling the keys meanwhile. 1 when the block is in,
// 0 when the operator or the device ended the measurement (*abort set), or after a click on row
// 1 with *stop set (the block still comes in).
int wait_for_block(bool* abort, bool* stop) {
    for (;;) {
        dsp_poll();
        // Looked at before the remaining count, so that a device error ends the wait instead of
        // leaving the loop to poll for a block.
        if (dsp_last_error().code != 0) {
            device_failed = 1;
            *abort = true;
            return 0;
        }
        // Starts above zero, so the block counts as unfinished unless dsp_remaining says
        // otherwise.
        uint16_t left = 1;
        dsp_remaining(&left);
        if (left == 0) return 1;
        const int key = event_poll();
        if (key == 0) continue;
        event_post(0);
        if (key == KEY_ESC || key == EV_QUIT) {
            *abort = true;
            return 0;
        }
        if (key == EV_CLICK) {
            const mouse_point m = mouse_position();
            const int row = control_panel_row(m.x, m.y);
            if (row == 2) {
                *abort = true;
                return 0;
            }
            // Only noted here: the loop goes on until the block is in, and measure_pairs looks at
            // the flag after the whole pair. A click during the first block therefore still lets
            // the second one be measured.
            if (row == 1) *stop = true;
        } else {
            limit_key(key);
        }
    }
}

// Runs of refused bins as "a-b Hz" texts, at most three, into out.
void refused_ranges(const cal_table& t, char* out, std::size_t size) {
    // Must be an empty text first, because the ranges are appended with strncat, which cuts
    // whatever exceeds size. With rate 40000 and n 1000 a bin is 40 Hz wide, so refused bins 5 to
    // 7 read "200-280 Hz".
    out[0] = 0;
    const int half = t.n / 2;
    int shown = 0, more = 0;
    // Bin 0 is left out, as compute_calibration neither measures nor counts it.
    for (int k = 1; k < half;) {
        if (t.H[k] > 0) {
            ++k;
            continue;
        }
        int end = k;
        // Written as a negated comparison so that a NaN would count as refused too.
        while (end + 1 < half && !(t.H[end + 1] > 0))
            ++end;
        if (shown < 3) {
            const double f0 = static_cast<double>(k) * t.rate / t.n;
            const double f1 = static_cast<double>(end) * t.rate / t.n;
            char range[48];
            if (end == k)
                std::snprintf(range, sizeof range, "%s%.0f Hz", shown ? ", " : "", f0);
            else
                std::snprintf(range, sizeof range, "%s%.0f-%.0f Hz", shown ? ", " : "", f0, f1);
            std::strncat(out, range, size - std::strlen(out) - 1);
            ++shown;
        } else {
            // From the fourth range on, bins are counted, not ranges.
            more += end - k + 1;
        }
        k = end + 1;
    }
    if (more > 0) {
        char tail[40];
        std::snprintf(tail, sizeof tail, " and %d more bins", more);
        std::strncat(out, tail, size - std::strlen(out) - 1);
    }
}

// The refusal of every frequency where the response was not measurable.
void show_refusals() {
    char lines[2][160];
    const char* shown[2] = {};
    for (int c = 0; c < 2; ++c) {
        if (calibration.invalid_bins[c] == 0) continue;
        const cal_table& t = calibration.pending[c];
        // Bins 1 to n/2 - 1 make n/2 - 1 in all, so this means that every one was refused. A table
        // left at n = 0 by an early return of compute_calibration also lands here, since its bound
        // is then -1.
        if (calibration.invalid_bins[c] >= t.n / 2 - 1) {
            std::snprintf(lines[c], sizeof lines[c],
                          "Output %d: no response above the noise at any frequency.", c + 1);
        } else {
            char ranges[120];
            refused_ranges(t, ranges, sizeof ranges);
            std::snprintf(lines[c], sizeof lines[c], "Output %d refused at %s", c + 1, ranges);
        }
        shown[c] = lines[c];
    }
    if (!shown[0] && !shown[1]) return;
    stim_message({shown[0], shown[1], "These frequencies are not played in the ear."});
}

// The highest full-scale level any tone of the list would reach, with its output and frequency.
struct loudest_tone {
    double level;
    int output;
    double freq;
};
loudest_tone loudest_of(const cal_tone_list& tones) {
    // Output -1 stays when no tone has a known level, and the caller then gives no warning.
    loudest_tone l{-1e300, -1, 0};
    for (int i = 0; i < tones.count && i < cal_tone_capacity; ++i) {
        const int c = tones.output[i] == 1 ? 1 : 0;
        // Uses the pending table because the question of acceptance has not been asked yet. A
        // refused bin gives NAN, which the next test drops.
        const double L = cal_full_scale_level(calibration.pending[c], tones.freq[i]);
        if (std::isfinite(L) && L > l.level) l = {L, c, tones.freq[i]};
    }
    return l;
}

// The tones to check at: the list's, or the current stimulus's tones.
cal_tone_list tones_to_check() {
    // Has to run before measure_channel, which overwrites the types in stim_params. Types other
    // than these three add no tone, so the result may be empty.
    if (cal_tones.count > 0) return cal_tones;
    cal_tone_list t{};
    for (int c = 0; c < 2; ++c) {
        const int type = stim_params.type[c];
        if (type == STIM_BURST || type == STIM_RAMPED || type == STIM_CONTINUOUS) {
            t.freq[t.count] = stim_params.freq[c];
            t.output[t.count++] = static_cast<int16_t>(c);
        }
    }
    return t;
}

// Creates the token file, removing a file in the way once.
token_file* create_once_more(const char* name) {
    token_file* f = tcreate(name);
    if (!f) {
        path_remove(name);
        f = tcreate(name);
    }
    return f;
}

void cannot_create() {
    stim_message({"Can't create calibration file."});
}

}  // namespace

void calibration_reset() {
    // Clearing byte by byte suits plain data only, so calibration_state must not gain members with
    // constructors. The accepted cal_tables are left as they are.
    std::memset(&calibration, 0, sizeof calibration);
    cal_tones = cal_tone_list{};
    device_failed = 0;
}

int control_panel_row(int x, int y) {
    const screen_box& b = stimulus_panel;
    if (x < b.left || x > b.right || y < b.top || y > b.bottom || line_height <= 0) return 0;
    // Text row r has its cells from top + r x line_height - (ascent + 3) downwards.
    const int first = b.top + line_height - (font_ascent + 3);
    // Needed before the division, which rounds towards zero and would put a point just above the
    // first row into row 1.
    if (y < first) return 0;
    // With top 100, line_height 16 and font_ascent 12, first is 101: y 101 to 116 gives row 1 and
    // y 117 gives row 2.
    return (y - first) / line_height + 1;
}

// Returns 1 when the key moved the rejection limit. Any other key returns 0 before anything is
// changed or drawn.
int limit_key(int code) {
    int counts = avg.limit_counts;
    switch (code) {
        case KEY_LEFT: counts -= 2; break;
        case KEY_RIGHT: counts += 2; break;
        case KEY_CTRL_LEFT: counts -= 20; break;
        case KEY_CTRL_RIGHT: counts += 20; break;
        case KEY_HOME: counts = static_cast<int>(0.8 * avg.level); break;
        case KEY_END: counts = static_cast<int>(avg.level + 0.5); break;
        default: return 0;
    }
    averaging_set_limit_counts(counts);
    // Computed from avg.limit_counts after the call above, not from counts, so the setting follows
    // the limit actually held. 500 counts at a sensitivity of 2000 give 250. A zero sensitivity
    // leaves the setting alone.
    if (settings.AD_sensitivity != 0)
        settings.limit = static_cast<float>(avg.limit_counts * 1000.0 / settings.AD_sensitivity);
    artifact_bar_draw();
    return 1;
}

// Adds accepted pairs to abr.A1 and abr.A2, which the caller must have zeroed, and returns the
// blocks read, or their complement after an abort. A rejected pair does not count towards wanted,
// so the loop runs until enough pass or the operator or device ends it.
int measure_pairs(int wanted) {
    const int n = std::clamp(settings.work.size, 1, stim_slot_words);
    const int address = stim_slot_sum_a;  // the calibration always listens on input A
    int blocks = 0;
    bool abort = false, stop = false;
    probe_check.pairs = 0;
    if (!avg.set) averaging_clear();
    while (probe_check.pairs < wanted && !abort) {
        for (int half = 0; half < 2 && !abort; ++half) {
            // Leaves only the inner loop; the test of abort after it then drops the unfinished
            // pair.
            if (!wait_for_block(&abort, &stop)) break;
            // The sums, and after the second block the record, are read before the two dsp_run
            // calls that lead on to the next block.
            dsp_read_sums(address, n, pair_sums + half * n);
            if (half == 1) {
                uint16_t record[4];
                dsp_read(dsp_record_address, 4, record);
                for (int i = 0; i < 4; ++i)
                    avg.peaks[i] = static_cast<int16_t>(record[i]);
            }
            dsp_run(1);
            dsp_run(0);
            ++blocks;
        }
        if (abort) break;
        // One mean is taken over both blocks, not one for each, so a shift between them survives:
        // means of 10 and 14 become -2 and 2, and the difference still shows -4.
        window_moments both{0, 0, 0};
        for (int h = 0; h < 2; ++h)
            for (int i = 0; i < n; ++i) {
                block[h][i] = static_cast<float>(pair_sums[h * n + i]);
                add_value(both, block[h][i]);
            }
        const double mean = moments_mean(both);
        for (int h = 0; h < 2; ++h)
            for (int i = 0; i < n; ++i)
                block[h][i] = static_cast<float>(block[h][i] - mean);
        // What repeats in both blocks cancels in the difference, so reject_set judges the
        // disturbance and not the response. The second half of the set is zeroed so that nothing
        // from an earlier pair is judged.
        for (int i = 0; i < n; ++i) {
            avg.set[i] = block[0][i] - block[1][i];
            avg.set[n + i] = 0;
        }
        const bool pass = reject_set(0) == 0;
        // A calibration keeps a pair even when it was rejected, so there each pass through the
        // loop counts and wanted is reached without repeats.
        if (pass || probe_check.calibrating) {
            for (int i = 0; i < n; ++i) {
                abr.A1[i] += block[0][i];
                abr.A2[i] += block[1][i];
            }
            ++probe_check.pairs;
            if (!probe_check.calibrating) {
                // Each of A1 and A2 holds one block per accepted pair, hence the divisor of twice
                // the pairs. The sum is shown in green as the response, the difference in red as
                // the noise.
                if (spectrum_of_average(abr.A1, abr.A2, 2.0f * probe_check.pairs, AVERAGE_SUM) >
                        0 &&
                    power_spectrum() > 0)
                    spectrum_show(spectrum.values, spectrum.M, settings.FFTkHz, settings.FFTdB,
                                  LIGHTGREEN, 1);
                if (spectrum_of_average(abr.A1, abr.A2, 2.0f * probe_check.pairs,
                                        AVERAGE_DIFFERENCE) > 0 &&
                    power_spectrum() > 0)
                    spectrum_show(spectrum.values, spectrum.M, settings.FFTkHz, settings.FFTdB,
                                  LIGHTRED, 0);
            }
        }
        if (stop) break;
    }
    // The complement rather than the negative, so that an abort before the first block still reads
    // as negative: 0 becomes -1, and 3 becomes -4.
    return abort ? ~blocks : blocks;
}

// The level in dB SPL that output would reach at frequency f without attenuation. NAN stands for a
// bad table, a frequency outside it or a refused bin, so callers must test with isfinite.
double cal_full_scale_level(const cal_table& t, double f) {
    if (t.n < 2 || t.n > cal_table_capacity || t.rate <= 0 || !std::isfinite(f)) return NAN;
    const double k = frequency_bin(f, t.n, t.rate);
    // Negated so that a NaN bin is refused as well, before it is cast to an index.
    if (!(k >= 0 && k < t.n / 2)) return NAN;
    const double H = t.H[static_cast<int>(k)];
    const double per_pa = static_cast<double>(settings.AD_sensitivity) * settings.MP_sensitivity;
    if (!(H > 0) || !std::isfinite(H) || !(per_pa > 0)) return NAN;
    const double peak_pa = stim_full_scale * H / per_pa;
    // The square root of 2 turns the sine's peak into its RMS value. A peak of 1000 x sqrt(2)
    // times reference_pressure gives 60 dB.
    return 20 * std::log10(peak_pa / (std::sqrt(2.0) * reference_pressure));
}

// Fills the pending table of output c from the sums of the first and second blocks and returns how
// many bins from 1 to n/2 - 1 were refused.
int compute_calibration(int c, int pairs, const float* first, const float* second) {
    cal_table& t = calibration.pending[c];
    const int n = settings.work.size;
    const int half = n / 2;
    // Stays 0 until the spectra are done, so that after an early return cal_full_scale_level
    // answers NAN for the table.
    t.n = 0;
    t.rate = settings.work.rate;
    std::fill(std::begin(t.H), std::end(t.H), 0.0f);
    if (n < 4 || n > stim_slot_words || pairs < 1) return std::max(half - 1, 0);
    if (!spectrum.values || spectrum.M != n) spectrum_workspace(1);
    // Without a workspace of the right length every bin is reported as refused.
    if (spectrum.M != n) return half - 1;
    const float divisor = 2.0f * pairs;
    // The three spectra share one workspace, so each is copied out by magnitude before the next is
    // computed. The difference holds the noise, the sum the response.
    spectrum_of_average(first, second, divisor, AVERAGE_DIFFERENCE);
    power_spectrum();
    magnitude(noise, half);
    spectrum_of_average(first, second, divisor, AVERAGE_SUM);
    power_spectrum();
    magnitude(response, half);
    spectrum_of_samples(stim_master);  // already a power spectrum
    magnitude(chirp, half);

    // Undoes the attenuation, so that H refers to full output. At 20 dB g is 0.1, and a response
    // of 5 to a chirp magnitude of 100 gives H = 5 / (0.1 x 100) = 0.5.
    const double g = std::pow(10.0, -settings.cal_atten / 20.0);
    double strongest = 0;
    for (int k = 1; k < half; ++k)
        strongest = std::max(strongest, double{chirp[k]});
    t.n = n;
    int refused = 0;
    for (int k = 1; k < half; ++k) {
        double noise_power = 0;
        int count = 0;
        // The window is cut at both ends of the spectrum, so count is smaller there and the mean
        // stays a mean of real bins.
        for (int j = std::max(1, k - cal_noise_half_width);
             j <= std::min(half - 1, k + cal_noise_half_width); ++j, ++count)
            noise_power += double{noise[j]} * noise[j];
        noise_power /= std::max(count, 1);
        const double r = response[k];
        const double H = r / (g * chirp[k]);
        // Both sides of the noise test are powers. Bins where the chirp is below a thousandth of
        // its strongest bin are refused, because dividing by so little would inflate H. A silent
        // recording without noise would pass the noise test as 0 >= 0; the tests on r and H stop
        // it.
        const bool valid = r > 1e-30 && r * r >= cal_min_signal_to_noise * noise_power &&
                           chirp[k] > 1e-3 * strongest && std::isfinite(H) && H > 0;
        t.H[k] = valid ? static_cast<float>(H) : 0.0f;
        if (!valid) ++refused;
    }
    return refused;
}

// Returns 1 when output c was measured, 0 when preparing failed or the measurement was aborted.
// Output 0 must be measured before output 1, because the end of this function puts the two
// recordings together.
int measure_channel(int c) {
    stimulus_params& p = stim_params;
    p.type[c] = STIM_CHIRP;
    // The other output is silent, so the recording belongs to output c alone.
    p.type[1 - c] = STIM_NONE;
    p.atten[0] = p.atten[1] = settings.cal_atten;
    // Playback is a failure here, unlike in a single test, since nothing would be recorded.
    if (stim_prepare_output() != STIM_OK) return 0;
    show_control_rows();
    const int n = std::clamp(settings.work.size, 0, stim_slot_words);
    std::fill(abr.A1, abr.A1 + n, 0.0f);
    std::fill(abr.A2, abr.A2 + n, 0.0f);
    const int read = measure_pairs(probe_check.pairs_wanted);
    // Comes before the test of the result so that it is also done after an abort.
    dsp_run(1);
    if (read < 0 || probe_check.pairs == 0) return 0;

    // Needs the two sums apart, so it must come before A2 is added into A1.
    calibration.invalid_bins[c] = compute_calibration(c, probe_check.pairs, abr.A1, abr.A2);
    for (int i = 0; i < n; ++i)
        abr.A1[i] += abr.A2[i];
    // Two blocks per pair, each of work.sweeps sweeps: 1 pair at 100 sweeps is 200.
    probe_draw(abr.A1, n, 2 * probe_check.pairs * settings.work.sweeps, channel_colour[c]);

    // Measuring output 1 zeroes A1 and A2, so output 0's recording waits in probe_check.saved.
    // Afterwards A1 holds output 0 and A2 output 1, the order in which write_cal_file stores them.
    if (c == 0) {
        std::copy(abr.A1, abr.A1 + n, probe_check.saved);
    } else {
        std::copy(abr.A1, abr.A1 + n, abr.A2);
        std::copy(probe_check.saved, probe_check.saved + n, abr.A1);
    }
    return 1;
}

// Returns 1 when the operator accepted, even if the work file could not be written, and 0 after an
// abort or a refusal, when cal_tables keep their earlier contents.
int calibrate_in_ear() {
    // Taken first, since measuring replaces the stimulus types it reads.
    const cal_tone_list tones = tones_to_check();
    copy_text(calibration.work_name, cal_work_file);
    out_atten[0] = out_atten[1] = settings.cal_atten;
    settings.work.sweeps = settings.cal_swps;
    probe_check.sweeps = settings.cal_swps;
    averaging_begin();
    averaging_set_window();
    artifact_bar_attach();
    artifact_bar_draw();
    clear_status_panel();
    // Its preview in pressure, like every display of the calibration.
    stim_select(stim_chirp_name, UNIT_PASCAL);

    // Makes measure_pairs keep rejected pairs and draw no spectra. It is cleared right after the
    // measurement, before any return, so that later checks reject again.
    probe_check.calibrating = 1;
    probe_check.pairs_wanted = 1;
    device_failed = 0;
    // Output 1 is not tried once output 0 has failed.
    const bool measured = measure_channel(0) && measure_channel(1);
    probe_check.calibrating = 0;
    if (!measured) {
        if (device_failed) stim_message({dsp_last_error().line1, dsp_last_error().line2});
        const char* lines[] = {"Calibration has been aborted",
                               "Press any key or mouse, back to Checkfit"};
        stim_box(0, 2, lines);
        calibration.work_name[0] = 0;
        return 0;
    }
    clear_status_panel();
    show_refusals();

    // The question, preceded by a warning when a tone could become far louder than allowed.
    char warning[2][96];
    const char* lines[4];
    int n = 0;
    const loudest_tone loud = loudest_of(tones);
    if (loud.output >= 0 && loud.level > settings.MAX_level + cal_level_margin_db) {
        std::snprintf(warning[0], sizeof warning[0],
                      "At full scale output %d would give %.0f dB SPL at %.0f Hz,", loud.output + 1,
                      loud.level, loud.freq);
        std::snprintf(warning[1], sizeof warning[1], "more than MAX_level + %.0f dB (%.0f dB SPL).",
                      cal_level_margin_db, settings.MAX_level + cal_level_margin_db);
        lines[n++] = warning[0];
        lines[n++] = warning[1];
    }
    lines[n++] = "Accept the Check Fit and Calibration ?";
    if (stim_box(1, n, lines) != 1) {
        calibration.work_name[0] = 0;
        return 0;
    }
    cal_tables[0] = calibration.pending[0];
    cal_tables[1] = calibration.pending[1];
    // A failed write only empties work_name; the accepted tables stay in use.
    if (write_cal_file(cal_work_file, 2) != 0) calibration.work_name[0] = 0;
    return 1;
}

// Returns 0 when the file is in place, 1 on failure, and passes on 2 from save_work_file, which
// cavity_calibration takes as a name already in use. With count 2 the records come from A1 and A2,
// with count 1 from probe_check.saved.
int write_cal_file(const char* name, int count) {
    if (!name || !*name || count < 1 || count > cal_max_records) return 1;
    const std::string work = std::string(name) + ".tmp";
    token_file* f = create_once_more(work.c_str());
    if (!f) {
        cannot_create();
        return 1;
    }
    token_set_type(*f, "ABR");
    abr.size = std::clamp(settings.work.size, 0, token_max_words + 1);
    abr.header.rate = settings.work.rate;
    abr.sweeps = count == 2 ? settings.cal_swps : probe_check.sweeps;
    copy_text(abr.stimulus_text, stim_name);
    // The attenuations the recording was played with, and the device that recorded it.
    abr.signal_atten = stim_params.atten[0];
    abr.masker_atten = stim_params.atten[1];
    abr.simulated = static_cast<int16_t>(dsp_simulated());
    abr.limit_counts = static_cast<int16_t>(std::clamp(avg.limit_counts, 0, 32767));
    bool failed = layout_abr(*f, count) != 0;
    if (!failed && count == 2) {
        // A failed first record skips the second, but the file is still closed below, and failed
        // keeps it from being named.
        failed = store_record(*f, 1, 2 * probe_check.pairs, abr.A1) <= 0 ||
                 store_record(*f, 2, 2 * probe_check.pairs, abr.A2) <= 0;
    } else if (!failed) {
        failed = store_record(*f, 1, 1, probe_check.saved) <= 0;
    }
    // Named only when written whole: a write that failed in part shows in what the close says.
    // The tone list's work file is replaced by each calibration; a final name never is.
    const bool whole = tclose(f) == 0 && !failed;
    const int named = !whole ? 1
                      : std::strcmp(name, cal_work_file) == 0
                          ? replace_work_file(work.c_str(), name)
                          : save_work_file(work.c_str(), name);
    if (named != 0) {
        path_remove(work.c_str());
        // For 2 there is no message, because the caller goes on to the next serial.
        if (named != 2) cannot_create();
        return named;
    }
    return 0;
}

int cavity_calibration() {
    char name[record_name_max + 1];
    int serial = 0;
    int written = 2;
    // A name taken between the search and the rename: the next free one.
    while (written == 2) {
        if (make_record_name('A', "CAL", name, sizeof name, serial, "BIN") != 0) {
            cannot_create();
            return 1;
        }
        written = write_cal_file(name, 1);
        // Without this step the search would start again from the serial just refused.
        if (written == 2) ++serial;
    }
    if (written != 0) return 1;
    // One past the serial used, so serial 4 leaves 5. It is stored only once the recording has its
    // final name.
    run.cal_count = serial + 1;
    write_counter_file();
    saved_message(name, nullptr);
    return 0;
}

// Labels a cavity recording through the patient fields, with the test date in place of the birth
// date. A null id leaves p.id unchanged, and a long one is cut to fit with its zero.
void cavity_patient(patient_info& p, int year, int month, int day, const char* id) {
    copy_text(p.last_name, "Calibration");
    copy_text(p.first_name, "Daily");
    test_date_text(year, month, day, p.birth_date, sizeof p.birth_date);
    if (id) copy_text(p.id, std::string_view(id).substr(0, sizeof p.id - 1));
}

void cavity_calibration_routine() {
    int year = 0, month = 0, day = 0;
    today(year, month, day);
    cavity_patient(abr.patient, year, month, day, environment_value("ID"));
    status_show("CAVITY");
    // entry_select_device has already told the operator why, so nothing more is shown.
    if (entry_select_device() != 0) return;
    stim_apply_settings();
    if (check_fit(1) == 0) cavity_calibration();
}

int show_cal_file(const char* name) {
    float* const data[cal_max_records] = {abr.A1, abr.A2};
    cal_contents c{};
    const int result = read_cal_file(name, c, data);
    if (result != CAL_OK) {
        stim_message({name, cal_error_text(result)});
        return 1;
    }
    // The file's rate and size replace the working ones before the chirp is selected and the
    // records are drawn.
    settings.work.rate = c.rate;
    settings.work.size = c.size;
    abr.size = c.size;
    abr.header.rate = c.rate;
    abr.Target = c.Target;
    abr.simulated = static_cast<int16_t>(c.simulated);
    abr.patient = c.patient;
    copy_text(abr.data_file_name, name);
    for (int r = 0; r < c.records; ++r) {
        const cal_record_info& info = c.record[r];
        // Only the chirp is made again; any other name is shown, not looked up as a file.
        if (std::strcmp(info.stimulus, stim_chirp_name) == 0)
            stim_select(stim_chirp_name, UNIT_PASCAL);
        else
            copy_text(stim_name, info.stimulus);
        // Set again for each record before it is drawn, so after the loop the last record's
        // attenuations remain.
        out_atten[0] = info.signal_atten;
        out_atten[1] = info.masker_atten;
        probe_draw(data[r], c.size, info.sweeps, channel_colour[r], r == 0 ? 1 : 0);
    }
    return 0;
}
