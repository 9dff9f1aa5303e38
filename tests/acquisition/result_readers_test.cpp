// One stored result read by everything that shows it: the CSV export, the cursor line of the
// waveform display and the residual noise of the quality measures, live and replayed, give the
// same nanovolts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "../datafiles/abr_result.h"
#include "acquisition/quality.h"
#include "acquisition/quality_display.h"
#include "acquisition/run_panel.h"
#include "app/scratch_dir.h"
#include "datafiles/file_report.h"
#include "ui/plot_fixture.h"

namespace {

constexpr int points = 64;
constexpr int first = 8, end = 40;  // the analysis window

// A CSV row: time, then average and plus-minus estimate of A and of B, in nV.
struct csv_row {
    double t, avg[2], pm[2];
};

std::vector<csv_row> read_csv(const std::string& text) {
    std::vector<csv_row> rows;
    std::istringstream in(text);
    std::string line;
    std::getline(in, line);  // the column names
    while (std::getline(in, line)) {
        csv_row r{};
        if (std::sscanf(line.c_str(), "%lf,%lf,%lf,%lf,%lf", &r.t, &r.avg[0], &r.pm[0], &r.avg[1],
                        &r.pm[1]) == 5)
            rows.push_back(r);
    }
    return rows;
}

class result_readers : public plot_screen {
  protected:
    scratch_dir dir;

    void SetUp() override {
        plot_screen::SetUp();
        abr_reset();
        quality_reset();
        screen_layout();
        // 10 nV per count: a million counts per volt, amplified 100 times; the input inverted.
        settings.AD_sensitivity = 1e6f;
        settings.DSP = -1;
        settings.EPA_AGN = 3;
        ASSERT_EQ(amp_gain_number(), 100);
        fill_result(points, 32000);
        abr.header.channels = 3;
        abr.header.gain_code = abr_gain_code(100);
        abr.params.window_start = first;
        abr.params.window_end = end;
        // Plain sums of 2 pairs of 5 sweeps, as every stored result holds: 1 nV per unit of sum.
        abr.sweeps = 5;
        abr.header.pairs = 2;
        for (int i = 0; i < points; ++i) {
            abr.A1[i] = static_cast<float>(100 + 3 * (i % 5));
            abr.A2[i] = static_cast<float>(60 - 2 * (i % 7));
            abr.B1[i] = static_cast<float>(40 + 4 * (i % 3));
            abr.B2[i] = static_cast<float>(-8 + i % 4);
        }
        ASSERT_EQ(write_result("fixture.abr"), 0);
        token_file* f = open_abr("fixture.abr", 0);
        ASSERT_NE(f, nullptr);
        abr_reset();
        ASSERT_EQ(load_abr(*f), 0);
        tclose(f);
    }
    void TearDown() override {
        quality_reset();
        abr_reset();
        plot_screen::TearDown();
    }
};

TEST_F(result_readers, csv_display_and_quality_read_the_same_nanovolts) {
    std::FILE* out = std::fopen("fixture.csv", "w");
    ASSERT_EQ(report_csv("fixture.abr", out), 0);
    std::fclose(out);
    const std::vector<csv_row> rows = read_csv(scratch_dir::read("fixture.csv"));
    ASSERT_EQ(rows.size(), static_cast<size_t>(points));
    // Point 3: A1 109, A2 54, B1 40, B2 -5.
    EXPECT_DOUBLE_EQ(rows[3].avg[0], 81.5);
    EXPECT_DOUBLE_EQ(rows[3].pm[0], 27.5);
    EXPECT_DOUBLE_EQ(rows[3].avg[1], 17.5);
    EXPECT_DOUBLE_EQ(rows[3].pm[1], 22.5);

    // The cursor line shows the sub-averages, average plus and minus the estimate, at the
    // cursor's point.
    view_data.sums[0] = abr.A1;
    view_data.sums[1] = abr.A2;
    view_data.sums[2] = abr.B1;
    view_data.sums[3] = abr.B2;
    view_data.weight[0] = abr.params.W_A;
    view_data.weight[1] = abr.params.W_B;
    view_data.points = points;
    view.offset = 0;
    for (int i : {3, 20}) {
        view.cursor = i;
        test_cursor_line();
        const csv_row& r = rows[static_cast<size_t>(i)];
        char text[128];
        std::snprintf(text, sizeof text, "%.2f ms  A1=%.0f  A2=%.0f  B1=%.0f  B2=%.0f nV", r.t,
                      r.avg[0] + r.pm[0], r.avg[0] - r.pm[0], r.avg[1] + r.pm[1],
                      r.avg[1] - r.pm[1]);
        EXPECT_TRUE(shows_text(info_panel.left + 4, info_panel.top + 4 * line_height + 2, text,
                               info_panel.foreground, info_panel.background))
            << text;
    }

    // The residual noise is the plus-minus estimate's deviation over the window, replayed from
    // the file and measured live on the same sums.
    pair_input in{};
    for (int k = 0; k < 2; ++k) {
        double sum = 0, squares = 0;
        for (int i = first; i < end; ++i) {
            sum += rows[static_cast<size_t>(i)].pm[k];
            squares += rows[static_cast<size_t>(i)].pm[k] * rows[static_cast<size_t>(i)].pm[k];
        }
        const double n = end - first;
        const double rn = std::sqrt(squares / n - (sum / n) * (sum / n));
        EXPECT_NEAR(result_residual_noise(k), rn, 1e-9 * rn) << "channel " << k;
        const float* s1 = k == 0 ? abr.A1 : abr.B1;
        const float* s2 = k == 0 ? abr.A2 : abr.B2;
        in.ch[k] = {s1, s2, k == 0 ? abr.params.W_A : abr.params.W_B, 1, s1, s2, 0, 0, 0, 0};
        in.recorded[k] = 1;
    }
    in.window_first = first;
    in.window_end = end;
    in.size = points;
    in.sweeps = abr.sweeps;
    measure_pair_of(in, 1, 0);
    for (int k = 0; k < 2; ++k)
        EXPECT_FLOAT_EQ(quality.ch[k].rn_nv, static_cast<float>(result_residual_noise(k)))
            << "channel " << k;
}

}  // namespace
