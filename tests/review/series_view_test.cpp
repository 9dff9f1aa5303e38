// What the series screens draw where it matters: the norm band only over the table's levels, a
// marked V filled and a suggested one open at their latency and amplitude, the threshold line at
// the lowest detected level; one strip per record with its labels; and the overlay's two traces
// with their correlation. A failing test leaves a PNG of the screen in the test's temporary
// folder.
#include "review/series_view.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "series_fixture.h"
#include "ui/menu_fixture.h"
#include "ui/plot.h"
#include "ui/screen_png.h"

namespace {

class series_screen : public menu_screen {
  protected:
    norm_tables norms = shipped_norms();
    const series_setup setup{fixture_nhl_reference, 3.0};
    bin_series s = fixture_series({{60, 5.88, 400, 0},
                                   {40, 6.59, 300, fixture_sample(6.59 + 0.25)},
                                   {20, 7.60, 150, 0},
                                   {0, 0, 0, 0}},
                                  10, 3);

    void SetUp() override {
        menu_screen::SetUp();
        plot_reset();
        ASSERT_GT(norms.click_rows, 0);
    }
    void TearDown() override {
        if (HasFailure()) {
            const std::string name =
                ::testing::TempDir() +
                ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".png";
            screen_save_png(name.c_str());
            std::fprintf(stderr, "screen: %s\n", name.c_str());
        }
        plot_reset();
        menu_screen::TearDown();
    }
    // Pixels of the colour in the column between the rows (inclusive).
    static int in_column(int x, int y1, int y2, int colour) {
        return count_colour(x, y1, x, y2, colour);
    }
};

TEST_F(series_screen, the_latency_view_draws_band_points_and_threshold_where_they_belong) {
    series_point p[4];
    series_points(s, norms, setup, p, 4);
    const series_layout l = draw_series_view(s, norms, setup);
    ASSERT_EQ(l.points, 4);
    ASSERT_TRUE(l.threshold.found);
    EXPECT_DOUBLE_EQ(l.threshold.level, 20);
    EXPECT_LE(l.level_low, 0);
    EXPECT_GE(l.level_high, 60);

    // The band: mean +- 2 SD at 30 dB nHL, inside the table; none at 65 dB, beyond it.
    const int x30 = series_x(l, 30);
    const norm_band b30 = click_norm(norms, 30);
    EXPECT_EQ(pixel_colour(x30, latency_y(l, b30.mean_ms + 1.5 * b30.sd_ms)), DARKGRAY);
    EXPECT_EQ(pixel_colour(x30, latency_y(l, b30.mean_ms - 1.5 * b30.sd_ms)), DARKGRAY);
    EXPECT_EQ(pixel_colour(x30, latency_y(l, b30.mean_ms)), LIGHTGRAY);
    EXPECT_NE(pixel_colour(x30, latency_y(l, b30.high_ms) - 3), DARKGRAY);
    EXPECT_EQ(in_column(series_x(l, 65), latency_top + 1, latency_bottom - 1, DARKGRAY), 0);

    // The marked V at 40 dB filled; the suggested ones at 60 and 20 dB open, in both panels.
    const int x40 = series_x(l, 40);
    EXPECT_EQ(pixel_colour(x40, latency_y(l, p[1].latency_ms)), YELLOW);
    EXPECT_EQ(pixel_colour(x40, amplitude_y(l, p[1].amplitude_nv)), YELLOW);
    for (int i : {0, 2}) {
        const int x = series_x(l, p[i].level);
        const int y = latency_y(l, p[i].latency_ms);
        EXPECT_EQ(pixel_colour(x - 3, y), LIGHTCYAN) << p[i].level;
        EXPECT_EQ(pixel_colour(x + 3, y), LIGHTCYAN) << p[i].level;
        EXPECT_NE(pixel_colour(x - 1, y - 1), LIGHTCYAN) << p[i].level;  // open
        EXPECT_EQ(pixel_colour(x - 3, amplitude_y(l, p[i].amplitude_nv)), LIGHTCYAN) << p[i].level;
    }
    // Nothing for the record without a response; the threshold's dashes at 20 dB in both panels.
    EXPECT_EQ(in_column(series_x(l, 0), latency_top + 1, latency_bottom - 1, LIGHTCYAN), 0);
    const int x20 = series_x(l, 20);
    EXPECT_GT(in_column(x20, amplitude_top + 1, amplitude_bottom - 1, LIGHTRED), 40);
    EXPECT_GT(in_column(x20, latency_top + 1, latency_bottom - 1, LIGHTRED), 60);
    EXPECT_EQ(in_column(x40, amplitude_top + 1, amplitude_bottom - 1, LIGHTRED), 0);
}

TEST_F(series_screen, without_a_detected_level_no_threshold_is_drawn) {
    for (bin_record& r : s.records)
        r.marks[bin_mark_b_v] = 0;
    const series_setup strict{fixture_nhl_reference, 1e9};
    const series_layout l = draw_series_view(s, norms, strict);
    EXPECT_FALSE(l.threshold.found);
    EXPECT_EQ(count_colour(series_left, latency_top, series_right, amplitude_bottom, LIGHTRED), 0);
}

TEST_F(series_screen, the_stacked_view_draws_one_strip_per_record_highest_level_on_top) {
    ASSERT_EQ(draw_stacked_view(s, norms, setup), 4);
    const int strip = (stacked_bottom - stacked_top) / 4;
    // Top strip 60 dB (suggested: its trace in the suggestion's colour), then 40 dB (marked,
    // white, with the V label's line at the mark), 20 dB suggested, 0 dB none (white).
    auto strip_count = [&](int row, int colour) {
        return count_colour(series_left + 1, stacked_top + row * strip + 1, series_right - 1,
                            stacked_top + (row + 1) * strip - 1, colour);
    };
    EXPECT_GT(strip_count(0, LIGHTCYAN), 100);
    EXPECT_EQ(strip_count(1, LIGHTCYAN), 0);
    EXPECT_GT(strip_count(1, WHITE), 100);
    EXPECT_GT(strip_count(2, LIGHTCYAN), 100);
    EXPECT_EQ(strip_count(3, LIGHTCYAN), 0);
    EXPECT_GT(strip_count(3, WHITE), 100);
    // The V label of the 40 dB record: a vertical line at its mark.
    const int x =
        series_left + 1 +
        s.records[1].marks[bin_mark_b_v] * (series_right - series_left - 2) / fixture_size;
    EXPECT_GE(count_colour(x, stacked_top + strip, x, stacked_top + 2 * strip, WHITE),
              stacked_margin - 4);
    // A series too long for strips of 8 rows shows as many as fit.
    const bin_series longer = fixture_series(std::vector<fixture_item>(60, {30, 0, 0, 0}), 10, 8);
    EXPECT_EQ(draw_stacked_view(longer, norms, setup), (stacked_bottom - stacked_top) / 8);
}

TEST_F(series_screen, the_overlay_draws_both_traces_and_their_correlation_over_the_window) {
    // A repeat run of the 60 dB record (other noise), and the 40 dB record whose V lies later.
    const bin_series repeat = fixture_series({{60, 5.88, 400, 0}}, 10, 9);
    std::vector<float> a(fixture_size), b(fixture_size), c(fixture_size), sub1(fixture_size),
        sub2(fixture_size);
    series_waves(s, 0, a.data(), sub1.data(), sub2.data());
    series_waves(repeat, 0, b.data(), sub1.data(), sub2.data());
    series_waves(s, 1, c.data(), sub1.data(), sub2.data());
    const overlay_trace first{a.data(), fixture_size, fixture_rate, "first"};
    const overlay_trace later{c.data(), fixture_size, fixture_rate, "later"};
    EXPECT_LT(draw_overlay_view(first, later, 128, 448), 0.5);
    const overlay_trace second{b.data(), fixture_size, fixture_rate, "second"};
    const double r = draw_overlay_view(first, second, 128, 448);
    EXPECT_NEAR(r, wave_correlation(a.data(), b.data(), fixture_size, 128, 448), 1e-12);
    EXPECT_GT(r, 0.9);
    EXPECT_LT(r, 1.0);
    EXPECT_GT(count_colour(series_left, latency_top, series_right, amplitude_bottom, WHITE), 300);
    EXPECT_GT(count_colour(series_left, latency_top, series_right, amplitude_bottom, LIGHTCYAN),
              300);
    // One scale fits both: no trace reaches the frame's inner rows.
    for (int colour : {WHITE, LIGHTCYAN})
        for (int y : {latency_top + 1, amplitude_bottom - 1})
            EXPECT_EQ(count_colour(series_left + 1, y, series_right - 1, y, colour), 0) << y;
    EXPECT_NEAR(draw_overlay_view(first, first, 128, 448), 1.0, 1e-9);
    // Records of other lengths are not compared.
    const overlay_trace shorter{b.data(), fixture_size / 2, fixture_rate, "short"};
    EXPECT_EQ(draw_overlay_view(first, shorter, 128, 448), 0);
    EXPECT_EQ(count_colour(series_left, latency_top, series_right, amplitude_bottom, LIGHTCYAN), 0);
}

TEST_F(series_screen, an_entry_function_returns_on_a_key) {
    press('x');
    series_view(s, norms, setup);
    EXPECT_GT(count_colour(series_left, latency_top, series_right, latency_bottom, YELLOW), 0);
    EXPECT_EQ(event_pending(), 0);
}

}  // namespace
