// The check fit on the simulated subject: its level keys and leaving keys, the level dialog, the
// level it measures in the ear, and the result lines with their units.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/ini_reader.h"
#include "checkfit_fixture.h"
#include "datafiles/abr_file.h"
#include "ui/screen.h"

namespace {

class checkfit_keys : public checkfit_test {
  protected:
    void SetUp() override {
        checkfit_test::SetUp();
        stim_apply_settings();
    }
    // A fresh queue for the next run of the check fit.
    static void next_run() {
        headless_reset();
        clear_quit();
        events_reset();
    }
};

TEST_F(checkfit_keys, LevelKeysSetTheLevelAndEveryAttenuation) {
    struct level_case {
        const char* keys;
        float level;
        float atten;
    } cases[] = {
        {"9", 70, 0},
        {"3", 30, 40},
        {"-", -10, 80},
        {"n", -90, 160},
        {"0", 0, 70},
        {"l\r\x0b"
         "45\r\x1b",
         45, 25},
    };
    for (const level_case& c : cases) {
        SCOPED_TRACE(c.keys);
        next_run();
        type(c.keys);
        after_blocks("\r");
        EXPECT_EQ(check_fit(0), 0);
        EXPECT_FLOAT_EQ(test_level, c.level);
        for (int i = 0; i < 2; ++i) {
            EXPECT_FLOAT_EQ(out_atten[i], c.atten);
            EXPECT_FLOAT_EQ(stim_params.atten[i], c.atten);
        }
    }
}

// A level the outputs cannot attenuate to is refused with a message instead of being stored
// as the test's level; the level and every attenuation stay as they were. The silent key "n"
// is meant to play nothing.
TEST_F(checkfit_keys, LevelsBeyondTheOutputsRangeAreRefused) {
    struct range_case {
        float max_level;
        const char* keys;
        float level;  // afterwards
        float atten;
        const char* box;
    } cases[] = {
        // Entering plays chk_atten (31.5 dB): a refused key leaves that level and attenuation.
        {999, "6", 999 - 31.5f, 31.5f, "A level of 60 dB nHL needs 939 dB of attenuation,"},
        {130, "50", 50, 80, "A level of 0 dB nHL needs 130 dB of attenuation,"},
        {130, "1", 10, 120, nullptr},
        {70, "3l\r\x0b-60\r\x1b", 30, 40, "A level of -60 dB nHL needs 130 dB of attenuation,"},
        {70, "3l\r\x0b-50\r\x1b", -50, 120, nullptr},
        {70, "3n", -90, 160, nullptr},
    };
    for (const range_case& c : cases) {
        SCOPED_TRACE(c.keys);
        next_run();
        dialog_record::clear();
        settings.MAX_level = c.max_level;
        type(c.keys);
        after_blocks("\r");
        EXPECT_EQ(check_fit(0), 0);
        EXPECT_FLOAT_EQ(test_level, c.level);
        for (int i = 0; i < 2; ++i)
            EXPECT_FLOAT_EQ(out_atten[i], c.atten);
        if (c.box) {
            ASSERT_EQ(dialog_record::boxes.size(), 1u);
            EXPECT_EQ(dialog_record::boxes[0],
                      std::string(c.box) +
                          " | more than the output's 120 dB: the level is not changed. | Press any "
                          "key or mouse to continue");
        } else {
            EXPECT_TRUE(dialog_record::boxes.empty());
        }
    }
}

// The rows of the main plot's left strip, where the scale step is labelled, that hold text in
// the plot's text colour (the probe's trace is blue, the ticks grey).
std::vector<int> step_label_rows() {
    std::vector<int> rows;
    const screen_box& b = main_plot;
    for (int y = b.top + 1; y < b.bottom; ++y)
        for (int x = b.left + 6; x < b.left + 6 + 4 * char_width; ++x)
            if (pixel_colour(x, y) == b.foreground) {
                rows.push_back(y);
                break;
            }
    return rows;
}

// A level key changes the scale of the next block drawn over the picture: its step label moves
// with the step and the one it replaces goes ("100" mPa at the check's level, "1.0" Pa at 70 dB).
TEST_F(checkfit_keys, ALevelKeyLeavesOneScaleLabel) {
    for (int i = 0; i < 100; ++i)
        press('x');
    type("9");
    after_blocks("\r");
    ASSERT_EQ(check_fit(0), 0);
    const std::vector<int> rows = step_label_rows();
    ASSERT_FALSE(rows.empty());
    EXPECT_LT(rows.back() - rows.front(), font_height)
        << "text on rows " << rows.front() << " to " << rows.back();
}

TEST_F(checkfit_keys, LeavingKeysAndEnterOnlyAfterARecording) {
    struct leave_case {
        const char* before;  // typed at once, before any block is in
        const char* after;   // typed after some blocks
        int click;           // a click after the blocks instead
        int returned;
    } cases[] = {
        {"", "\x1b", 0, 27},   {"", "\x03", 0, 3}, {"", "", 1, EV_CLICK},
        {"\r", "\x1b", 0, 27},  // Enter before the first block is ignored
        {"", "c", 0, 0},       {"", "C", 0, 0},    {"", "z\r", 0, 0},
    };
    for (const leave_case& c : cases) {
        SCOPED_TRACE(std::string(c.before) + "|" + c.after);
        next_run();
        type(c.before);
        if (c.click) {
            for (int i = 0; i < 100; ++i)
                press('x');
            click_at(300, 300);
        }
        after_blocks(c.after);
        EXPECT_EQ(check_fit(0), c.returned);
        EXPECT_EQ(probe_check.active, 0);
        EXPECT_EQ(probe_check.recorded, 1);
        EXPECT_EQ(settings.Display_Units, 1);
        EXPECT_EQ(dsp_active(), 0) << "nothing plays on after the check";
    }
    // Sweep playback has no probe to check: the test goes on without a key.
    next_run();
    probe_check.recorded = 0;
    settings.Run_mode = RUN_PLAYBACK;
    EXPECT_EQ(check_fit(0), 0);
    EXPECT_EQ(probe_check.recorded, 0);
}

// When the device asked for is missing and another card stands in for it, the check fit says
// which before anything plays; the card asked for says nothing.
TEST_F(checkfit_keys, ACardStandingInForTheOneAskedForIsNamed) {
    wave_card cards[2] = {card, card};
    copy_text(cards[0].product, "Plain Card");  // a real card by its name
    dsp_reset();
    io_reset();
    wave_install_cards(cards, 2);
    ASSERT_EQ(dsp_set_mode(1), 0);
    struct note_case {
        const char* code;
        const char* box;
    } cases[] = {
        {"NoSuchCard",
         "NoSuchCard not found: using Plain Card | Press any key or mouse to continue"},
        {"Plain", nullptr},
    };
    for (const note_case& c : cases) {
        SCOPED_TRACE(c.code);
        next_run();
        dialog_record::clear();
        ASSERT_EQ(dsp_select(c.code), 0);
        EXPECT_EQ(dsp_device(), 0);
        after_blocks("\r");
        EXPECT_EQ(check_fit(0), 0);
        if (c.box) {
            EXPECT_EQ(dialog_record::boxes, std::vector<std::string>{c.box});
        } else {
            EXPECT_TRUE(dialog_record::boxes.empty());
        }
    }
}

// Entering the check plays "chk_atten": that is the one working attenuation, shown once, and the
// level of a test that follows without a level key.
TEST_F(checkfit_keys, EnteringPlaysShowsAndKeepsOneAttenuation) {
    settings.MAX_level = 82.1f;
    after_blocks("\r");
    ASSERT_EQ(check_fit(0), 0);
    EXPECT_TRUE(shows_text(stimulus_panel.left + 4, stimulus_panel.top + line_height,
                           "Atten= 31.5 dB", YELLOW, CYAN));
    char lines[probe_result_line_count][probe_line_bytes];
    probe_result_lines(1, UNIT_PASCAL, lines);
    EXPECT_STREQ(lines[3], "Checking Microphone Fit ..............");
    EXPECT_STREQ(lines[4], "Stimulus: Click:0.1ms");
    for (int i = 0; i < 2; ++i) {
        EXPECT_FLOAT_EQ(out_atten[i], 31.5f);
        EXPECT_FLOAT_EQ(stim_params.atten[i], 31.5f);
    }
    EXPECT_FLOAT_EQ(test_level, 82.1f - 31.5f);
    // A stored calibration names its own attenuation.
    out_atten[0] = 12.5f;
    probe_result_lines(0, UNIT_PASCAL, lines);
    EXPECT_STREQ(lines[4], "Stimulus: Click:0.1ms   Attenu: 12.5 dB");
}

// The card plays at another rate than `rate` asks (here the nearest the card offers): the check
// names the rate in force (at the rate asked it says nothing more, as above).
TEST_F(checkfit_keys, TheCheckNamesARateInForceOtherThanTheSetting) {
    settings.rate = 30000;
    stim_apply_settings();
    after_blocks("\r");
    ASSERT_EQ(check_fit(0), 0);
    char lines[probe_result_line_count][probe_line_bytes];
    probe_result_lines(1, UNIT_PASCAL, lines);
    EXPECT_STREQ(lines[4], "Stimulus: Click:0.1ms  Rate: 32000 Hz");
}

TEST_F(checkfit_keys, TheCheckMeasuresTheClickLevelInTheCanal) {
    // A full-scale 0.1 ms click peaks at 117 dB peak SPL in the simulated canal: 50.5 dB nHL at
    // the check's 31.5 dB.
    after_blocks("\r");
    ASSERT_EQ(check_fit(0), 0);
    const probe_statistics& s = probe_check.stats;
    const double p = std::fmax(s.maximum, -s.minimum);
    const double spl = 20 * std::log10(p / settings.MP_sensitivity / 2e-5);
    EXPECT_NEAR(spl - settings.NHL_level, 50.5, 1.0);
    char lines[probe_result_line_count][probe_line_bytes];
    probe_result_lines(1, UNIT_PASCAL, lines);
    char expected[64];
    std::snprintf(expected, sizeof expected, "pk =%5.1f dBnHL =%5.1f dBpSPL", spl - 35, spl);
    EXPECT_EQ(std::strncmp(lines[5], expected, std::strlen(expected)), 0) << lines[5];
}

// The probe displays read pascals even when the other displays are set to volts (as they are
// after a test), and drawing them leaves the setting alone.
TEST_F(checkfit_keys, TheProbeDisplaysReadPascalsWhateverTheUnitSetting) {
    settings.Display_Units = 0;
    std::vector<float> sums(settings.work.size);
    for (std::size_t i = 0; i < sums.size(); ++i)
        sums[i] = static_cast<float>(20000 * std::sin(0.3 * static_cast<double>(i)));
    probe_draw(sums.data(), settings.work.size, 1, BLUE);
    EXPECT_EQ(settings.Display_Units, 0);

    char lines[probe_result_line_count][probe_line_bytes];
    const int n = probe_result_lines(0, UNIT_PASCAL, lines);
    const int step = std::max(
        {1, font_height, std::min(line_height, (info_panel.bottom - info_panel.top) / (n + 1))});
    EXPECT_TRUE(shows_text(info_panel.left + 4, info_panel.top + line_height + 7 * step, lines[7],
                           info_panel.foreground, info_panel.background))
        << lines[7];
    // The range label in the 8 cells at the top right of the main plot: four characters of
    // number, then "nPa" ... " Pa".
    EXPECT_TRUE(shows_text(main_plot.right - 3 * char_width, main_plot.top + row_height, "Pa",
                           main_plot.foreground, main_plot.background));
}

// On the shipped settings the level asked with a key, the level the check keeps for the test
// (the level dialog's) and the level the probe measures in the simulated ear, as the pk line
// shows it, agree.
TEST_F(checkfit_keys, OnTheShippedSettingsTheLevelAskedIsTheLevelMeasured) {
    const char* data = std::getenv("EVOKA_TEST_DATA");
    ASSERT_NE(data, nullptr);
    read_settings((std::string(data) + "/../evoka.ini").c_str());
    stim_apply_settings();
    for (const char* key : {"3", "6", "7"}) {
        SCOPED_TRACE(key);
        next_run();
        type(key);
        after_blocks("\r");
        ASSERT_EQ(check_fit(0), 0);
        const double asked = 10.0 * (key[0] - '0');
        EXPECT_FLOAT_EQ(test_level, asked);
        char lines[probe_result_line_count][probe_line_bytes];
        probe_result_lines(1, UNIT_PASCAL, lines);
        double measured = 0;
        ASSERT_EQ(std::sscanf(lines[5], "pk =%lf dBnHL", &measured), 1) << lines[5];
        EXPECT_NEAR(measured, asked, 1.0) << lines[5];
    }
}

TEST_F(checkfit_keys, ResultLinesInBothUnitModes) {
    settings.MP_sensitivity = 5;
    settings.NHL_level = 35;
    struct line_case {
        double maximum, minimum;
        plot_unit unit;
        const char* pk;
        const char* extremes;
    } cases[] = {
        {0.001, -0.0005, UNIT_PASCAL, "pk =-15.0 dBnHL = 20.0 dBpSPL =    0.2mPa ",
         "min =   -0.1mPa  max =    0.2mPa  "},
        {0.0005, -0.002, UNIT_PASCAL, "pk = -9.0 dBnHL = 26.0 dBpSPL =    0.4mPa ",
         "min =   -0.4mPa  max =    0.1mPa  "},
        {0.002, 0, UNIT_VOLT, "pk = -9.0 dBnHL = 26.0 dBpSPL =    2.0mV ",
         "min =    0.0mV  max =    2.0mV  "},
        {0, 0, UNIT_VOLT, "pk =-835.0 dBnHL =-800.0 dBpSPL =    0.0mV ",
         "min =    0.0mV  max =    0.0mV  "},
    };
    for (const line_case& c : cases) {
        SCOPED_TRACE(c.pk);
        probe_check.stats = {c.maximum, c.minimum, 0, 0};
        char lines[probe_result_line_count][probe_line_bytes];
        ASSERT_EQ(probe_result_lines(1, c.unit, lines), probe_result_line_count);
        EXPECT_STREQ(lines[5], c.pk);
        EXPECT_STREQ(lines[7], c.extremes);
    }
    // Headings by mode, and patient lines padded to the panel.
    copy_text(abr.patient.last_name, "Smith");
    copy_text(abr.patient.first_name, "Ann");
    char lines[probe_result_line_count][probe_line_bytes];
    probe_result_lines(0, UNIT_VOLT, lines);
    EXPECT_STREQ(lines[3], "Display calibration result.");
    const int width = (info_panel.right - info_panel.left) / char_width - 1;
    EXPECT_EQ(static_cast<int>(std::strlen(lines[0])), width);
    EXPECT_EQ(std::string(lines[0]).rfind("Name:  Smith, Ann ", 0), 0u);
    probe_check.cavity = 1;
    probe_result_lines(1, UNIT_VOLT, lines);
    EXPECT_STREQ(lines[3], "Calibrating ...... Press ENTER when ready");
}

}  // namespace
