// The texts a test writes into its result's index and its test panel.
#include <gtest/gtest.h>

#include <cstring>

#include "acquisition/run_panel.h"
#include "acquisition/run_result.h"
#include "base/settings.h"
#include "datafiles/abr_file.h"
#include "driver_fixture.h"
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

// The test panel's progress rows say what they count, in sets (twice the set pairs that the
// `sets` setting limits), and each value leaves nothing of the longer one before it.
class run_panel_screen : public menu_screen {
  protected:
    void SetUp() override {
        reset_all();
        menu_screen::SetUp();
        screen_layout();
    }
    void TearDown() override {
        menu_screen::TearDown();
        reset_all();
    }
};

TEST_F(run_panel_screen, progress_rows_name_their_counts) {
    run_panel_draw(0);
    run_panel_sets_left(100, 20);
    const char* start[] = {"Sets left:   200", "Sweeps/set:   20", "Sets accepted:"};
    for (int k = 0; k < 3; ++k)
        EXPECT_TRUE(panel_row_shows(side_text_panel, 5 + k, start[k])) << start[k];
    struct accepted_case {
        int accepted, collected, discarded;
        const char* row;
    } cases[] = {
        {11, 12, 1, "  11 / 12 discarded 1"},
        {12, 13, 0, "  12 / 13            "},
        {120, 130, 0, "  120 / 130   "},
        {1, 1, 0, "  1 / 1        "},
    };
    for (const accepted_case& c : cases) {
        run_panel_accepted(c.accepted, c.collected, c.discarded);
        EXPECT_TRUE(panel_row_shows(side_text_panel, 8, c.row)) << c.row;
    }
    run_panel_pairs_left(5);
    EXPECT_TRUE(panel_row_shows(side_text_panel, 5, "Sets left:     10"));
}

}  // namespace
