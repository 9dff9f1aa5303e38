// The texts a test writes into its result's index and its test panel.
#include <gtest/gtest.h>

#include <cstring>

#include "acquisition/run_panel.h"
#include "acquisition/run_result.h"
#include "base/settings.h"
#include "datafiles/abr_file.h"
#include "reset_all.h"
#include "stimulus/stimulus.h"

namespace {

TEST(driver_texts, index_texts_of_a_result) {
    char text[16];
    test_date_text(26, 8, 3, text, sizeof text);
    EXPECT_STREQ(text, "03-Sep-26");
    test_date_text(2, 11, 31, text, sizeof text);
    EXPECT_STREQ(text, "31-Dec-02");
    struct acceptance_case {
        int accepted, collected;
        const char* text;
    } cases[] = {{100, 104, "100/104 96%"}, {2, 2, "2/2 100%"}, {0, 0, "0/0 0%"}, {0, 7, "0/7 0%"}};
    for (const auto& c : cases) {
        acceptance_text(c.accepted, c.collected, text, sizeof text);
        EXPECT_STREQ(text, c.text);
    }
    sweeps_text(128, text, sizeof text);
    EXPECT_STREQ(text, "128 swp/set");
    EXPECT_EQ(run_time_seconds(1000, 3499), 2);
    EXPECT_EQ(run_time_seconds(1000, 3500), 3);
    EXPECT_EQ(run_time_seconds(0, 100000000), 32767) << "the index field holds no more";
}

TEST(driver_texts, run_panel_lines_with_and_without_a_list) {
    reset_all();
    abr.header.rate = 32000;
    abr.header.Wt_Av = WT_SPVAR;
    abr.params.window_start = 128;
    abr.params.window_end = 448;
    abr.params.single_point = 288;
    test_level = 70.0f;
    stim_params.level[0] = 65.0f;
    stim_params.level[1] = 40.0f;
    char lines[5][40];
    run_panel_texts(0, lines);
    const char* single[] = {"Lev= 70 dBnHL", "T1= 4.0 ms", "T2=14.0 ms", "SP= 9.0 ms",
                            "Wt.Av. = SPVAR"};
    for (int k = 0; k < 5; ++k)
        EXPECT_STREQ(lines[k], single[k]);
    // A list's levels in their units: a click's below "MAX_level" as the check fit's, an
    // In-the-Ear tone's in dB SPL at the probe.
    stim_params.type[0] = STIM_CLICK;
    stim_params.type[1] = STIM_CONTINUOUS;
    settings.Calibration_Type = 1;
    run_panel_texts(1, lines);
    const char* list[] = {"Sig= 65 dBnHL", "Mask= 40 dBSPL", "T1= 4.0 ms", "T2=14.0 ms",
                          "Parameter #0"};
    for (int k = 0; k < 5; ++k)
        EXPECT_STREQ(lines[k], list[k]);
    settings.Calibration_Type = 0;
    run_panel_texts(1, lines);
    EXPECT_STREQ(lines[1], "Mask= 40 dBnHL");
    EXPECT_STREQ(summary_label(3), "Oper  OKed");
    EXPECT_STREQ(summary_label(4), "");
    reset_all();
}

}  // namespace
