// Integer plots and the spectrum display, read back from the surface: the dB scale, bin pairs
// above 1 kHz, the Nyquist limit, the kHz axis and the statistics of 16-bit traces.
#include <cmath>
#include <vector>

#include "numeric/spectrum.h"
#include "plot_fixture.h"

namespace {

class plot_counts_test : public plot_screen {
  protected:
    // A workspace of M = points holding power values (all at the floor until set).
    void power_workspace(int points, int rate) {
        settings.work.size = static_cast<int16_t>(points);
        settings.work.rate = rate;
        ASSERT_EQ(spectrum_workspace(1), points);
        for (int i = 0; i < points / 2; ++i)
            spectrum.values[i] = 0;
    }
    // Spectrum panels of a useful size whatever the font's metrics.
    void spectrum_panels() {
        side_plot_panel = {300, 100, 620, 400, WHITE, GREEN};
        stimulus_panel = {20, 100, 280, 300, YELLOW, CYAN};
        main_plot = {0, 0, 10, 10, WHITE, LIGHTGRAY};
        plot.panel = &main_plot;
        box_draw(side_plot_panel);
        box_draw(stimulus_panel);
    }
    // 1024 points at 16000 Hz with a line at 2 kHz, on fresh panels.
    void line_at_2khz() {
        power_workspace(1024, 16000);
        spectrum.values[128] = 1e6f;
        spectrum_panels();
    }
    // The column of the highest pixel of the colour inside the box; -1 when there is none.
    static int peak_column(const screen_box& b, int colour) {
        for (int y = b.top + 1; y < b.bottom; ++y)
            for (int x = b.left + 1; x < b.right; ++x)
                if (pixel_colour(x, y) == colour) return x;
        return -1;
    }
};

TEST_F(plot_counts_test, OneKilohertzShowsEveryBinAndTwoSumPairsOfBins) {
    // 64 points at 6400 Hz: bins of 100 Hz. Bins 6 and 7 hold 90 and 94.8 dB of power.
    power_workspace(64, 6400);
    spectrum.values[6] = 1e9f;
    spectrum.values[7] = 3e9f;
    spectrum_panels();
    const screen_box& p = side_plot_panel;
    // Full resolution: the density of bin 7 is 94.8 - 20 dB, so the scale tops at 75 + 6.
    spectrum_show(spectrum.values, spectrum.M, 1, 60, LIGHTCYAN, 1);
    EXPECT_TRUE(shows_text_under_ticks(p.right - 68, p.top + row_height, " 81dBSPL", p.foreground,
                                       p.background, appearance.frame));
    const int single_peak = peak_column(p, LIGHTCYAN);
    // Pairs: 6 + 7 hold 4e9, 96.0 dB, over 200 Hz: 73 dB of density, the scale tops at 79.
    spectrum_panels();
    spectrum_show(spectrum.values, spectrum.M, 2, 60, LIGHTCYAN, 1);
    EXPECT_TRUE(shows_text_under_ticks(p.right - 68, p.top + row_height, " 79dBSPL", p.foreground,
                                       p.background, appearance.frame));
    const int pair_peak = peak_column(p, LIGHTCYAN);
    // Ten points either way (1 kHz of 100 Hz bins, 2 kHz of 200 Hz pairs): bin 7 of ten, pair
    // 3 of ten.
    const double width = p.right - p.left;
    EXPECT_NEAR(single_peak, p.left + 1 + 0.7 * width, 2);
    EXPECT_NEAR(pair_peak, p.left + 1 + 0.3 * width, 2);
}

TEST_F(plot_counts_test, ARequestAboveNyquistStopsAtHalfTheRate) {
    line_at_2khz();
    const screen_box& p = side_plot_panel;
    spectrum_show(spectrum.values, spectrum.M, 10, 60, LIGHTCYAN, 1);
    const auto ten = snapshot();
    const int peak = peak_column(p, LIGHTCYAN);
    EXPECT_NEAR(peak, p.left + 1 + 0.25 * (p.right - p.left), 2) << "2 of 8 kHz";
    // The axis ends with 8 just left of its unit name.
    EXPECT_TRUE(
        shows_text(p.right - 3 * char_width - 2, p.bottom - 1, "kHz", p.foreground, p.background));
    EXPECT_TRUE(shows_text(p.right - 3 * char_width - 4 - char_width, p.bottom - 1, "8",
                           p.foreground, p.background));
    spectrum_panels();
    spectrum_show(spectrum.values, spectrum.M, 8, 60, LIGHTCYAN, 1);
    EXPECT_EQ(snapshot(), ten) << "10 kHz is drawn as 8 kHz";
    spectrum_panels();
    spectrum_show(spectrum.values, spectrum.M, 4, 60, LIGHTCYAN, 1);
    EXPECT_NEAR(peak_column(p, LIGHTCYAN), p.left + 1 + 0.5 * (p.right - p.left), 2);
}

TEST_F(plot_counts_test, ASpectrumWithoutAxesKeepsTheScaleOfTheFirst) {
    line_at_2khz();
    const screen_box& p = side_plot_panel;
    spectrum_show(spectrum.values, spectrum.M, 8, 60, LIGHTCYAN, 1);
    const int first = top_in_column(p, peak_column(p, LIGHTCYAN), LIGHTCYAN);
    // The same line 20 dB lower, over it in another colour.
    spectrum.values[128] = 1e4f;
    spectrum_show(spectrum.values, spectrum.M, 8, 60, YELLOW, 0);
    const int second = top_in_column(p, peak_column(p, YELLOW), YELLOW);
    // 60 dB over the panel less the label row.
    const double pixels_per_db = (p.bottom - line_height - p.top) / 60.0;
    EXPECT_NEAR(second - first, 20 * pixels_per_db, 1.5);
    EXPECT_TRUE(shows_text_under_ticks(p.right - 68, p.top + row_height, " 51dBSPL", p.foreground,
                                       p.background, appearance.frame))
        << "the scale is not redrawn";
}

TEST_F(plot_counts_test, NoWorkspaceDrawsNothing) {
    spectrum_panels();
    const auto before = snapshot();
    spectrum_show(spectrum.values, spectrum.M, 8, 60, LIGHTCYAN, 1);
    EXPECT_EQ(snapshot(), before);
    power_workspace(1024, 16000);
    spectrum_show(spectrum.values, spectrum.M, 8, 60, LIGHTCYAN, 1);
    EXPECT_NE(snapshot(), before);
}

TEST_F(plot_counts_test, TheStimulusPanelCanHoldTheSpectrum) {
    line_at_2khz();
    spectrum_show(spectrum.values, spectrum.M, 8, 60, LIGHTCYAN, 1, SPECTRUM_STIMULUS);
    EXPECT_GT(pixels_of(stimulus_panel, LIGHTCYAN).size(), 10u);
    EXPECT_EQ(pixels_of(side_plot_panel, LIGHTCYAN).size(), 0u);
    EXPECT_EQ(plot.panel, &main_plot) << "the current panel is restored";
}

TEST_F(plot_counts_test, IntegerTracesKeepZeroOnTheMiddleLine) {
    plot_scale(1e6, 1, 1);
    std::vector<int16_t> s(400, 10);
    s[10] = 40;
    s[20] = -40;
    ASSERT_EQ(plot_counts(s.data(), 400, 1, 0, 0), 1);
    // 80 counts span 0.08 mV over 100 pixels: 10 counts are 12.5 pixels above the middle.
    EXPECT_EQ(top_in_column(panel, 200, LIGHTRED), 137);
    EXPECT_NEAR(plot.top, 40e-6, 1e-10);
    EXPECT_NEAR(plot.bottom, -40e-6, 1e-10);
}

TEST_F(plot_counts_test, IntegerStatisticsUseTheSquaresOfAllSamples) {
    struct stat_case {
        std::vector<int16_t> samples;
        float mean, rms, range;
    } cases[] = {
        {{3, -3, 3, -3}, 0, 3, 6},
        {{5, 5, 5, 5}, 5, 5, 0},  // flat: the RMS is not the deviation
        {{0, 0, 0, 0}, 0, 0, 0},
    };
    for (stat_case& c : cases) {
        box_draw(panel);
        ASSERT_EQ(plot_counts(c.samples.data(), 4, 1, 0, 0), 1);
        EXPECT_FLOAT_EQ(plot.mean, c.mean);
        EXPECT_FLOAT_EQ(plot.rms, c.rms);
        EXPECT_FLOAT_EQ(plot.range, c.range);
    }
    int16_t one = 1;
    EXPECT_EQ(plot_counts(&one, 0, 1, 0, 0), 0);
}

}  // namespace
