// Waveform plots read back from the surface: scales and labels, option bits, thinning, clamping,
// peak labels, ticks and the statistics a plot leaves.
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

#include "plot_fixture.h"

namespace {

using plot_wave_test = plot_screen;

// A triangle wave of slope 1 between -50 and 50, mean 0 over whole periods.
std::vector<float> triangle(int count, float offset = 0) {
    std::vector<float> s(count);
    for (int i = 0; i < count; ++i)
        s[i] = offset + 50.0f - static_cast<float>(std::abs((i + 50) % 200 - 100));
    return s;
}

TEST_F(plot_wave_test, NiceScaleRoundsToTwoDigitsAndPicksTheStep) {
    struct nice_case {
        double volts_per_unit, units;
        double step, rounded_units;
    } cases[] = {
        {1e-6, 3330, 0.5, 3400},   // 3.33 mV -> 3.4 mV, steps of 0.5 mV
        {1e-9, 800, 1e-4, 800},    // 0.8 uV stays, steps of 0.1 uV
        {1e-6, 1000, 0.2, 1000},   // exactly 1 mV
        {1e-6, 3600, 0.5, 3600},   // 3.6 is not rounded up by float noise
        {1e-6, 7210, 1.0, 7300},   // 7.21 mV -> 7.3 mV
        {-1e-6, 1999, 0.2, 2000},  // the sign of the unit does not matter
        {1e-3, 0, 1e-41, 1},       // an empty range: the floor of 1e-40 and one unit
        {1e-6, 1e16, 2e12, 1e16},  // beyond whole-number doubles: n - 1 == n must not loop
    };
    for (const nice_case& c : cases) {
        double v = c.volts_per_unit, n = c.units;
        const double step = nice_scale(&v, &n, UNIT_VOLT);
        EXPECT_NEAR(step, c.step, std::fabs(c.step) * 1e-9) << c.units;
        EXPECT_EQ(n, c.rounded_units) << c.units;
        EXPECT_NEAR(v, c.rounded_units * c.volts_per_unit, std::fabs(v) * 1e-12) << c.units;
    }
}

TEST_F(plot_wave_test, RangeLabelPicksPrefixDecimalsAndUnitRow) {
    struct label_case {
        double milli;
        plot_unit unit;
        const char* text;
        double factor;
    } cases[] = {
        {3.4, UNIT_VOLT, " 3.4mV  ", 1},        {0.0008, UNIT_VOLT, " 800nV  ", 1e6},
        {-0.0033, UNIT_VOLT, " 3.3uV  ", 1000}, {0.5, UNIT_VOLT, " 500uV  ", 1000},
        {2000, UNIT_VOLT, " 2.0 V  ", 0.001},   {12, UNIT_PASCAL, "  12mPa ", 1},
    };
    for (const label_case& c : cases) {
        box_draw(panel);
        EXPECT_EQ(range_label(c.milli, c.unit), c.factor) << c.text;
        EXPECT_TRUE(shows_text(panel.right - 8 * char_width, panel.top + row_height, c.text,
                               panel.foreground, panel.background))
            << c.text;
    }
}

TEST_F(plot_wave_test, AxesLabelTheRoundedRangeAndTheStep) {
    // Counts of 1 uV: a trace from -1665 to 1665 counts spans 3.33 mV.
    plot_scale(1e6, 1, 1);
    std::vector<float> s(400);
    for (int i = 0; i < 200; ++i)
        s[i] = i < 100 ? 1665.0f : -1665.0f;  // then zeros
    ASSERT_EQ(plot_wave(1, s.data(), 400, 1, 0, nullptr, 0), 1);
    EXPECT_TRUE(shows_text_under_ticks(panel.right - 8 * char_width, panel.top + row_height,
                                       " 3.4mV  ", panel.foreground, panel.background,
                                       appearance.frame));
    // 0.5 of 3.4 mV over 100 pixels: the step label sits near the first tick above the middle.
    const int P = static_cast<int>(0.5 / 3.4 * 100);
    bool found = false;
    for (int dy = -1; dy <= 1 && !found; ++dy)
        found = shows_text_under_ticks(panel.left + 6, 150 - P + line_height / 2 + dy, "0.5",
                                       panel.foreground, panel.background, appearance.frame);
    EXPECT_TRUE(found);
    // The scale: 3400 counts over 100 pixels, so 1665 counts lie 48.97 pixels above the middle.
    EXPECT_EQ(top_in_column(panel, 50, LIGHTRED), 101);
    EXPECT_NEAR(plot.range, 3.33e-3, 1e-9);
    EXPECT_NEAR(plot.top, 1.665e-3, 1e-9);
    EXPECT_NEAR(plot.bottom, -1.665e-3, 1e-9);
}

TEST_F(plot_wave_test, NothingIsDrawnWithoutSamplesScaleOrSensitivity) {
    std::vector<float> s = triangle(400);
    const auto before = snapshot();
    EXPECT_EQ(plot_wave(1, s.data(), 0, 1, 0, nullptr, 0), 0);
    EXPECT_EQ(plot_wave(0, s.data(), 400, 1, 0, nullptr, 0), 0);
    EXPECT_EQ(plot_wave(-2, s.data(), 400, 1, 0, nullptr, 0), 0);
    plot_scale(0, 1, 1);  // no input sensitivity
    EXPECT_EQ(plot_wave(1, s.data(), 400, 1, 0, nullptr, 0), 0);
    plot_scale(1, 1, 0);  // no amplifier gain to divide by
    EXPECT_EQ(plot_wave(1, s.data(), 400, 1, 0, nullptr, PLOT_DIVIDE_GAIN), 0);
    EXPECT_EQ(snapshot(), before);
}

// A trace of broken data (a sample of 1e30 or infinity) is still drawn, and inside the panel.
TEST_F(plot_wave_test, AHugeOrInfiniteSampleStillDrawsInsideThePanel) {
    plot_scale(1e6, 1, 1);
    for (const float wild : {1e30f, std::numeric_limits<float>::infinity()}) {
        box_draw(panel);
        std::vector<float> s = triangle(400);
        s[100] = wild;
        ASSERT_EQ(plot_wave(1, s.data(), 400, 1, 0, nullptr, 0), 1) << wild;
        EXPECT_GT(pixels_of(panel, LIGHTRED).size(), 0u) << wild;
        int outside = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                outside += pixel_colour(x, y) == LIGHTRED && !(x > panel.left && x < panel.right &&
                                                               y > panel.top && y < panel.bottom);
        EXPECT_EQ(outside, 0) << wild;
    }
}

TEST_F(plot_wave_test, InvertingMirrorsTheTraceAboutTheMiddleLine) {
    // A range of 100 units over 100 pixels: one unit per pixel, exact pixel rows.
    plot_scale(1e6, 1, 1);
    std::vector<float> s = triangle(400);
    std::vector<float> t = s;
    ASSERT_EQ(plot_wave(1, s.data(), 400, 1, 0, nullptr, 0), 1);
    const pixel_set normal = pixels_of(panel, LIGHTRED);
    box_draw(panel);
    ASSERT_EQ(plot_wave(1, t.data(), 400, 1, 0, nullptr, PLOT_INVERT), 1);
    const pixel_set inverted = pixels_of(panel, LIGHTRED);
    ASSERT_GT(normal.size(), 300u);
    pixel_set mirrored;
    for (const auto& [x, y] : normal)
        mirrored.insert({x, 2 * 150 - y});
    EXPECT_EQ(inverted, mirrored);
    EXPECT_NE(inverted, normal);
    // The peak at sample 50 lies at 100, clamped to 101, and mirrored at 199.
    EXPECT_EQ(normal.count({51, 101}), 1u);
    EXPECT_EQ(inverted.count({51, 199}), 1u);
}

TEST_F(plot_wave_test, RemovingTheMeanChangesTheSamplesButNotThePictureOrTheStatistics) {
    plot_scale(1e6, 1, 1);
    std::vector<float> plain = triangle(400, 10);
    std::vector<float> removed = plain;
    ASSERT_EQ(plot_wave(1, plain.data(), 400, 1, 0, nullptr, 0), 1);
    const pixel_set kept = pixels_of(panel, LIGHTRED);
    const float mean_kept = plot.mean;
    const float rms_kept = plot.rms;
    box_draw(panel);
    ASSERT_EQ(plot_wave(1, removed.data(), 400, 1, 0, nullptr, PLOT_REMOVE_MEAN), 1);
    EXPECT_EQ(pixels_of(panel, LIGHTRED), kept) << "the mean sits on the middle line either way";
    double sum = 0;
    for (int i = 0; i < 400; ++i) {
        sum += removed[i];
        ASSERT_FLOAT_EQ(removed[i], plain[i] - 10) << i;
    }
    EXPECT_NEAR(sum, 0, 1e-3);
    EXPECT_FLOAT_EQ(plot.mean, 10e-6f) << "the mean before the removal";
    EXPECT_FLOAT_EQ(plot.mean_milli, 10e-3f);
    EXPECT_FLOAT_EQ(plot.mean, mean_kept);
    EXPECT_FLOAT_EQ(plot.rms, rms_kept);
    EXPECT_NEAR(plot.top, 60e-6, 1e-10);
    EXPECT_NEAR(plot.bottom, -40e-6, 1e-10);
}

TEST_F(plot_wave_test, StatisticsFollowTheScaleGainAndSign) {
    struct stat_case {
        double counts_per_volt, gain;
        float scale;
        int options;
        float top, bottom, mean, rms;
    } cases[] = {
        // samples 1, 2, 3, 6: mean 3, population deviation sqrt(3.5)
        {1, 1, 1, 0, 6, 1, 3, 1.8708287f},
        {1, 1, 2, 0, 3, 0.5f, 1.5f, 0.9354143f},
        {1, 10, 1, PLOT_DIVIDE_GAIN, 0.6f, 0.1f, 0.3f, 0.18708287f},
        {-1, 1, 1, 0, -1, -6, -3, 1.8708287f},  // a negative input sensitivity swaps the extremes
    };
    for (const stat_case& c : cases) {
        plot_scale(c.counts_per_volt, 1, c.gain);
        float s[4] = {1, 2, 3, 6};
        ASSERT_EQ(plot_wave(c.scale, s, 4, 1, 0, nullptr, c.options), 1);
        EXPECT_FLOAT_EQ(plot.top, c.top);
        EXPECT_FLOAT_EQ(plot.bottom, c.bottom);
        EXPECT_FLOAT_EQ(plot.range, c.top - c.bottom);
        EXPECT_FLOAT_EQ(plot.mean, c.mean);
        EXPECT_FLOAT_EQ(plot.rms, c.rms);
    }
}

TEST_F(plot_wave_test, ThinningVisitsAboutEveryFourthSampleFor256Points) {
    // Every fourth sample alternates between 0 and -40; the samples between are +40 spikes.
    // Thinned to 256 points only the zig-zag of the visited samples is drawn: 128 valleys.
    plot_scale(1e6, 1, 1);
    screen_box wide{0, 100, 512, 300, WHITE, LIGHTGRAY};
    plot.panel = &wide;
    std::vector<float> s(1024);
    for (int i = 0; i < 1024; ++i)
        s[i] = i % 8 == 0 ? 0.0f : i % 8 == 4 ? -40.0f : 40.0f;
    const auto draw = [&](int points_setting) {
        box_draw(wide);
        settings.Points_Displayed = points_setting;
        std::vector<float> copy = s;
        plot.wave_scale = 1;  // one unit per pixel, without axes
        ASSERT_EQ(plot_wave(1, copy.data(), 1024, 0, 0, nullptr, 0), 1);
    };
    const auto runs_on_row = [&](int y) {
        int runs = 0;
        for (int x = wide.left + 1; x < wide.right; ++x)
            runs += pixel_colour(x, y) == LIGHTRED && pixel_colour(x - 1, y) != LIGHTRED;
        return runs;
    };
    draw(2);
    // The mean of all samples, 25, sits on the middle line 200: 0 at 225, -40 at 265.
    EXPECT_EQ(runs_on_row(265), 127) << "the last valley ends the polyline and stays undrawn";
    const screen_box above_zero{0, 100, 512, 225, 0, 0};
    EXPECT_EQ(pixels_of(above_zero, LIGHTRED).size(), 0u) << "no spike is drawn";
    draw(0);
    EXPECT_GT(pixels_of(above_zero, LIGHTRED).size(), 100u) << "all samples";
}

TEST_F(plot_wave_test, ThinningOfAThousandSamplesDrawsAbout256Segments) {
    std::vector<float> s = triangle(1000);
    settings.Points_Displayed = 2;
    flush_lines();
    const long before = line_batch().polylines_flushed;
    ASSERT_EQ(plot_wave(1, s.data(), 1000, 0, 0, nullptr, 0), 1);
    // A polyline holds 256 points: 257 points make two, 1001 would make four.
    EXPECT_EQ(line_batch().polylines_flushed - before, 2);
    settings.Points_Displayed = 1;
    const long mid = line_batch().polylines_flushed;
    ASSERT_EQ(plot_wave(1, s.data(), 1000, 0, 0, nullptr, 0), 1);
    EXPECT_EQ(line_batch().polylines_flushed - mid, 1);
}

TEST_F(plot_wave_test, TheKeptRangeClampsATallTraceInsideThePanel) {
    plot_scale(1, 1, 1);
    plot.range = 10;  // +-5 units
    std::vector<float> s = triangle(400);
    ASSERT_EQ(plot_wave(1, s.data(), 400, 1, 0, nullptr, PLOT_KEEP_RANGE), 1);
    EXPECT_NEAR(plot.range, 10, 1e-6) << "the range stays";
    int on_top = 0, on_bottom = 0;
    for (int x = panel.left + 1; x < panel.right; ++x) {
        on_top += pixel_colour(x, panel.top + 1) == LIGHTRED;
        on_bottom += pixel_colour(x, panel.bottom - 1) == LIGHTRED;
        ASSERT_NE(pixel_colour(x, panel.top), LIGHTRED);
        ASSERT_NE(pixel_colour(x, panel.bottom), LIGHTRED);
    }
    EXPECT_GT(on_top, 50);
    EXPECT_GT(on_bottom, 50);
}

TEST_F(plot_wave_test, ShiftMovesTheBaselineByAFractionOfTheMiddleHeight) {
    std::vector<float> flat(400, 7.0f);
    plot.wave_scale = 1;
    ASSERT_EQ(plot_wave(1, flat.data(), 400, 0, 0.25, nullptr, 0), 1);
    EXPECT_EQ(top_in_column(panel, 200, LIGHTRED), 112);  // 150 x 0.75
}

TEST_F(plot_wave_test, PeakMarksInsideAreDrawnAndOutsideTheWindowDrawNothing) {
    std::vector<float> flat(400, 0.0f);
    plot.wave_scale = 1;
    std::vector<float> copy = flat;
    ASSERT_EQ(plot_wave(1, copy.data(), 400, 0, 0, nullptr, 0), 1);
    const auto plain = snapshot();

    peak_labels outside{};
    outside.start = 1000;  // the plotted data begins at sample 1000 of the sweep
    outside.index[0] = 900;
    outside.index[1] = 1400;
    outside.index[2] = 1401;
    for (const char*& t : outside.text)
        t = "V";
    box_draw(panel);
    ASSERT_EQ(plot_wave(1, flat.data(), 400, 0, 0, &outside, 0), 1);
    EXPECT_EQ(snapshot(), plain);

    peak_labels inside = outside;
    inside.index[1] = 1200;  // sample 200 of the plot: x = 201
    box_draw(panel);
    ASSERT_EQ(plot_wave(1, flat.data(), 400, 0, 0, &inside, 0), 1);
    for (int y = 150 - 12; y <= 150 + 12; ++y)
        EXPECT_EQ(pixel_colour(201, y), LIGHTRED) << y;
    EXPECT_EQ(pixel_colour(201, 150 - 13), LIGHTGRAY);
    // The label sits centred above the line.
    const int text_y = 150 - 12 - font_height + font_ascent + 3;
    EXPECT_TRUE(shows_text(201 - char_width / 2, text_y, "V", LIGHTRED, LIGHTGRAY));
}

TEST_F(plot_wave_test, TimeTicksFollowTheSweepLength) {
    // 400 pixels; at 32000 Hz 320 samples are 10 ms (ticks every 0.1 ms, every tenth long) and
    // 640 samples 20 ms (ticks every millisecond, every fifth long).
    struct tick_case {
        int count, ticks, long_ticks;
    } cases[] = {{320, 100, 10}, {640, 20, 4}};
    for (const tick_case& c : cases) {
        box_draw(panel);
        std::vector<float> s(c.count, 0.0f);
        ASSERT_EQ(plot_wave(1, s.data(), c.count, 1, 0, nullptr, 0), 1);
        int ticks = 0, long_ticks = 0;
        for (int x = panel.left + 1; x < panel.right; ++x) {
            const int down = pixel_colour(x, panel.top + 1) == appearance.frame;
            const int up = pixel_colour(x, panel.bottom - 1) == appearance.frame;
            EXPECT_EQ(down, up) << x;
            ticks += down;
            long_ticks += pixel_colour(x, panel.top + 5) == appearance.frame;
        }
        EXPECT_EQ(ticks, c.ticks) << c.count;
        EXPECT_EQ(long_ticks, c.long_ticks) << c.count;
        // The 8-pixel marks on the middle line at both edges.
        EXPECT_EQ(count_colour(panel.left + 1, 150, panel.left + 7, 150, appearance.frame), 7);
        EXPECT_EQ(count_colour(panel.right - 7, 150, panel.right - 1, 150, appearance.frame), 7);
    }
}

}  // namespace
