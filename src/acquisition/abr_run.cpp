// The ABR test driver: the work file, the pass loop over the bridge's sets, the operator's keys
// and the storing and naming of the result.
#include "acquisition/abr_run.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

#include "acquisition/artifact_bar.h"
#include "acquisition/averaging.h"
#include "acquisition/quality.h"
#include "acquisition/quality_display.h"
#include "acquisition/run_panel.h"
#include "acquisition/run_result.h"
#include "base/rounding.h"
#include "base/run_state.h"
#include "base/settings.h"
#include "base/text_field.h"
#include "datafiles/abr_file.h"
#include "datafiles/counter_file.h"
#include "datafiles/record_name.h"
#include "dsp/bridge.h"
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

constexpr int KEY_ESC = 27;
constexpr int KEY_F8 = KEY_F1 + 7;
constexpr const char* status_running = "ABR test     ";

// [SECTION] Seams

int no_open(int) {
    return 0;
}
void no_action() {}
int no_set() {
    return 0;
}
int always_due() {
    return 1;
}
constexpr sweep_file_hooks stub_sweep_hooks{no_open,   no_action, no_set,    no_action,
                                            no_action, no_action, always_due};
sweep_file_hooks sweep_hooks = stub_sweep_hooks;
void (*bin_append)() = no_action;
void (*pass_observer)() = no_action;
int box_question(int n, const char* const* lines) {
    return decide_lines(1, n, lines);
}
test_question ask_routine = box_question;

// [SECTION] The bridge

// Arms the bridge for one set from buffer set `set` and starts it.
void start_set(int set) {
    dsp_run(1);
    arm_set(2, settings.work.size, test.skip, set);
    test.buffer_set = set;
    dsp_run(0);
}

// Restarts the bridge for the set in force from its start (its sums are cleared at set-up).
void restart_set() {
    if (test.playback) return;
    dsp_run(1);
    dsp_run(0);
}

int set_complete() {
    if (test.playback) return test.pacing_off || sweep_hooks.pacing_due();
    if (dsp_poll() <= 0) return 0;
    uint16_t left = 1;
    dsp_remaining(&left);
    return left == 0;
}

uint16_t sum_words[2 * max_sweep_points];

// The set out of the bridge into the averaging's current set: sums, peaks, per-sweep values.
// 0, or 1 when the set was not played and recorded in step (an xrun) and is discarded.
int take_live_set() {
    const int n = settings.work.size;
    const int xruns = dsp_xruns();
    uint16_t record[4] = {};
    uint16_t monitor[2 * dsp_monitor_length] = {};
    for (int c = 0; c < 2; ++c) {
        dsp_read(dsp_params.sum[c], 2 * n, sum_words);
        for (int i = 0; i < n; ++i) {
            const uint32_t v =
                sum_words[2 * i] | (static_cast<uint32_t>(sum_words[2 * i + 1]) << 16);
            avg.set[c * n + i] = static_cast<float>(static_cast<int32_t>(v));
        }
    }
    dsp_read(dsp_record_address, 4, record);
    dsp_read(dsp_monitor_address, 2 * dsp_monitor_length, monitor);
    dsp_run(1);
    // Buffer set 1 exists only with a masker: the sets alternate so that the masker's polarity
    // does; without one the block in force stays.
    if (test.masker) {
        const int set = avg.pairs % 2 == 0 ? 1 : 0;
        arm_set(2, n, test.skip, set);
        test.buffer_set = set;
    }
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

void handle_set() {
    if (test.playback) {
        if (!sweep_hooks.read_set()) return;
        take_single_point(avg.per_sweep[0], avg.per_sweep[1]);
    } else if (take_live_set() != 0) {
        // Sweeps of this set were never played or recorded: it is neither paired nor counted.
        ++test.discarded_sets;
        show_accepted();
        return;
    }
    if (settings.Run_mode == RUN_RECORD) sweep_hooks.append_set();
    if (!test.paused) ++test.sets_collected;
    quality.sets_collected = test.sets_collected;
    avg.paused = test.paused;
    const int outcome = average_set();
    test_draw_set();
    if (outcome == SET_REJECTED && settings.Run_mode == RUN_RECORD) sweep_hooks.remove_last();
    if (outcome == SET_PAIRED) {
        test.pairs_left = test.working_max - avg.pairs;
        run_panel_pairs_left(test.pairs_left);
        measure_pair(avg.pairs);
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
    quality.sets_collected = 0;
    show_accepted();
    sweep_hooks.rewind();
    restart_set();
    ++test.restarts;
}

void handle_key(int code) {
    const view_key_result r = view_key(code, 0);
    if (r.handled && !r.leave) {
        if (r.redraw && avg.pairs > 0) test_draw_averages();
        if (r.cursor_moved) test_cursor_line();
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
            }
            test.redraw_request = 1;
            return;
        case KEY_F10:
            test.paused = !test.paused;
            avg.paused = test.paused;
            status_show(test.paused ? "PAUSE COLLECT" : status_running);
            return;
        case 'X':
            test.working_max = test_open_max_pairs;
            settings.work.sets = test_open_max_pairs;
            test.pairs_left = test_open_max_pairs - avg.pairs;
            run_panel_pairs_left(test.pairs_left);
            test.redraw_request = 1;
            return;
        case 'Z': restart_test(); return;
        case '`':
            if (test.playback) test.pacing_off = !test.pacing_off;
            return;
        default: threshold_key(code); return;
    }
}

// [SECTION] Start and end

// The working copies and the result's fixed fields.
void take_working_copies() {
    test_working_copies();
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

// Record 1: the stimulus as it is played.
void store_stimulus(token_file& work) {
    const int n = settings.work.size;
    if (!test.playback && stim_make(0) == 0)
        for (int i = 0; i < n; ++i)
            abr.stimulus[i] = stim_buffer[i];
    store_record(work, 1, 1, abr.stimulus);
}

// The level of the final average when the quality is not shown: the standard deviation of
// A1 + A2 over the sweep, in dB re 20 uPa at the probe microphone.
float final_average_level() {
    const int n = settings.work.size;
    double sum = 0, squares = 0;
    for (int i = 0; i < n; ++i) {
        const double x = abr.A1[i] + abr.A2[i];
        sum += x;
        squares += x * x;
    }
    const double mean = n > 0 ? sum / n : 0;
    const double s = n > 0 ? std::sqrt(std::max(0.0, squares / n - mean * mean)) : 0;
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
    if (test.list_run) bin_append();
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

void test_set_sweep_file_hooks(const sweep_file_hooks& h) {
    sweep_hooks.open = h.open ? h.open : stub_sweep_hooks.open;
    sweep_hooks.close = h.close ? h.close : stub_sweep_hooks.close;
    sweep_hooks.read_set = h.read_set ? h.read_set : stub_sweep_hooks.read_set;
    sweep_hooks.append_set = h.append_set ? h.append_set : stub_sweep_hooks.append_set;
    sweep_hooks.remove_last = h.remove_last ? h.remove_last : stub_sweep_hooks.remove_last;
    sweep_hooks.rewind = h.rewind ? h.rewind : stub_sweep_hooks.rewind;
    sweep_hooks.pacing_due = h.pacing_due ? h.pacing_due : stub_sweep_hooks.pacing_due;
}

void test_set_bin_append(void (*append)()) {
    bin_append = append ? append : no_action;
}

int test_ask(const char* question) {
    const int live = !test.playback;
    if (live) dsp_run(1);
    const int yes = test_question_ask(1, &question) == 1;
    if (live) dsp_run(0);
    return yes;
}

int run_one_test(int new_file) {
    test.work = nullptr;
    if (new_file) {
        char name[record_name_max + 1];
        if (make_record_name('A', "ABR", name, sizeof name, run.abr_count) == 0)
            test.work = create_work_file();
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
        decide(0, 3, f.line1, f.line2, "Press any key or mouse to continue");
        test.bridge_failed = 1;
        return 1;
    }
    while (event_poll() != 0 && !quit_requested())
        handle_key(event_wait());
    const int code = end_code();
    if (!settings.Make_Template) take_template(test.work, avg.pairs);
    test.end_code = code;
    return code != 0;
}

int test_start() {
    status_show(status_running);
    test.paused = 0;
    test.end_code = 0;
    test.bridge_failed = 0;
    if (settings.sets <= 0 || settings.size <= 0) return 0;
    if (settings.sweeps < 1 || settings.sweeps > max_sweeps_per_set ||
        settings.size > stim_slot_words) {
        decide(0, 3, "Sweeps per set must be 1 to 128 and points", "at most 8192.",
               "Press any key or mouse to continue");
        if (test.work) tclose(test.work);
        test.work = nullptr;
        return 0;
    }
    const auto continuous = [](int type) { return type == STIM_CONTINUOUS || type == STIM_CHIRP; };
    test.skip = continuous(stim_params.type[0]) || continuous(stim_params.type[1]) ? 1 : 0;
    test.masker = stim_params.type[1] != STIM_NONE;
    test.playback = settings.Run_mode == RUN_PLAYBACK;
    test.pacing_off = 0;
    // The result's arrays are bound before its fields are filled: binding clears the record.
    if (!abr.A1) abr_reset();
    take_working_copies();
    if (averaging_begin() != 0) return 0;
    if (!test.playback) averaging_set_window();
    abr.params.window_start = static_cast<int16_t>(avg.window.first);
    abr.params.window_end = static_cast<int16_t>(avg.window.end);
    abr.params.single_point = static_cast<int16_t>(avg.window.single);
    abr.limit_counts = static_cast<int16_t>(std::clamp(avg.limit_counts, -32768, 32767));
    if (settings.Run_mode != RUN_REAL_TIME && sweep_hooks.open(settings.Run_mode) != 0) {
        if (test.work) tclose(test.work);
        test.work = nullptr;
        return 0;
    }
    const double ms_per_point = 1000.0 / std::max(1, settings.work.rate);
    test.time_zero = static_cast<int>(round_half_away(settings.EP_start / ms_per_point));
    // A new result has no marks but its time zero.
    std::fill(std::begin(abr.params.peak_marks), std::end(abr.params.peak_marks), int16_t{0});
    abr.params.peak_marks[0] = static_cast<int16_t>(std::clamp(test.time_zero, 0, 32767));
    test.restarts = 0;
    test.ok_flag = 0;
    test.sets_collected = 0;
    test.discarded_sets = 0;
    test.redraw_request = 0;
    test.first_pass = 1;
    test.working_max = settings.work.sets;
    test_view_begin();
    if (test.work && layout_abr(*test.work, abr_records) == 0) {
        store_stimulus(*test.work);
    } else if (test.work) {
        tclose(test.work);
        test.work = nullptr;
    }
    run_panel_draw(test.list_run);
    test_show_simulated(abr.simulated);
    run_panel_sets_left(test.working_max, settings.work.sweeps);
    artifact_bar_attach();
    artifact_bar_draw();

    sim_card_begin_test(sim_main_card());  // the simulated subject's noise follows the test
    if (!test.playback) start_set(0);
    test.start_ms = clock_ms();
    quality_begin(test.start_ms);
    quality.sets_collected = 0;
    test.refresh_deadline = test.start_ms + static_cast<long long>(settings.Refresh * 1000.0);
    test.pairs_left = test.working_max;
    return 1;
}

int test_finish() {
    dsp_run(1);
    sweep_hooks.close();
    status_show("        ");
    test.paused = 0;
    avg.paused = 0;
    char text[64];
    termination_text(test.end_code, text + 1, sizeof text - 1);
    text[0] = ' ';
    test_show_termination(text);

    const int pairs = avg.pairs;
    if (pairs <= 0) {
        // Nothing to store: the work file keeps its layout and record 1, and no name is used.
        if (test.work) tclose(test.work);
        test.work = nullptr;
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
    sweep_hooks = stub_sweep_hooks;
    bin_append = no_action;
    pass_observer = no_action;
    ask_routine = box_question;
}
