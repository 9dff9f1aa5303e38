// The file reader's and the filter gate's messages appear as message boxes while the screen runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "app/ini_reader.h"
#include "app/message_routes.h"
#include "app/scratch_dir.h"
#include "base/settings.h"
#include "datafiles/abr_file.h"
#include "menu_fixture.h"
#include "numeric/zero_phase_filter.h"

namespace {

class message_routes : public menu_screen {
  protected:
    void SetUp() override {
        menu_screen::SetUp();
        settings_reset();
        route_messages_to_boxes();
    }
    void TearDown() override {
        route_messages_to_console();
        settings_reset();
        menu_screen::TearDown();
    }
};

TEST_F(message_routes, file_reader_messages_are_boxes) {
    EXPECT_EQ(open_abr("no-such-file.abr", 1), nullptr);
    EXPECT_TRUE(box_line(1, 20, "Can't open the file:"));
    EXPECT_TRUE(box_line(2, 20, "no-such-file.abr"));
}

TEST_F(message_routes, filter_gate_notice_is_a_box_and_switches_the_filter_off) {
    settings.Filter = 1;
    settings.F1 = 100.0f;
    settings.AQM = QM_FSP;
    settings.work.rate = 32000;
    float b[8] = {};
    EXPECT_EQ(apply_test_filter(b, 8), TEST_FILTER_DISABLED);
    EXPECT_EQ(settings.Filter, 0);
    EXPECT_TRUE(box_line(1, 35, "Fsp invalid with zero phase filter."));
    EXPECT_TRUE(box_line(2, 35, "ZPF will be disabled."));
}

// Start-up says which settings lines were ignored: every one on standard error, and one box
// in the window with the first ten and the count of the rest.
TEST_F(message_routes, ignored_settings_are_listed_once_on_standard_error_and_in_one_box) {
    scratch_dir dir;
    std::string text = "[ABR]\n";
    for (int i = 0; i < 13; ++i)
        text += "sweeps = " + std::to_string(-i) + "\n";
    scratch_dir::write("bad.ini", text);
    read_settings("bad.ini");
    testing::internal::CaptureStderr();
    report_settings_notices(true);
    const std::string said = testing::internal::GetCapturedStderr();
    std::string expected;
    for (int i = 0; i < 13; ++i)
        expected += "bad.ini:" + std::to_string(i + 2) + ": sweeps = " + std::to_string(-i) +
                    ": out of range (1 to 128), 20 kept\n";
    EXPECT_EQ(said, expected);
    const int longest = static_cast<int>(settings_notices()[12].size());
    EXPECT_TRUE(box_line(1, longest, "Settings ignored:"));
    EXPECT_TRUE(box_line(2, longest, settings_notices()[0].c_str()));
    EXPECT_TRUE(box_line(11, longest, settings_notices()[9].c_str()));
    EXPECT_TRUE(box_line(12, longest, "and 3 more"));
    EXPECT_TRUE(box_line(13, longest, "Press any key or mouse to continue"));

    // A file without ignored lines shows nothing: the queued key stays for what follows.
    scratch_dir::write("good.ini", "[ABR]\nsweeps = 30\n");
    read_settings("good.ini");
    press('x');
    testing::internal::CaptureStderr();
    report_settings_notices(true);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(headless_queued(), 1);
}

}  // namespace
