// The artifact bar read back from the headless surface, its texts and scale, and the threshold
// keys that change the limit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "acquisition/artifact_bar.h"
#include "acquisition/averaging.h"
#include "base/settings.h"
#include "datafiles/abr_file.h"
#include "ui/display_layout.h"
#include "ui/menu_fixture.h"

namespace {

// Checks the artifact bar at three levels: the formatting of a threshold and the choice of scale
// as plain functions, the drawn panel by counting coloured pixels and reading text from the
// surface, and the threshold keys by the counts they leave. The fixture lays out the screen and
// starts the averaging with 1500 mV at 9400 counts/V, so the screen tests begin at 14100 counts.
// They then set the level directly or let the rejection test measure it from the peaks. Redraws
// without a direct draw call depend on the bar being attached first.
struct text_case {
    double threshold;
    const char* text;
};

// The threshold is in millivolts at the analogue input, as the setting: limit x 0.001 x
// AD_sensitivity counts. 1500 is 1.5 V, 14100 counts at 9400 counts/V.
TEST(artifact_bar_text, millivolts_as_the_setting_with_decimals_by_size) {
    // The pairs straddle the changes of format: 100 has no decimals, 99.94 has one, 10 still has
    // one and 9.994 has two.
    const text_case cases[] = {
        {1500, "1500 mV"}, {1325.74, "1326 mV"},  {100, "100 mV"},   {99.94, "99.9 mV"},
        {10, "10.0 mV"},   {9.994, "9.99 mV"},    {5.32, "5.32 mV"}, {0.004, "0.00 mV"},
        {0, "0.00 mV"},    {123456, "123456 mV"},
    };
    for (const text_case& c : cases) {
        char text[32];
        threshold_text(c.threshold, text, sizeof text);
        EXPECT_STREQ(text, c.text) << c.threshold;
    }
}

// The step lies strictly above the value, so 10 gives 15 and 0 gives 5, which keeps the scale from
// ever being zero here. 12.3 lies between 10 and 15 and gives 15.
TEST(artifact_bar_text, scale_is_the_next_step_of_five_above_the_larger_value) {
    EXPECT_EQ(artifact_bar_scale(1500, 0), 1505);
    EXPECT_EQ(artifact_bar_scale(3, 12.3), 15);
    EXPECT_EQ(artifact_bar_scale(10, 2), 15);
    EXPECT_EQ(artifact_bar_scale(0, 0), 5);
    EXPECT_EQ(artifact_bar_scale(4.99, 0), 5);
}

class artifact_bar_screen : public menu_screen {
  protected:
    void SetUp() override {
        menu_screen::SetUp();
        settings_reset();
        abr_reset();
        averaging_reset();
        display_layout_reset();
        screen_layout();
        settings.limit = 1500;
        settings.AD_sensitivity = 9400;
        // The limit and the sensitivity must be set before this call, which converts them into
        // limit_counts.
        ASSERT_EQ(averaging_begin(), 0);
        ASSERT_EQ(avg.limit_counts, 14100);
    }
    void TearDown() override {
        averaging_reset();
        display_layout_reset();
        settings_reset();
        menu_screen::TearDown();
    }

    static const screen_box& panel() { return artifact_panel; }
    static int text_y(int row) { return panel().top + row * row_height + 2 + font_ascent + 3; }
    static int bar_y(int row) { return panel().top + row * row_height + font_height + 2; }
    // The width of a full bar, both end pixels counted, inside a margin of 2 pixels on each side.
    static int track() { return (panel().right - 2) - (panel().left + 2) + 1; }
    // Pixels of the colour in the bar rows of a row.
    static int bar_pixels(int row, int colour) {
        return count_colour(panel().left + 2, bar_y(row), panel().right - 2, bar_y(row) + 2,
                            colour);
    }
    // The bar is 3 pixels high, as bar_pixels counts it, and its length is rounded to whole pixels
    // before the multiplication.
    static int expected_bar(double value, double scale) {
        return 3 * static_cast<int>(std::round(track() * value / scale));
    }
    static bool shows_threshold(const char* text) {
        // The threshold is right-aligned, so its start moves left by one character width for each
        // further character.
        const int x = panel().right - 1 - static_cast<int>(std::strlen(text)) * char_width;
        return shows_text(x, text_y(1), text, YELLOW, BROWN);
    }
};

TEST_F(artifact_bar_screen, labels_threshold_and_bars_in_proportion) {
    avg.level = 7050;  // 750 mV
    artifact_bar_draw();
    EXPECT_TRUE(shows_text(panel().left + 2, text_y(0), "Artifact", YELLOW, BROWN));
    EXPECT_TRUE(shows_text(panel().left + 2, text_y(1), "Limit", YELLOW, BROWN));
    EXPECT_TRUE(shows_threshold("1500 mV"));
    EXPECT_EQ(bar_pixels(0, LIGHTGREEN), expected_bar(750, 1505));
    EXPECT_EQ(bar_pixels(0, LIGHTRED), 0);
    EXPECT_EQ(bar_pixels(1, YELLOW), expected_bar(1500, 1505));

    // A level above the threshold turns its bar red and sets the scale.
    avg.level = 20000;  // 2127.7 mV: scale 2130
    artifact_bar_draw();
    EXPECT_EQ(bar_pixels(0, LIGHTGREEN), 0);
    EXPECT_EQ(bar_pixels(0, LIGHTRED), expected_bar(20000 * 1000.0 / 9400, 2130));
    EXPECT_EQ(bar_pixels(1, YELLOW), expected_bar(1500, 2130));
}

TEST_F(artifact_bar_screen, a_rejection_test_shows_its_level_on_the_attached_bar) {
    artifact_bar_attach();
    settings.work.size = 16;
    settings.work.sweeps = 4;
    avg.reject_mode = REJECT_RAW;
    // B's peak is scaled by 256 (60 x 256 = 15360), which exceeds the 14100 counts of the limit,
    // so the set is rejected and the bar is red.
    avg.peaks[2] = 60;  // B: 15360 counts, 1634 mV
    EXPECT_EQ(reject_set(0), 1);
    EXPECT_EQ(bar_pixels(0, LIGHTRED), expected_bar(15360 * 1000.0 / 9400, 1635));
    // With no peak left the level falls to 0, and the redraw must erase the old bar.
    avg.peaks[2] = 0;
    EXPECT_EQ(reject_set(0), 0);
    EXPECT_EQ(bar_pixels(0, LIGHTRED) + bar_pixels(0, LIGHTGREEN), 0);
}

TEST_F(artifact_bar_screen, threshold_keys_redraw_the_limit) {
    artifact_bar_attach();
    EXPECT_EQ(threshold_key(','), 1);  // 12462 counts: 1325.74 mV
    EXPECT_TRUE(shows_threshold("1326 mV"));
    avg.level = 50;
    EXPECT_EQ(threshold_key('/'), 1);  // 50 counts: 5.32 mV
    EXPECT_TRUE(shows_threshold("5.32 mV"));
}

int refreshes = 0;
void count_refresh() {
    ++refreshes;
}

struct key_case {
    int code;
    float level;
    int handled;
    int counts;
};

TEST(threshold_keys, lower_raise_and_set_the_limit_in_counts) {
    settings_reset();
    abr_reset();
    averaging_reset();
    set_level_display(count_refresh);
    settings.AD_sensitivity = 9400;
    avg.limit_counts = 2000;
    // The steps run in order on one limit: 2000 - 1638 = 362, the next step down stops at 0, and
    // two steps up give 3276. "/" takes the level with its fraction cut off, and a level beyond
    // int gives the largest int.
    const key_case steps[] = {
        {',', 0, 1, 362},
        {',', 0, 1, 0},
        {',', 0, 1, 0},  // never below 0
        {'.', 0, 1, 1638},
        {'.', 0, 1, 3276},
        {'/', 1234.9f, 1, 1234},
        {'x', 0, 0, 1234},
        {'/', 3e12f, 1, 2147483647},
    };
    for (const key_case& s : steps) {
        refreshes = 0;
        // A value no key produces, so that an unhandled key can be seen to leave the setting
        // alone.
        settings.limit = -1;
        avg.level = s.level;
        EXPECT_EQ(threshold_key(s.code), s.handled) << static_cast<char>(s.code);
        EXPECT_EQ(avg.limit_counts, s.counts) << static_cast<char>(s.code);
        EXPECT_EQ(refreshes, s.handled);
        if (s.handled)
            EXPECT_FLOAT_EQ(settings.limit, static_cast<float>(s.counts * 1000.0 / 9400));
        else
            EXPECT_EQ(settings.limit, -1);
    }
    EXPECT_EQ(threshold_key('.'), 1);  // no overflow past the largest count
    EXPECT_EQ(avg.limit_counts, 2147483647);
    averaging_reset();
    settings_reset();
}

}  // namespace
