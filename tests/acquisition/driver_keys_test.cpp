// The operator's keys during a whole test on the simulated subject: quitting, accepting,
// restarting, lifting the maximum, pausing, changing the first quality track and the redraws
// they ask for.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "acquisition/quality.h"
#include "acquisition/quality_display.h"
#include "acquisition/run_panel.h"
#include "datafiles/abr_file.h"
#include "driver_fixture.h"
#include "ui/screen.h"
#include "ui/view.h"

namespace {

// A short test: sets pairs of 10 sweeps of a 70 dB nHL click.
class driver_keys : public driver_run {
  protected:
    void SetUp() override {
        driver_run::SetUp();
        prepare(10, 4);
    }
};

TEST_F(driver_keys, esc_answered_no_goes_on_to_the_stop_rule) {
    script.steps = {{1, 0, {KEY_ESC}, {}}};
    script.replies = {0, 0};  // terminate: no; save: no
    EXPECT_EQ(run_one_test(1), 2);
    EXPECT_EQ(avg.pairs, 4);
    EXPECT_FALSE(event_occurred(QE_OPERATOR_QUIT));
    EXPECT_EQ(script.asked,
              (std::vector<std::string>{"Do you want to terminate this test?", "Save the file"}));
}

TEST_F(driver_keys, esc_answered_yes_ends_the_test_and_the_list_run) {
    script.steps = {{2, 0, {KEY_ESC}, {}}};
    script.replies = {1, 0};
    EXPECT_EQ(run_one_test(1, 1), 1);
    EXPECT_EQ(test.list_run, 0);
    EXPECT_GE(avg.pairs, 2);
    EXPECT_LT(avg.pairs, 4);
}

TEST_F(driver_keys, f8_answered_yes_with_ok_stop_off_shows_the_acceptance_and_goes_on) {
    settings.OK_Stop = 0;
    for (const int yes : {1, 0}) {
        SCOPED_TRACE(yes);
        script.steps = {{1, 0, {}, {scan_f8}}};
        script.replies = {yes, 0};
        EXPECT_EQ(run_one_test(1), 2);
        EXPECT_EQ(avg.pairs, 4);
        EXPECT_EQ(event_occurred(QE_OPERATOR_OK), yes == 1);
        EXPECT_EQ(test.ok_flag, yes);
        EXPECT_EQ(view_data.accepted, yes);
        const int x = main_plot.left + view.left_margin + 4, y = main_plot.top + row_height;
        EXPECT_EQ(shows_text(x, y, "OK", LIGHTGREEN, main_plot.background), yes == 1);
        // The status panel says so in words until the test ends, and after.
        EXPECT_TRUE(panel_row_shows(info_panel, 2, yes ? "Waveform accepted (F8)" : "          "));
        prepare(10, 4);
    }
}

TEST_F(driver_keys, f8_accepted_with_ok_stop_on_ends_the_test) {
    settings.OK_Stop = 1;
    script.steps = {{1, 0, {}, {scan_f8}}};
    script.replies = {1, 0};
    EXPECT_EQ(run_one_test(1), 5);
    EXPECT_LT(avg.pairs, 4);
}

TEST_F(driver_keys, z_asks_before_it_discards_the_average) {
    for (const int yes : {1, 0}) {
        SCOPED_TRACE(yes);
        script.steps = {{2, 0, {'Z'}, {}}};
        script.replies = {yes, 0};
        script.asked.clear();
        EXPECT_EQ(run_one_test(1), 2);
        EXPECT_EQ(script.asked,
                  (std::vector<std::string>{"Discard the average and restart?", "Save the file"}));
        EXPECT_EQ(test.restarts, yes);
        EXPECT_EQ(abr.header.restarts, yes);
        EXPECT_EQ(avg.pairs, 4);
        // Counted from the start or from the restart: never the sets of a discarded average.
        EXPECT_GE(test.sets_collected, 8);
        EXPECT_LT(test.sets_collected, 12);
        prepare(10, 4);
    }
}

// The status panel's first row as the passes of a test saw it.
int passes_with_keys;
void look_for_keys() {
    if (panel_row_shows(info_panel, 0, run_keys_text())) ++passes_with_keys;
}

TEST_F(driver_keys, the_keys_show_while_the_test_runs_and_its_end_replaces_them) {
    EXPECT_STREQ(run_keys_text(), "Esc stop  F8 accept  F10 pause  Z restart  Space redraw");
    // A termination line left by a test before, as a list's next item starts.
    test_show_termination(" Terminated with operator quit.");
    passes_with_keys = 0;
    script.each_pass = look_for_keys;
    script.replies = {0};
    EXPECT_EQ(run_one_test(0), 2);
    EXPECT_GT(passes_with_keys, 0);
    EXPECT_FALSE(panel_row_shows(info_panel, 0, run_keys_text()));
    char end[64] = " ";
    termination_text(2, end + 1, sizeof end - 1);
    char verdict[96];
    verdict_text(abr.header.verdict, verdict, sizeof verdict);
    EXPECT_EQ(abr.header.end_code, 2);
    const std::string line = std::string(end) + " " + verdict + ".";
    EXPECT_TRUE(panel_row_shows(info_panel, 0, (line + "            ").c_str())) << line;
}

TEST_F(driver_keys, x_lifts_the_maximum_until_the_operator_quits) {
    script.steps = {{1, 0, {'X'}, {}}, {6, 0, {KEY_ESC}, {}}};
    script.replies = {1, 0};
    EXPECT_EQ(run_one_test(1), 1);
    EXPECT_EQ(settings.work.sets, test_open_max_pairs);
    EXPECT_GE(avg.pairs, 6);
    EXPECT_EQ(test.pairs_left, test_open_max_pairs - avg.pairs);
    EXPECT_FALSE(event_occurred(QE_MAX_PAIRS));
}

// Passes made while paused; F10 again after 3000 of them.
int paused_passes;
void resume_later() {
    if (test.paused && ++paused_passes == 3000) headless_push_key(0x44, 0, 0);
}

TEST_F(driver_keys, f10_pauses_the_collection) {
    paused_passes = 0;
    script.steps = {{1, 0, {}, {0x44}}};
    script.each_pass = resume_later;
    script.replies = {0};
    EXPECT_EQ(run_one_test(1), 2);
    EXPECT_GE(paused_passes, 3000);
    // About 300 sets went by while paused; they were neither counted nor paired.
    EXPECT_GE(test.sets_collected, 8);
    EXPECT_LT(test.sets_collected, 20);
    EXPECT_EQ(test.paused, 0);
}

// The quality display at the first pass after F3: the history's track name over the stimulus
// panels and the noise line in the status panel, both drawn in the pass that took the key.
struct track_view {
    int pairs = -1;  // pairs when it was read; -1: not yet
    bool history_nsp = false, history_old = false, noise_nsp = false;
};
track_view after_f3;
void read_track_view() {
    if (after_f3.pairs >= 0 || settings.First_Track != 2) return;  // 2: "Nsp"
    after_f3.pairs = avg.pairs;
    const int x = parameter_panel.left + 4, y = row_height + 1 + line_height;
    const int fg = parameter_panel.foreground, bg = parameter_panel.background;
    after_f3.history_nsp = menu_screen_probe(x, y, "Nsp", fg, bg);
    after_f3.history_old = menu_screen_probe(x, y, quality_names[settings.work.AQM], fg, bg);
    char noise[64];
    quality_line_text(QL_NOISE, noise, sizeof noise);
    after_f3.noise_nsp = std::string(noise).starts_with("Nsp:") &&
                         menu_screen_probe(info_panel.left + 4, info_panel.top + 7 * line_height,
                                           noise, info_panel.foreground, info_panel.background);
}

TEST_F(driver_keys, f3_redraws_the_quality_history_on_the_next_track) {
    settings.Show_QM = 1;
    settings.First_Track = 1;  // the AQM measure
    after_f3 = track_view{};
    script.steps = {{2, 0, {}, {0x3d}}};  // F3
    script.each_pass = read_track_view;
    script.replies = {0};
    EXPECT_EQ(run_one_test(1), 2);
    ASSERT_GE(after_f3.pairs, 2) << "F3 was not taken";
    EXPECT_LT(after_f3.pairs, 4);
    EXPECT_TRUE(after_f3.history_nsp);
    EXPECT_FALSE(after_f3.history_old);
    EXPECT_TRUE(after_f3.noise_nsp);
}

// How often the averages are redrawn: main_plot's pixels compared at every pass.
std::vector<uint32_t> last_plot;
int plot_changes;
int passes_after_first_pair;
void watch_main_plot() {
    std::vector<uint32_t> now;
    for (int y = main_plot.top; y <= main_plot.bottom; ++y)
        for (int x = main_plot.left; x <= main_plot.right; ++x)
            now.push_back(screen_pixels()[y * 640 + x]);
    if (!last_plot.empty() && now != last_plot && avg.pairs >= 2) ++plot_changes;
    if (avg.pairs >= 2) ++passes_after_first_pair;
    last_plot = now;
}

TEST_F(driver_keys, refresh_0_redraws_only_on_request) {
    struct refresh_case {
        float refresh;
        std::vector<operator_step> steps;
        int least, most;  // redraws after the second pair
    } cases[] = {
        {0.0f, {}, 0, 0},
        {0.0f, {{2, 0, {'X'}, {}}, {3, 0, {KEY_ESC}, {}}}, 1, 1},
        {0.001f, {}, 2, 1000000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.refresh);
        settings.Refresh = c.refresh;
        last_plot.clear();
        plot_changes = 0;
        passes_after_first_pair = 0;
        script.steps = c.steps;
        script.replies = {1, 0};
        script.each_pass = watch_main_plot;
        run_one_test(0);
        EXPECT_GT(passes_after_first_pair, 2);
        EXPECT_GE(plot_changes, c.least);
        EXPECT_LE(plot_changes, c.most);
        prepare(10, 4);
    }
}

}  // namespace
