// The quality lines and the history plot, read back from the headless surface, and the replay
// of a stored history.
#include <cmath>
#include <string>

#include "acquisition/quality.h"
#include "acquisition/quality_display.h"
#include "datafiles/abr_file.h"
#include "ui/plot_fixture.h"

namespace {

// Checks the quality lines, the history plot and the replay of a stored history by setting the
// globals `quality`, `abr` and `settings` directly, with no test run. Each case fills in measures,
// calls a text, draw or replay function, then compares strings, single pixels or the globals that
// were written. The fixture gives every case the same start: ten pairs across the plot, thresholds
// 2 and 3, and both measures on. Expected pixel positions come from the fixture's own geometry
// helpers, so they depend on the panel layout set up beforehand.
class quality_display_test : public plot_screen {
  protected:
    void SetUp() override {
        plot_screen::SetUp();
        abr_reset();
        quality_reset();
        quality_display_reset();
        screen_layout();
        settings.Show_QM = 1;
        settings.work.sets = 10;
        settings.Min_Sets = 5;
        settings.work.AQM = QM_REPR;
        settings.work.PQM = QM_FSP;
        settings.VR1 = 2;
        settings.VR2 = 3;
        // Comes after the measures and VR1, VR2 are set, since the thresholds belong to them; the
        // 2.0 and 3.0 in the expected Fsp line are those two settings.
        quality_set_thresholds();
    }
    void TearDown() override {
        quality_reset();
        abr_reset();
        plot_screen::TearDown();
    }
    static std::string line(int which) {
        char text[128];
        quality_line_text(which, text, sizeof text);
        return text;
    }
    // The plot area and the y of a value on a scale.
    static int left() { return parameter_panel.left; }
    static int right() { return stimulus_panel.right; }
    static int top() { return row_height + 1; }
    static int bottom() { return stimulus_panel.bottom; }
    // Value 0 lies on the bottom row and value e, the full scale, on the top row. Screen y grows
    // downwards, so top() - bottom() is negative: 5 on a scale of 10 lands halfway up.
    static int y_of(double v, double e) {
        return static_cast<int>(std::lround(bottom() + v * (top() - bottom()) / e));
    }
    // The 10 is the `settings.work.sets` of SetUp; a case that changes one must change the other.
    // Pair 5 falls in the middle of the plot.
    static int x_of(int pairs) {
        return static_cast<int>(std::lround(left() + pairs * (right() - left()) / 10.0));
    }
};

TEST_F(quality_display_test, LineTexts) {
    quality.clipped[CLIP_PQM_A] = 3.3f;
    quality.clipped[CLIP_PQM_B] = 12.5f;
    quality.clipped[CLIP_AQM_A] = 64.4f;
    quality.clipped[CLIP_AQM_B] = 99.9f;
    // Each measure has two star places, first and second event. PQM of A gets only the first, PQM
    // of B only the second, so its star stands after a blank; AQM of A gets both and AQM of B
    // none.
    for (int code : {QE_PQM_A_FIRST, QE_PQM_B_SECOND, QE_AQM_A_FIRST, QE_AQM_A_SECOND})
        record_event(code, 0, 1, 1);
    quality.ch[0].Nsp = -12.4f;
    // Beyond what the noise line shows: 500 is expected as 320, while -12.4 simply rounds to -12.
    quality.ch[1].Nsp = 500;
    quality.ch[0].Nav = -20.2f;
    quality.ch[1].Nav = -21.4f;
    quality.ch[0].rn_nv = 41.6f;
    quality.ch[1].rn_nv = 1234.4f;
    EXPECT_EQ(line(QL_PQM), "Fsp:   A= 3.3*   B=12.5 *  C= 2.0, 3.0  ");
    EXPECT_EQ(line(QL_AQM), "Repr:  A= 64%**  B=100%    C= 60%, 90%  ");
    EXPECT_EQ(line(QL_RESIDUAL), "RN  A=   42 nV  B= 1234 nV");
    // With the sequential test the line adds its channel's latest stage of the test's design.
    quality.seq[1] = {2, 7.25, 1.5, 0.0412, 0, 0};
    quality.design = sequential_design(6);
    settings.PQM_Stop = 6;
    EXPECT_EQ(line(QL_RESIDUAL), "RN  A=   42 nV  B= 1234 nV  T2 B p=0.041 S=  7.2 2/6");
    settings.PQM_Stop = 0;
    // In these rows First_Track 2 selects Nsp and other values the Nav field, which label 3
    // renames Nbb; label 0 changes the unit from dBuV to dBV.
    const struct {
        int first_track, label;
        const char* text;
    } noise[] = {
        {2, 2, "Nsp:  -12  320 dBuV"},
        {0, 3, "Nbb:  -20  -21 dBuV"},
        {3, 2, "Nav:  -20  -21 dBuV"},
        {1, 0, "Nav:  -20  -21 dBV "},
    };
    for (const auto& n : noise) {
        settings.First_Track = n.first_track;
        quality.noise_label = n.label;
        EXPECT_EQ(line(QL_NOISE), n.text);
    }
    settings.work.PQM = QM_SCOR;
    EXPECT_EQ(line(QL_PQM).substr(0, 8), "Scor:  A");
}

TEST_F(quality_display_test, LinesAreDrawnInTheStatusPanel) {
    quality.clipped[CLIP_PQM_A] = 2.5f;
    quality_lines();
    // The expected text comes from the same function the panel uses, so this checks place and
    // colours only; the wording is checked in LineTexts.
    for (int k = 0; k < quality_line_count; ++k) {
        const std::string text = line(k);
        EXPECT_TRUE(shows_text(info_panel.left + 4, info_panel.top + (5 + k) * line_height,
                               text.c_str(), info_panel.foreground, info_panel.background))
            << text;
    }
}

TEST_F(quality_display_test, HistoryPlotGeometryForAMeasure) {
    quality.clipped[CLIP_PQM_A] = 5;
    // 2.5 lies between the threshold lines at 2 and 3, so once B is hidden its height shows plain
    // background rather than a line.
    quality.clipped[CLIP_PQM_B] = 2.5f;
    plot_history(1);
    // The area takes the panel background; name and scale at the top in the panel's colours.
    EXPECT_EQ(pixel_colour(left() + 2, top() + 2), parameter_panel.background);
    EXPECT_TRUE(shows_text(left() + 4, top() + line_height, "Fsp", parameter_panel.foreground,
                           parameter_panel.background));
    EXPECT_TRUE(shows_text(right() - 24, top() + line_height, "10", parameter_panel.foreground,
                           parameter_panel.background));
    // Lines at 1 (white) and at the thresholds 2 and 3 (yellow); Min_Sets at pair 5.
    EXPECT_EQ(pixel_colour(left() + 3, y_of(1, 10)), WHITE);
    EXPECT_EQ(pixel_colour(left() + 3, y_of(3, 10)), YELLOW);
    EXPECT_EQ(pixel_colour(right() - 3, y_of(3, 10)), YELLOW);
    EXPECT_EQ(pixel_colour(x_of(5), top() + 3), YELLOW);
    // The traces start at the left edge at the current values.
    EXPECT_EQ(pixel_colour(left() + 1, y_of(5, 10)), LIGHTRED);
    EXPECT_EQ(pixel_colour(x_of(1) - 1, y_of(2.5, 10)), LIGHTBLUE);

    // Channel B hidden: only A goes on.
    view.show_b = 0;
    // Step 2 continues the plot that step 1 began, so only the stretch between pairs 1 and 2 is
    // examined.
    plot_history(2);
    EXPECT_EQ(pixel_colour(x_of(2) - 1, y_of(5, 10)), LIGHTRED);
    EXPECT_EQ(pixel_colour(x_of(2) - 1, y_of(2.5, 10)), parameter_panel.background);
}

TEST_F(quality_display_test, HistoryPlotOfNoiseLevels) {
    const struct {
        int first_track, label;
        float level;  // Nsp or Nav of A
        const char *name, *scale;
        // f is the number at the top of a scale 40 dB high. For the third row f is -20, the bottom
        // is -60, and -58 plots at -58 + 40 + 20 = 2.
        double plotted;  // level + 40 - f
    } cases[] = {
        {2, 2, -25, "Nsp", "0", 15},
        {3, 3, -32, "Nbb", "0", 8},
        {3, 0, -58, "Nav", "-20", 2},
        {2, 0, -5, "Nsp", "20", 15},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        settings.First_Track = c.first_track;
        quality.noise_label = c.label;
        quality.ch[0].Nsp = quality.ch[0].Nav = c.level;
        // B lies 3 dB lower, which keeps its trace off the height where A's colour is read.
        quality.ch[1].Nsp = quality.ch[1].Nav = c.level - 3;
        plot_history(1);
        EXPECT_TRUE(shows_text(left() + 4, top() + line_height, c.name, parameter_panel.foreground,
                               parameter_panel.background));
        EXPECT_TRUE(shows_text(right() - 24, top() + line_height, c.scale,
                               parameter_panel.foreground, parameter_panel.background));
        // The lines stay at 20 and 30 of the 40 dB whatever number tops the scale.
        EXPECT_EQ(pixel_colour(left() + 3, y_of(20, 40)), WHITE);
        EXPECT_EQ(pixel_colour(left() + 3, y_of(30, 40)), YELLOW);
        EXPECT_EQ(pixel_colour(left() + 1, y_of(c.plotted, 40)), LIGHTRED);
    }
}

TEST_F(quality_display_test, NothingWhenTheMeasureIsNotShown) {
    settings.Show_QM = 0;
    const auto before = snapshot();
    plot_history(1);
    plot_history(2);
    EXPECT_EQ(snapshot(), before);
}

TEST_F(quality_display_test, ReplayReadsTheStoredHistory) {
    abr.size = 16;
    // One record of 16 words split into eight rows gives 16 / 8 = 2 entries a row. Three pairs
    // overfill that, so the latest pair sits in the last entry.
    abr.header.history_records = 1;  // capacity 2
    abr.header.pairs = 3;
    abr.header.AQM = QM_FSP;
    abr.header.PQM = QM_FMP;
    const int16_t words[8] = {250, -123, 310, 45, 420, -301, 99, 7};
    for (int k = 0; k < 8; ++k) {
        // The older entry holds 1 in every row, so reading the wrong entry would give 0.01 instead
        // of 2.5 for the first measure.
        abr.history[k * 2] = 1;
        abr.history[k * 2 + 1] = words[k];
    }
    settings.AD_sensitivity = 10000;
    settings.EPA_AGN = 3;
    abr.params.window_start = 0;
    abr.params.window_end = 4;
    abr.params.W_A = 1;
    // The two sums differ by -2, 2, -2, 2, a difference with mean zero.
    const float a1[4] = {1, 3, 5, 7}, a2[4] = {3, 1, 7, 5};
    for (int i = 0; i < 4; ++i) {
        abr.A1[i] = a1[i];
        abr.A2[i] = a2[i];
    }
    const struct {
        // Measures are stored times 100, but a level's scale depends on the label: the word -123
        // reads as -12.3 for label 2, about 21.7 for label 1 and -1.23 for label 0.
        int label;
        double level_scale, level_offset;
    } labels[] = {{2, 10, 0}, {1, 10, 20 * std::log10(50.0)}, {0, 100, 0}};
    for (const auto& l : labels) {
        SCOPED_TRACE(l.label);
        abr.header.noise_label = static_cast<int16_t>(l.label);
        // A value the replay must replace with the three stored pairs; the call with 0 at the end
        // must leave it alone.
        settings.work.sets = 99;
        replay_history(1);
        EXPECT_EQ(settings.work.sets, 3);
        EXPECT_EQ(settings.work.PQM, QM_FMP);
        EXPECT_FLOAT_EQ(quality.clipped[CLIP_AQM_A], 2.5f);
        EXPECT_FLOAT_EQ(quality.clipped[CLIP_AQM_B], 3.1f);
        EXPECT_FLOAT_EQ(quality.clipped[CLIP_PQM_A], 4.2f);
        EXPECT_FLOAT_EQ(quality.clipped[CLIP_PQM_B], 0.99f);
        EXPECT_NEAR(quality.ch[0].Nsp, -123 / l.level_scale + l.level_offset, 1e-4);
        EXPECT_NEAR(quality.ch[1].Nav, 7 / l.level_scale + l.level_offset, 1e-4);
        EXPECT_NEAR(quality.ch[0].rn_nv, 1000, 0.01);  // from the stored sums
        EXPECT_EQ(quality.ch[1].rn_nv, 0);             // no weight on B
    }
    settings.work.sets = 99;
    replay_history(0);
    EXPECT_EQ(settings.work.sets, 99);
}

}  // namespace
