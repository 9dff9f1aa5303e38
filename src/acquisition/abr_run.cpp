// The ABR test driver: the work file, the pass loop over the bridge's sets, the operator's keys
// and the storing and naming of the result.
#include "acquisition/abr_run.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "acquisition/artifact_bar.h"
#include "acquisition/averaging.h"
#include "acquisition/quality.h"
#include "acquisition/quality_display.h"
#include "acquisition/run_panel.h"
#include "acquisition/run_result.h"
#include "acquisition/stop_thresholds.h"
#include "acquisition/sweep_file.h"
#include "base/rounding.h"
#include "base/run_state.h"
#include "base/settings.h"
#include "base/text_field.h"
#include "datafiles/abr_file.h"
#include "datafiles/counter_file.h"
#include "datafiles/record_name.h"
#include "datafiles/result_math.h"
#include "dsp/bridge.h"
#include "dsp/round_trip.h"
#include "platform/clock.h"
#include "platform/sim_card.h"
#include "stimulus/stimulus.h"
#include "stimulus/stimulus_output.h"
#include "ui/event_codes.h"
#include "ui/events.h"
#include "ui/menu.h"
#include "ui/status_field.h"
#include "ui/view.h"

test_state test;

namespace {

constexpr const char* status_running = "ABR test     ";
constexpr const char* restart_question = "Discard the average and restart?";

// [SECTION] Seams

void no_action() {}
void (*pass_observer)() = no_action;
int box_question(int n, const char* const* lines) {
    return decide_lines(1, n, lines);
}
test_question ask_routine = box_question;

// [SECTION] The bridge

// Arms the bridge for the sets of buffer set `set`; the rate the bridge answers is the working
// rate.
void arm(int set) {
    const int rate = arm_set(2, settings.work.size, test.skip, set);
    if (rate > 0) settings.work.rate = rate;
    test.buffer_set = set;
}

// Arms the bridge for one set from buffer set `set` and starts it.
void start_set(int set) {
    dsp_run(1);
    arm(set);
    dsp_run(0);
}

// Restarts the bridge for the set in force from its start (its sums are cleared at set-up).
void restart_set() {
    if (test.playback) return;
    dsp_run(1);
    dsp_run(0);
}

int set_complete() {
    if (test.playback) return test.pacing_off || sweep_pacing_due();
    if (dsp_poll() <= 0) return 0;
    uint16_t left = 1;
    dsp_remaining(&left);
    return left == 0;
}

int32_t sum_values[max_sweep_points];

// The set out of the bridge into the averaging's current set: sums, peaks, per-sweep values.
// 0, or 1 when the set was not played and recorded in step (an xrun) and is discarded.
int take_live_set() {
    const int n = settings.work.size;
    const int xruns = dsp_xruns();
    uint16_t record[4] = {};
    uint16_t monitor[2 * dsp_monitor_length] = {};
    for (int c = 0; c < 2; ++c) {
        dsp_read_sums(dsp_params.sum[c], n, sum_values);
        for (int i = 0; i < n; ++i)
            avg.set[c * n + i] = static_cast<float>(sum_values[i]);
    }
    dsp_read(dsp_record_address, 4, record);
    dsp_read(dsp_monitor_address, 2 * dsp_monitor_length, monitor);
    dsp_run(1);
    // Buffer set 1 exists only with a masker: the sets alternate so that the masker's polarity
    // does; without one the block in force stays.
    if (test.masker) arm(avg.pairs % 2 == 0 ? 1 : 0);
    dsp_run(0);
    for (int k = 0; k < 4; ++k)
        avg.peaks[k] = static_cast<int16_t>(record[k]);
    int16_t per_sweep[2][dsp_monitor_length];
    for (int k = 0; k < dsp_monitor_length; ++k) {
        per_sweep[0][k] = static_cast<int16_t>(monitor[k]);
        per_sweep[1][k] = static_cast<int16_t>(monitor[dsp_monitor_length + k]);
    }
    take_single_point(per_sweep[0], per_sweep[1]);
    return xruns > 0 ? 1 : 0;
}

// [SECTION] One set

void show_accepted() {
    run_panel_accepted(avg.half + 2 * avg.pairs, test.sets_collected, test.discarded_sets);
}

// The set out of the sweep file into the averaging's current set; 0 when none was read.
int take_played_set() {
    const int read = sweep_read_set(test.paused);
    if (read == SWEEP_NO_SET) return 0;
    // The playback ran out: every further set is rejected until the operator ends the test.
    if (read == SWEEP_END) test.paused = 1;
    take_single_point(avg.per_sweep[0], avg.per_sweep[1]);
    return 1;
}

void handle_set() {
    if (test.playback) {
        if (!take_played_set()) return;
    } else if (take_live_set() != 0) {
        // Sweeps of this set were never played or recorded: it is neither paired nor counted.
        ++test.discarded_sets;
        show_accepted();
        return;
    }
    const int recording = settings.Run_mode == RUN_RECORD;
    const int record_length = recording ? sweep_write_set() : 0;
    if (!test.paused) ++test.sets_collected;
    const int outcome = average_set(test.paused);
    test_draw_set();
    // A rejected set leaves nothing in the sweep file.
    if (outcome == SET_REJECTED && recording) sweep_unwrite_set(record_length);
    if (outcome == SET_PAIRED) {
        test.pairs_left = test.working_max - avg.pairs;
        run_panel_pairs_left(test.pairs_left);
        measure_pair(avg.pairs, test.sets_collected);
        if (settings.Show_QM == 1) quality_lines();
        plot_history(avg.pairs);
        if (avg.pairs == 1) test.redraw_request = 1;
    }
    show_accepted();
}

// [SECTION] Keys

void restart_test() {
    averaging_clear();
    quality_restart();
    run_panel_draw(test.list_run);
    test.working_max = settings.work.sets;
    test.pairs_left = test.working_max;
    run_panel_sets_left(test.pairs_left, settings.work.sweeps);
    test.sets_collected = 0;
    show_accepted();
    sweep_rewind();
    restart_set();
    ++test.restarts;
}

// The quality display after F3 changed the first track: the lines (the noise line follows the
// track) and, once a pair is in, the history plot started again on the new track. The earlier
// pairs are not plotted again: the plot starts at pair 1 with the current values, and the next
// pairs join on from there.
void redraw_history() {
    if (settings.Show_QM == 1) quality_lines();
    if (avg.pairs > 0) plot_history(1);
}

void handle_key(int code) {
    const view_key_result r = view_key(code, 0);
    if (r.handled && !r.leave) {
        if (r.redraw && avg.pairs > 0) test_draw_averages();
        if (r.cursor_moved) test_cursor_line();
        if (r.history_redraw) redraw_history();
        return;
    }
    if (r.leave || code == KEY_ESC) {
        if (test_ask("Do you want to terminate this test?")) {
            record_event(QE_OPERATOR_QUIT, test.start_ms, avg.pairs, test.sets_collected);
            test.list_run = 0;
        }
        return;
    }
    switch (code) {
        case KEY_F8:
            if (test_ask("Is this ABR waveform acceptable?")) {
                record_event(QE_OPERATOR_OK, test.start_ms, avg.pairs, test.sets_collected);
                test.ok_flag = 1;
                test_show_accepted(1);
            }
            test.redraw_request = 1;
            return;
        case KEY_F10:
            test.paused = !test.paused;
            status_show(test.paused ? "PAUSE COLLECT" : status_running);
            return;
        case 'X':
            test.working_max = test_open_max_pairs;
            settings.work.sets = test_open_max_pairs;
            test.pairs_left = test_open_max_pairs - avg.pairs;
            run_panel_pairs_left(test.pairs_left);
            test.redraw_request = 1;
            return;
        case 'Z':
            if (test_ask(restart_question)) restart_test();
            return;
        case '`':
            if (test.playback) test.pacing_off = !test.pacing_off;
            return;
        default: threshold_key(code); return;
    }
}

// [SECTION] Start and end

// The work file goes: closed as it is, and the test has none.
void drop_work_file() {
    if (test.work) tclose(test.work);
    test.work = nullptr;
}

// 1 when the settings give a test the buffers can hold; else the operator is told (sizes the
// buffers cannot hold) or not (no sets or points), the work file goes and the answer is 0.
int test_shape_fits() {
    if (settings.sets <= 0 || settings.size <= 0) return 0;
    if (settings.sweeps >= 1 && settings.sweeps <= max_sweeps_per_set &&
        settings.size <= max_test_points)
        return 1;
    char lines[2][64];
    std::snprintf(lines[0], sizeof lines[0], "Sweeps per set must be 1 to %d and points",
                  max_sweeps_per_set);
    std::snprintf(lines[1], sizeof lines[1], "per sweep (size %d) at most %d.",
                  static_cast<int>(settings.size), max_test_points);
    press_any_key({lines[0], lines[1]});
    drop_work_file();
    return 0;
}

// With the round-trip check on, a live test on a real card starts only when a click through the
// loopback comes back within a sample of where it was played.
int round_trip_allows() {
    if (!settings.Round_trip || test.playback || dsp_simulated()) return 1;
    const dsp_round_trip_result r = dsp_round_trip_measure();
    if (dsp_round_trip_accepts(r)) return 1;
    char line[80];
    dsp_round_trip_text(r, line, sizeof line);
    press_any_key({line, "The test does not start: the round trip is off by more than 1 sample."});
    drop_work_file();
    return 0;
}

// What the stimulus and the run mode make of the test: skip count, alternating buffer sets,
// playback.
void take_test_mode() {
    const auto continuous = [](int type) { return type == STIM_CONTINUOUS || type == STIM_CHIRP; };
    test.skip = continuous(stim_params.type[0]) || continuous(stim_params.type[1]) ? 1 : 0;
    test.masker = stim_params.type[1] != STIM_NONE;
    test.playback = settings.Run_mode == RUN_PLAYBACK;
    test.pacing_off = 0;
}

// The result's fixed fields, from the working copies and the stimulus.
void result_fixed_fields() {
    const auto& w = settings.work;
    auto& h = abr.header;
    h.version = abr_version;
    h.Wt_Av = static_cast<int16_t>(w.Wt_Av);
    h.AQM = static_cast<int16_t>(w.AQM);
    h.PQM = static_cast<int16_t>(w.PQM);
    h.channels = static_cast<int16_t>(settings.EP_channel & 3);
    h.gain_unit = abr_gain_unit;
    h.gain_code = abr_gain_code(amp_gain_number());
    h.history_records = static_cast<int16_t>(settings.Make_Template ? 3 : 1);
    h.electrode_polarity = static_cast<int16_t>(test.playback ? 1 : 0);
    h.rate = w.rate;
    h.pairs = 0;
    h.restarts = 0;
    abr.size = w.size;
    abr.sweeps = w.sweeps;
    abr.sets = w.sets;
    abr.Target = settings.Target;
    abr.limit = settings.limit;
    abr.params.level = static_cast<int16_t>(test_level);
    abr.params.Min_Sets = static_cast<int16_t>(settings.Min_Sets);
    abr.params.repr1 = settings.repr1;
    abr.params.repr2 = settings.repr2;
    abr.params.VR1 = settings.VR1;
    abr.params.VR2 = settings.VR2;
    abr.params.W_A = abr.params.W_B = 0;
    copy_text(abr.stimulus_text, stim_name);
    abr.signal_atten = stim_params.atten[0];
    abr.masker_atten = stim_params.atten[1];
    // Live, from the device that records; in playback the sweep file's own mark decides.
    abr.simulated = static_cast<int16_t>(test.playback ? 0 : dsp_simulated());
}

// The result's analysis window, single point and threshold, as the averaging has them.
void result_window_fields() {
    abr.params.window_start = static_cast<int16_t>(avg.window.first);
    abr.params.window_end = static_cast<int16_t>(avg.window.end);
    abr.params.single_point = static_cast<int16_t>(avg.window.single);
    abr.limit_counts = static_cast<int16_t>(std::clamp(avg.limit_counts, -32768, 32767));
}

// The driver's counters of a new test, and its time zero at the working rate.
void begin_counters() {
    const double ms_per_point = 1000.0 / std::max(1, settings.work.rate);
    test.time_zero = static_cast<int>(round_half_away(settings.EP_start / ms_per_point));
    test.restarts = 0;
    test.ok_flag = 0;
    test.sets_collected = 0;
    test.discarded_sets = 0;
    test.redraw_request = 0;
    test.first_pass = 1;
    test.working_max = settings.work.sets;
}

// A new result has no marks but its time zero.
void result_first_mark() {
    std::fill(std::begin(abr.params.peak_marks), std::end(abr.params.peak_marks), int16_t{0});
    abr.params.peak_marks[0] = static_cast<int16_t>(std::clamp(test.time_zero, 0, 32767));
}

// Record 1: the stimulus as it is played.
void store_stimulus(token_file& work) {
    const int n = settings.work.size;
    if (!test.playback && stim_make(0) == 0)
        for (int i = 0; i < n; ++i)
            abr.stimulus[i] = stim_buffer[i];
    store_record(work, 1, 1, abr.stimulus);
}

// The work file's layout and record 1; a work file that cannot be laid out goes.
void begin_work_file() {
    if (!test.work) return;
    if (layout_abr(*test.work, abr_records) == 0)
        store_stimulus(*test.work);
    else
        drop_work_file();
}

// The first time the work file of a test that wants one is missing or refused a write, the
// operator is told (through the data files' reporter, a message box on the screen) that the
// result will not be saved; the test goes on (a live one with the bridge stopped while the
// message waits).
void check_work_file(int live) {
    if (!test.work_wanted || test.work_warned || (test.work && !test.work->failed)) return;
    test.work_warned = 1;
    char line[80];
    std::snprintf(line, sizeof line, "The work file %s cannot be written (is the disk full?).",
                  abr_work_file);
    const key_message m =
        press_any_key_lines({line, "The test goes on, but its result will not be saved."});
    if (live) dsp_run(1);
    abr_reporter_call(m.lines, m.count);
    if (live) dsp_run(0);
}

// The key hints, the test panel and the artifact bar of a new test. The hints replace the
// termination line of the test before (in a list run) and its acceptance note.
void show_start() {
    test_show_keys();
    test_show_accepted(0);
    run_panel_draw(test.list_run);
    test_show_simulated(abr.simulated);
    run_panel_sets_left(test.working_max, settings.work.sweeps);
    artifact_bar_attach();
    artifact_bar_draw();
}

// The clock of a new test: its start, the first periodic redraw, the pairs left.
void begin_clock() {
    test.start_ms = clock_ms();
    test.refresh_deadline = test.start_ms + static_cast<long long>(settings.Refresh * 1000.0);
    test.pairs_left = test.working_max;
}

// The level of the final average when the quality is not shown: the standard deviation of
// A1 + A2 over the sweep, in dB re 20 uPa at the probe microphone.
float final_average_level() {
    const int n = settings.work.size;
    window_moments m{0, 0, 0};
    for (int i = 0; i < n; ++i)
        add_value(m, abr.A1[i] + abr.A2[i]);
    const double s = n > 0 ? std::sqrt(std::max(0.0, moments_variance(m))) : 0;
    const double denominator =
        2.0 * avg.W_A * settings.AD_sensitivity * settings.MP_sensitivity * 0.00002;
    const double ratio = denominator != 0 ? s / denominator : 0;
    return static_cast<float>(20.0 * std::log10(std::max(1e-20, ratio)));
}

void store_and_name(int pairs) {
    normalize_sums(pairs);
    abr.params.W_A = avg.W_A;
    abr.params.W_B = avg.W_B;
    abr.header.pairs = static_cast<int16_t>(pairs);
    abr.header.restarts = static_cast<int16_t>(std::min(test.restarts, 32767));
    // The operator may have moved the artifact limit during the test: the records stored now
    // carry the one it ended with, as the index does.
    result_window_fields();
    if (settings.Show_QM == 1) {
        quality_lines();
    } else {
        test.final_level_db = final_average_level();
    }
    test_draw_averages();
    if (settings.Show_QM != 1) test_draw_final_level(test.final_level_db);

    if (test.work) store_results(*test.work, pairs);
    char name[record_name_max + 1] = "";
    const int named = make_record_name('A', "ABR", name, sizeof name, run.abr_count) == 0;
    int year = 0, month = 0, day = 0;
    today(year, month, day);
    test_date_text(year, month, day, abr.test_date, sizeof abr.test_date);
    abr.run_time = static_cast<int16_t>(run_time_seconds(test.start_ms, clock_ms()));
    sweeps_text(settings.work.sweeps, abr.sweeps_text, sizeof abr.sweeps_text);
    acceptance_text(2 * pairs, test.sets_collected, abr.acceptance, sizeof abr.acceptance);
    abr.limit = settings.limit;
    const int recording = settings.Run_mode == RUN_RECORD || run.record_by_data_name;
    if (test.work) {
        const int written_whole = finish_work_file(test.work) == 0;
        save_or_discard(named ? name : "", written_whole, recording);
    } else {
        copy_text(abr.data_file_name, not_saved_name);
        if (recording) write_counter_file();
    }
    summary_panel(0);
    test.stored = 1;
}

}  // namespace

// [SECTION] Interface

void test_working_copies() {
    auto& w = settings.work;
    w.size = settings.size;
    w.sweeps = settings.sweeps;
    w.sets = settings.sets;
    if (w.rate <= 0) w.rate = settings.rate;
    w.Wt_Av = settings.Wt_Av;
    w.AQM = settings.AQM;
    w.PQM = settings.PQM;
}

int test_ask(const char* question) {
    const int live = !test.playback;
    if (live) dsp_run(1);
    const int yes = test_question_ask(1, &question) == 1;
    if (live) dsp_run(0);
    return yes;
}

int run_one_test(int new_file, int list_item) {
    test.list_run = list_item > 0 ? 1 : 0;
    test.list_item = list_item;
    test.work = nullptr;
    test.work_wanted = 0;
    test.work_warned = 0;
    if (new_file) {
        char name[record_name_max + 1];
        test.work_wanted = make_record_name('A', "ABR", name, sizeof name, run.abr_count) == 0;
        if (test.work_wanted) test.work = create_work_file();
    }
    return test_loop();
}

int test_pass() {
    pass_observer();
    if (quit_requested()) return 1;
    const long long now = clock_ms();
    const int periodic = settings.Refresh > 0 && now >= test.refresh_deadline;
    if ((periodic || test.redraw_request) && avg.pairs > 0) {
        test_draw_averages();
        test.refresh_deadline = now + static_cast<long long>(settings.Refresh * 1000.0);
        test.redraw_request = 0;
    }
    if (test.first_pass) {
        test_cursor_line();
        test.first_pass = 0;
    }
    if (set_complete()) handle_set();
    if (!test.playback && dsp_last_error().code > DSP_NO_RUN) {
        // The device stopped streaming: no set will complete, so the test ends with what it has.
        const dsp_failure& f = dsp_last_error();
        press_any_key({f.line1, f.line2});
        test.bridge_failed = 1;
        return 1;
    }
    while (event_poll() != 0 && !quit_requested())
        handle_key(event_wait());
    const int code = end_code();
    if (!settings.Make_Template) take_template(test.work, avg.pairs);
    check_work_file(!test.playback);
    test.end_code = code;
    return code != 0;
}

int test_start() {
    status_show(status_running);
    test.paused = 0;
    test.end_code = 0;
    test.bridge_failed = 0;
    test.stored = 0;
    if (!test_shape_fits()) return 0;
    take_test_mode();
    if (!round_trip_allows()) return 0;
    test_working_copies();
    result_fixed_fields();
    if (averaging_begin() != 0) return 0;
    if (!test.playback) averaging_set_window();
    result_window_fields();
    if (settings.Run_mode != RUN_REAL_TIME && sweep_open(settings.Run_mode) != 0) {
        drop_work_file();
        return 0;
    }
    begin_counters();
    result_first_mark();
    test_view_begin();
    begin_work_file();
    check_work_file(0);
    show_start();
    sim_card_begin_test(sim_main_card());  // the simulated subject's noise follows the test
    if (!test.playback) start_set(0);
    begin_clock();
    quality_begin(test.start_ms);
    // A table named is read now; the panel says whether its thresholds are in force.
    stop_thresholds_begin();
    if (settings.Stop_Table[0]) run_panel_line(stop_note_row, stop_thresholds_note());
    return 1;
}

int test_finish() {
    dsp_run(1);
    sweep_close();
    status_show("        ");
    test.paused = 0;
    abr.header.end_code = static_cast<int16_t>(test.end_code);
    abr.header.verdict = quality_verdict(test.end_code, settings.work.sweeps);
    char text[160];
    termination_text(test.end_code, text + 1, 64);
    text[0] = ' ';
    char verdict[96];
    verdict_text(abr.header.verdict, verdict, sizeof verdict);
    const std::size_t used = std::strlen(text);
    std::snprintf(text + used, sizeof text - used, " %s.", verdict);
    test_show_termination(text);

    const int pairs = avg.pairs;
    if (pairs <= 0) {
        // Nothing to store: the work file keeps its layout and record 1, and no name is used.
        drop_work_file();
        return test.end_code;
    }
    store_and_name(pairs);
    return test.end_code;
}

int test_loop() {
    if (!test_start()) return 0;
    while (!test_pass()) {}
    return test_finish();
}

void test_set_question(test_question ask) {
    ask_routine = ask ? ask : box_question;
}

int test_question_ask(int n, const char* const* lines) {
    return ask_routine(n, lines);
}

void test_set_pass_observer(void (*observer)()) {
    pass_observer = observer ? observer : no_action;
}

void abr_run_reset() {
    if (test.work) tclose(test.work);
    test = test_state{};
    pass_observer = no_action;
    ask_routine = box_question;
}
