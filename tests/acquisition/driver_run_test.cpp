// Whole ABR tests on the simulated subject: the response where the subject puts it, the stop
// rules, and what is stored and named at the end.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "acquisition/quality.h"
#include "acquisition/run_panel.h"
#include "acquisition/run_result.h"
#include "base/run_state.h"
#include "datafiles/abr_file.h"
#include "datafiles/counter_file.h"
#include "driver_fixture.h"
#include "file_size_limit.h"
#include "ui/view.h"

namespace {

// A sweep longer than a test holds (a result file of 16384 points restores that size) is
// refused before anything plays, with a message that names the limit.
TEST_F(driver_run, a_sweep_longer_than_a_test_holds_is_refused_with_the_limit) {
    prepare(20, 5);
    settings.size = 16384;
    const int runs = sim_counters(sim_main_card()).runs;
    EXPECT_EQ(run_one_test(1), 0);
    EXPECT_EQ(avg.pairs, 0);
    EXPECT_EQ(sim_counters(sim_main_card()).runs, runs) << "the test started no run";
    const int longest = 42;  // the first line
    EXPECT_TRUE(box_line(1, longest, "Sweeps per set must be 1 to 128 and points"));
    EXPECT_TRUE(box_line(2, longest, "per sweep (size 16384) at most 8192."));
}

// 2000 sweeps of a 70 dB nHL click on the normal subject, saved and read back.
TEST_F(driver_run, click_test_stores_a_named_result_with_wave_v_at_the_subjects_latency) {
    prepare(20, 50);
    script.replies = {1};  // "Save the file": yes
    EXPECT_EQ(run_one_test(1), 2);
    EXPECT_STREQ(end_code_text(2), "because max. sweeps reached");
    EXPECT_EQ(script.asked, std::vector<std::string>{"Save the file"});
    // The averages were shown at the settings' scale, not the view's own 1 V.
    EXPECT_DOUBLE_EQ(view.range_factor, settings.Yrange);
    EXPECT_EQ(view.length, static_cast<int>(settings.Xrange * settings.work.rate / 1000) + 1);
    // The EEG's scale reads in volts even while the probe displays are set to pascals.
    EXPECT_EQ(settings.Display_Units, 1);
    EXPECT_TRUE(shows_text(main_plot.right - 8 * char_width, main_plot.top + row_height, " 2.0uV  ",
                           main_plot.foreground, main_plot.background));

    const std::vector<std::string> files = result_files();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_STREQ(abr.data_file_name, files[0].c_str());
    EXPECT_EQ(files[0].substr(5), "A00.ABR");
    EXPECT_EQ(run.abr_count, 1);
    EXPECT_EQ(scratch_dir::read(counter_file_name), "    1     0");
    EXPECT_FALSE(std::filesystem::exists(abr_work_file)) << "renamed, not copied";

    token_file* file = open_abr(files[0].c_str(), 0);
    ASSERT_NE(file, nullptr);
    abr_reset();
    ASSERT_EQ(load_abr(*file), 0);
    tclose(file);
    EXPECT_EQ(abr.header.version, 402);
    EXPECT_EQ(abr.header.pairs, 50);
    EXPECT_EQ(abr.header.rate, settings.work.rate);
    EXPECT_EQ(abr.sweeps, 20);
    EXPECT_NE(abr.params.event_bits & (1 << QE_MAX_PAIRS), 0);
    // The index fields.
    int year = 0, month = 0, day = 0;
    today(year, month, day);
    char date[16];
    std::snprintf(date, sizeof date, "%02d-%s-%02d", day, month_names[month], year);
    EXPECT_STREQ(abr.test_date, date);
    EXPECT_STREQ(abr.sweeps_text, "20 swp/set");
    const int collected = std::atoi(std::strchr(abr.acceptance, '/') + 1);
    EXPECT_GE(collected, 100);
    char acceptance[16];
    std::snprintf(acceptance, sizeof acceptance, "100/%d %.0f%%", collected, 10000.0 / collected);
    EXPECT_STREQ(abr.acceptance, acceptance);
    EXPECT_GE(abr.run_time, 0);
    EXPECT_FLOAT_EQ(abr.Target, settings.Target);
    EXPECT_FLOAT_EQ(abr.limit, settings.limit);

    // Channel B carries the EEG: its average in electrode microvolts against the model.
    const int n = abr.size;
    std::vector<double> average(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        average[size_t(i)] = (abr.B1[i] + abr.B2[i]) / (2.0 * abr.params.W_B) / counts_per_uv();
    const subject_options o = sim_subject_default_options();
    const stimulus_analysis heard =
        analyse(played, std::vector<double>(played.size()), abr.header.rate);
    EXPECT_NEAR(heard.level - o.physics.nhl_reference, 70.0, 0.5);
    const abr_waves w =
        model_waves(heard, {o.responds, o.threshold_nhl, o.physics.nhl_reference}, false);
    const std::vector<double> model = model_template(w, heard, abr.header.rate, n);
    EXPECT_LE(std::abs(wave_v_shift(average, model, w, abr.header.rate)), 1);

    // The Fsp history of channel B (the alternate measure) rises above 3.1.
    const int capacity = history_capacity();
    const int16_t* fsp_b = abr.history + 2 * capacity;
    EXPECT_GT(*std::max_element(fsp_b, fsp_b + 50), 310);
}

TEST_F(driver_run, no_response_subject_runs_to_the_maximum_without_a_quality_event) {
    ASSERT_EQ(sim_subject_set(sim_subject_options, "preset", "no_response"), 0);
    settings.Min_Sets = 1;
    prepare(20, 20);
    EXPECT_EQ(run_one_test(1), 2);
    EXPECT_FALSE(event_occurred(QE_AQM_B_FIRST)) << "Fsp on B stays below VR1";
    EXPECT_LT(quality.clipped[CLIP_AQM_B], settings.VR1);
    EXPECT_EQ(script.asked, std::vector<std::string>{"Save the file"});
    EXPECT_STREQ(abr.data_file_name, "Not Saved");
    EXPECT_TRUE(result_files().empty());
    EXPECT_EQ(run.abr_count, 0);
}

TEST_F(driver_run, one_pair_ends_the_test_and_declining_keeps_the_work_file) {
    prepare(20, 1);
    EXPECT_EQ(run_one_test(1), 2);
    EXPECT_EQ(avg.pairs, 1);
    EXPECT_STREQ(abr.data_file_name, "Not Saved");
    EXPECT_TRUE(std::filesystem::exists(abr_work_file));
    token_file* file = open_abr(abr_work_file, 0);
    ASSERT_NE(file, nullptr);
    abr_reset();
    EXPECT_EQ(load_abr(*file), 0);
    tclose(file);
    EXPECT_EQ(abr.header.pairs, 1);
    EXPECT_STREQ(abr.acceptance, "2/2 100%");
    EXPECT_FALSE(std::filesystem::exists(counter_file_name)) << "nothing was counted";
    // The test ended at its maximum without a rule: its verdict weighs the residual noise, and
    // the stored result keeps it.
    EXPECT_EQ(abr.header.end_code, 2);
    EXPECT_TRUE(abr.header.verdict.kind == VERDICT_NO_RESPONSE ||
                abr.header.verdict.kind == VERDICT_INCONCLUSIVE);
    char verdict[3][40];
    EXPECT_EQ(verdict_lines(abr.header.verdict, verdict), 1);
    // The summary panel: name, label and the acceptance texts of the result.
    const screen_box& top = side_text_panel;
    const screen_box& bottom = side_plot_panel;
    const auto row_y = [](const screen_box& b, int row) {
        return b.top + (row + 1) * line_height + 2;
    };
    EXPECT_TRUE(
        shows_text(top.left + 4, row_y(top, 1), " Not Saved", top.foreground, top.background));
    EXPECT_TRUE(
        shows_text(top.left + 4, row_y(top, 6), "Final Wave", top.foreground, top.background));
    // The lower half: rows that do not fit this small screen are left out, not drawn over the
    // artifact bar.
    const struct {
        int row;
        const char* text;
    } lower[] = {{0, "Lev=  0 dBnHL"}, {5, "Accepted:"}, {6, " 2/2 100%"}, {7, " 20 swp/set"},
                 {8, "Verdict:"},      {9, verdict[0]},  {10, verdict[1]}, {11, verdict[2]}};
    for (const auto& l : lower) {
        const bool fits = row_y(bottom, l.row) <= bottom.bottom - 2;
        EXPECT_EQ(shows_text(bottom.left + 4, row_y(bottom, l.row), l.text, bottom.foreground,
                             bottom.background),
                  fits)
            << l.text;
    }
    EXPECT_TRUE(shows_text(bottom.left + 4, row_y(bottom, 0), "Lev=  0 dBnHL", bottom.foreground,
                           bottom.background));
    // The final average's level names what it measures.
    test_draw_final_level(70.06f);
    EXPECT_TRUE(shows_text(main_plot.left + view.left_margin + 40, main_plot.top + row_height,
                           "rms 70.1 dB SPL", LIGHTGREEN, main_plot.background));
}

// At start-up the result record's arrays are not bound yet; the first test must still lay out
// its work file with the sizes it took.
TEST_F(driver_run, first_test_after_start_up_lays_out_its_work_file) {
    prepare(10, 1);
    abr = abr_data{};
    EXPECT_EQ(run_one_test(1), 2);
    token_file* file = open_abr(abr_work_file, 0);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(token_words(*file), settings.size);
    tclose(file);
}

TEST_F(driver_run, all_sets_rejected_until_esc_stores_nothing_and_uses_no_name) {
    settings.limit = 0.0001f;  // below one count: every set is an artifact
    prepare(10, 5);
    script.steps = {{0, 4, {KEY_ESC}, {}}};
    script.replies = {1};  // terminate: yes
    EXPECT_EQ(run_one_test(1), 1);
    EXPECT_EQ(avg.pairs, 0);
    EXPECT_GE(test.sets_collected, 4);
    EXPECT_EQ(script.asked, std::vector<std::string>{"Do you want to terminate this test?"});
    EXPECT_TRUE(result_files().empty());
    EXPECT_EQ(run.abr_count, 0);
    // The work file holds its layout and the stimulus only.
    token_file* file = open_abr(abr_work_file, 0);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(token_current_record(*file), 1);
    tclose(file);
}

TEST_F(driver_run, without_a_free_name_the_test_runs_without_a_work_file) {
    prepare(10, 1);
    char name[64];
    int index = 0;
    // Every serial of the day taken.
    for (int i = 0; i < record_serial_count; ++i) {
        ASSERT_EQ(make_record_name('A', "ABR", name, sizeof name, index), 0);
        scratch_dir::write(name, "");
    }
    script.replies = {1};
    EXPECT_EQ(run_one_test(1), 2);
    EXPECT_EQ(avg.pairs, 1);
    EXPECT_TRUE(script.asked.empty()) << "nothing to save";
    EXPECT_FALSE(std::filesystem::exists(abr_work_file));
    EXPECT_STREQ(abr.data_file_name, "Not Saved");
}

}  // namespace

// In real time a pass that comes too late finds the ring overrun: the set holds sweeps that were
// never played or recorded and is thrown away. A question stops the bridge first, so a slow
// answer loses nothing.
// Sweeps of 4096 points: the ring of two of them lasts 256 ms at 32 kHz, far longer than a busy
// machine keeps a pass waiting, and the stall lasts more than twice that.
constexpr int ring_points = 4096;
constexpr int stall_ms = 600;
int late_sets;
bool stall;
std::string accepted_row;  // the row under "Sets accepted:" as the passes saw it last
void stall_once() {
    if (stall && test.sets_collected == 1 && late_sets++ == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(stall_ms));
    // The row under "Sets accepted:", read to the screen's edge: the blanks show that nothing of
    // a longer text is left.
    for (const char* line : {"  1 / 1 discarded 1", "  1 / 1            "})
        if (panel_row_shows(side_text_panel, 8, line)) accepted_row = line + 2;
}
int slow_no(int, const char* const*) {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    return 0;
}

TEST_F(driver_run, sets_overrun_in_real_time_are_discarded_and_questions_lose_none) {
    struct mend_case {
        const char* what;
        bool stall_in_pass;
        int discarded;
    } cases[] = {{"a late pass", true, 1}, {"a slow answer", false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const sim_config real_time{sim_real_time, "subject", 7};
        sim_override_config(sim_main_card(), &real_time);
        settings.size = ring_points;
        prepare(4, 1);
        late_sets = 0;
        script = operator_script{};
        stall = c.stall_in_pass;
        accepted_row.clear();
        script.each_pass = stall_once;
        if (!c.stall_in_pass) {
            script.steps = {{0, 1, {KEY_ESC}, {}}};
            test_set_question(slow_no);
        }
        EXPECT_EQ(run_one_test(0), 2);
        EXPECT_EQ(avg.pairs, 1);
        EXPECT_EQ(test.sets_collected, 2) << "discarded sets are not collected";
        EXPECT_EQ(test.discarded_sets, c.discarded);
        test_set_question(script_answer);
        // The count after the accepted sets while the pair was waiting for its second set.
        EXPECT_EQ(accepted_row, c.discarded ? "1 / 1 discarded 1" : "1 / 1            ");
    }
}

// The disk refuses the result's writes part way: the operator's "yes" must not turn the torn work
// file into a named result or count it.
TEST_F(driver_run, a_result_the_disk_refused_is_neither_named_nor_counted) {
    prepare(20, 1);
    script.replies = {1};  // "Save the file": yes
    const int count = run.abr_count;
    // The operator is told in the window as soon as the work file is refused, before any set.
    static std::vector<std::string> warnings;
    static int pairs_then;
    warnings.clear();
    pairs_then = -1;
    abr_set_reporter([](const char* const* lines, int n) {
        pairs_then = avg.pairs + test.sets_collected;
        for (int i = 0; i < n; ++i)
            warnings.emplace_back(lines[i]);
    });
    {
        file_size_limit limit(6000);  // the whole result takes 11,264 bytes
        run_one_test(1);
    }
    EXPECT_EQ(warnings,
              (std::vector<std::string>{
                  "The work file out.abr cannot be written (is the disk full?).",
                  "The test goes on, but its result will not be saved.", press_any_key_line}));
    EXPECT_EQ(pairs_then, 0);
    EXPECT_EQ(test.end_code, 2) << "the test ran to its end";
    EXPECT_TRUE(was_asked("Save the file"));
    EXPECT_TRUE(result_files().empty());
    EXPECT_TRUE(std::filesystem::exists(abr_work_file)) << "the torn file keeps its work name";
    EXPECT_STREQ(abr.data_file_name, "Not Saved");
    EXPECT_EQ(run.abr_count, count);
    EXPECT_FALSE(std::filesystem::exists(counter_file_name));
}
