// Tone mode: the grid, the blocks and the calibrated amplitude; and the whole mode on the
// simulated subject, from the dialog to the bridge left stopped however the mode is left.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "checkfit_fixture.h"
#include "dsp/bridge.h"
#include "entry/tone_mode.h"
#include "stimulus/stimulus_output.h"
#include "ui/menus/main_menu.h"

namespace {

TEST(tone_arithmetic, RoundsToWholeSweepsAndSplitsLongBlocks) {
    EXPECT_FLOAT_EQ(tone_whole_sweeps(0.01f, 1024, 32000), 0.032f);
    EXPECT_FLOAT_EQ(tone_whole_sweeps(1, 1024, 32000), 31 * 0.032f);

    struct plan_case {
        float duration;
        int blocks, sweeps;
    } cases[] = {
        {1, 1, 31},                  // 31.25 sweeps
        {0.032f, 1, 1},              // what 0.01 s becomes
        {80000 * 0.032f, 3, 26667},  // 80000 / 3 = 26666.7
        {31999 * 0.032f, 1, 31999},  //
        {64000 * 0.032f, 2, 32000},  // exactly two full blocks
    };
    for (const plan_case& c : cases) {
        SCOPED_TRACE(c.duration);
        const tone_plan p = tone_block_plan(c.duration, 1024, 32000);
        EXPECT_EQ(p.blocks, c.blocks);
        EXPECT_EQ(p.sweeps, c.sweeps);
    }
}

TEST(tone_arithmetic, EngineeringFormPicksThePrefixAndTheDecimals) {
    struct eng_case {
        double x;
        plot_unit unit;
        double value;
        int decimals;
        const char* text;
    } cases[] = {
        {0.0023, UNIT_VOLT, 2.3, 3, "mV "},   {4.5e-5, UNIT_VOLT, 45, 2, "uV "},
        {0.5, UNIT_VOLT, 500, 1, "mV "},      {-2e-10, UNIT_VOLT, -200, 1, "pV "},
        {3.0, UNIT_VOLT, 3, 3, " V "},        {0.0023, UNIT_PASCAL, 460, 1, "uPa"},
        {5e-6 * 5, UNIT_PASCAL, 5, 3, "uPa"},
    };
    for (const eng_case& c : cases) {
        SCOPED_TRACE(c.x);
        const engineering_form e = engineering(c.x, c.unit);
        EXPECT_NEAR(e.value, c.value, 1e-9 * std::fabs(c.value) + 1e-12);
        EXPECT_EQ(e.decimals, c.decimals);
        EXPECT_STREQ(e.unit, c.text);
    }
}

class tone_test : public checkfit_test {
  protected:
    void SetUp() override {
        checkfit_test::SetUp();
        settings.tone.rate = 32000;
        settings.tone.size = 1024;
        settings.Tone_Freq = 250;  // where the simulated canal is flat within 0.05 dB
        settings.Tone_Level = 65;
        settings.tone.duration = 1;
        settings.work.sweeps = 7;
        settings.work.sets = 5;
    }

    // What the bridge holds in the first n words at address.
    static std::vector<int16_t> slot(int address, int n) {
        std::vector<uint16_t> words(n);
        dsp_read(address, n, words.data());
        return {words.begin(), words.end()};
    }
    static std::string shown_boxes() {
        std::string all;
        for (const std::string& b : dialog_record::boxes)
            all += b + "\n";
        return all;
    }
    static int peak_of(const std::vector<int16_t>& s) {
        int m = 0;
        for (int16_t v : s)
            m = std::max(m, std::abs(int{v}));
        return m;
    }
};

TEST_F(tone_test, TheSineIsCalibratedWholeAndClippedAtFullScaleWithTheLevelPlayed) {
    settings.Tone_Freq = 1000;
    EXPECT_NEAR(tone_counts_at_0db(0), 0.0962, 0.0001);
    EXPECT_NEAR(tone_make(1000, 0), 171.0, 0.1);
    EXPECT_FALSE(tone.clipped);
    EXPECT_NEAR(tone.played_level, 65, 1e-4);
    // 32 periods of 32 samples: the buffer repeats without a seam.
    EXPECT_EQ(stim_buffer[8], 171);
    for (int t = 0; t + 32 < 1024; ++t)
        ASSERT_EQ(stim_buffer[t], stim_buffer[t + 32]) << t;

    settings.Tone_Level = 120;  // about 96 000 counts asked
    EXPECT_EQ(tone_make(1000, 0), 32767);
    EXPECT_TRUE(tone.clipped);
    EXPECT_EQ(stim_buffer[8], 32767);
    EXPECT_FLOAT_EQ(settings.Tone_Level, 120) << "the operator's level is kept";
    char lines[tone_heading_count][tone_heading_bytes];
    tone_heading_lines(lines);
    std::string shown;
    for (const char* line : lines)
        shown += std::string(line) + "|";
    EXPECT_EQ(shown,
              "Tone 1000.0 Hz|on output A|at 110.6 dB SPL|clipped: at most|110.6 dB SPL|"
              "on this output|");
}

TEST_F(tone_test, ResultLinesFollowTheDisplayUnit) {
    tone.spectral_db = 64.96;
    tone.peak_to_peak = 0.0023;
    tone.rms = 4.5e-5;
    tone.mean = -2e-7;
    char lines[tone_line_count][tone_line_bytes];
    tone_result_lines(UNIT_VOLT, lines);
    const char* volts[] = {
        "Spectral Level", " 65.0  dBSPL ", "P-P Level:",  " 27.2  ppdBSPL", "  2.300  mV ",
        "RMS voltage:",   "  45.00  uV ",  "DC voltage:", "  -200.0 nV "};
    for (int i = 0; i < tone_line_count; ++i)
        EXPECT_STREQ(lines[i], volts[i]) << i;
    tone_result_lines(UNIT_PASCAL, lines);
    EXPECT_STREQ(lines[4], "  460.0  uPa");
    EXPECT_STREQ(lines[5], "RMS pressure:");
    EXPECT_STREQ(lines[6], " -6.9  dBSPL");
    EXPECT_STREQ(lines[8], "  -40.00 nPa");
}

void click(int x, int y) {
    headless_push_mouse_move(x, y);
    headless_push_button(1);
}

// Starts the tone from the dialog, lets blocks come in (one sweep per message), ends the pass
// by `leave` and, unless that ends the program, closes the dialog.
void script(const std::function<void()>& leave, int messages = 120, bool close_dialog = true) {
    headless_push_character('S');
    for (int i = 0; i < messages; ++i)
        headless_push_character('x');
    leave();
    if (close_dialog) headless_push_character(KEY_ESC);
}

TEST_F(tone_test, MeasuresTheLevelAskedOnTheProbeForEitherOutput) {
    for (int ch : {0, 1}) {
        SCOPED_TRACE(ch);
        settings.Tone_Channel = ch;
        script([] { headless_push_character(KEY_ESC); });
        routines.tone_mode();
        EXPECT_GE(tone.blocks_measured, 2);
        EXPECT_NEAR(tone.spectral_db, 65, 0.5);
        EXPECT_EQ(dsp_active(), 0);
        EXPECT_EQ(dsp_streaming(), 0);
        EXPECT_EQ(settings.work.sweeps, 7) << "sweeps per block put back";
        EXPECT_EQ(settings.work.sets, 5);
        EXPECT_EQ(peak_of(slot(dsp_params.stimulus[ch], 1024)), 171);
        EXPECT_EQ(peak_of(slot(dsp_params.stimulus[1 - ch], 1024)), 0) << "the silent slot";
        EXPECT_EQ(dsp_params.skip, 1);
        EXPECT_EQ(dsp_params.sweeps, 31);
        // What the passes drew stays once the dialog has gone.
        EXPECT_TRUE(shows_text(parameter_panel.left + 4, parameter_panel.top + 2 * line_height,
                               ch ? "on output B" : "on output A", parameter_panel.foreground,
                               parameter_panel.background));
        EXPECT_TRUE(shows_text(side_text_panel.left + 4, side_text_panel.top + line_height,
                               "Spectral Level", side_text_panel.foreground,
                               side_text_panel.background));
    }
    EXPECT_TRUE(dialog_record::boxes.empty()) << shown_boxes();
}

TEST_F(tone_test, LeavesTheBridgeStoppedHoweverTheToneIsEnded) {
    struct way {
        const char* name;
        std::function<void()> leave;
        bool ends_program;
    } ways[] = {
        {"Esc", [] { headless_push_character(KEY_ESC); }, false},
        {"click outside the waveform", [] { click(600, 30); }, false},
        {"Ctrl-C", [] { headless_push_character(3); }, true},
        {"window closed", [] { headless_push_destroy(); }, true},
    };
    for (const way& w : ways) {
        SCOPED_TRACE(w.name);
        clear_quit();
        script(w.leave, 60, !w.ends_program);
        routines.tone_mode();
        EXPECT_GE(tone.blocks_measured, 1);
        EXPECT_EQ(dsp_active(), 0);
        EXPECT_EQ(dsp_streaming(), 0);
        EXPECT_EQ(headless_queued(), 0);
        EXPECT_EQ(quit_requested(), w.ends_program ? 1 : 0);
    }
}

TEST_F(tone_test, AClickInsideTheWaveformIsPassedOver) {
    const int x = (main_plot.left + main_plot.right) / 2;
    const int y = (main_plot.top + main_plot.bottom) / 2;
    script(
        [x, y] {
            click(x, y);
            for (int i = 0; i < 120; ++i)
                headless_push_character('x');
            headless_push_character(KEY_ESC);
        },
        40);
    routines.tone_mode();
    EXPECT_GE(tone.blocks_measured, 4);
    EXPECT_EQ(dsp_active(), 0);
}

TEST_F(tone_test, LowersTheSizeTakesTheDeviceRateAndSnapsTheFrequency) {
    settings.tone.size = 16384;
    settings.Tone_Freq = 1010;
    // Test > TONE, then the tone dialog is left at once.
    headless_push_character('T');
    headless_push_character(KEY_ESC);
    test_menu();
    EXPECT_EQ(settings.tone.size, 8192);
    EXPECT_EQ(settings.work.size, 8192);
    EXPECT_EQ(settings.tone.rate, dsp_near_rate(32000));
    EXPECT_FLOAT_EQ(settings.Tone_Freq, stim_snap_frequency(1010, 8192, settings.tone.rate));
    EXPECT_EQ(dsp_active(), 0);
    EXPECT_EQ(headless_queued(), 0);
}

TEST_F(tone_test, WithoutAUsableDeviceTheModeIsNotEntered) {
    copy_text(settings.DSP_code, "");  // the simulated card is used only when named
    routines.tone_mode();
    EXPECT_NE(shown_boxes().find("Can't initialize DSP."), std::string::npos) << shown_boxes();
    EXPECT_EQ(tone.blocks_measured, 0);
}

}  // namespace
