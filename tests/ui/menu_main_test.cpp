// The program's bar and Test menu, the main loop with File Exit, Ctrl-C and calibration mode,
// and the hot keys with the pause and About boxes.
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "app/program.h"
#include "app/start_up.h"
#include "base/run_state.h"
#include "base/version.h"
#include "menu_fixture.h"
#include "platform/path.h"
#include "ui/hot_keys.h"
#include "ui/menus/main_menu.h"
#include "ui/status_field.h"

namespace {

std::vector<std::string> seen;

class program_menu : public menu_screen {
  protected:
    void SetUp() override {
        menu_screen::SetUp();
        seen.clear();
        // The program's start on the fixture's window, with the fixture's manual clock.
        ASSERT_EQ(program_start({.screen = true, .operator_present = true}), start_status::ready);
        clock_use_manual();
        menu_bar_draw(nullptr);
    }
    void TearDown() override {
        routines_reset();
        run_state_reset();
        menu_screen::TearDown();
    }
    // Whether the status field shows the text.
    static bool status_shows(const char* text) {
        return shows_text(status_field_x, line_height, text, WHITE, BLUE);
    }
};

TEST_F(program_menu, LeftAndRightInTheTestMenuOpenNoNeighbour) {
    for (int scan : {SCAN_LEFT, SCAN_RIGHT}) {
        clear_quit();
        press('t');
        key(scan);
        press(27);  // Esc: no menu is open any more, the bar stays
        menu_bar_run();
        EXPECT_TRUE(shows_text(4 * 72 + 4, line_height, "Test", WHITE, GREEN))
            << "Test stays current after " << scan;
        EXPECT_EQ(save_depth(), 0);
    }
}

TEST_F(program_menu, TestMenuRowsSetTheModeAndStatusAndRunTheirRoutineAfterTheMenu) {
    struct test_case {
        const char* keys;
        const char* status;
        int calibration_mode;
    };
    const test_case cases[] = {
        {"ta", "ABR   ", 0},
        {"tc", "CAVITY", 1},
        {"TT", "TONE  ", 1},  // tone mode leaves the mode as it was
    };
    auto note = [](const char* what) {
        seen.push_back(std::string(what) + (save_depth() == 0 ? " after the menu" : " in it"));
    };
    static decltype(note)* noting;
    noting = &note;
    routines.abr_test_entry = [] { (*noting)("abr"); };
    routines.cavity_calibration = [] { (*noting)("cavity"); };
    routines.tone_mode = [] { (*noting)("tone"); };
    run.calibration_mode = 1;
    for (const test_case& c : cases) {
        SCOPED_TRACE(c.keys);
        headless_reset();
        clear_quit();
        type(c.keys);
        menu_bar_run();
        EXPECT_TRUE(status_shows(c.status));
        EXPECT_EQ(run.calibration_mode, c.calibration_mode);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"abr after the menu", "cavity after the menu",
                                              "tone after the menu"}));
}

// The status field is cleared before each text: a shorter one leaves no letter of the one
// before (the "k" of "ABR check" after the blanks that end the check fit).
TEST_F(program_menu, AStatusTextLeavesNothingOfTheOneBefore) {
    const std::pair<const char*, const char*> cases[] = {
        {"ABR check    ", "        "},
        {"PAUSE COLLECT", "ABR   "},
        {"two-sets.swp", "v.swp"},
    };
    for (const auto& [before, after] : cases) {
        SCOPED_TRACE(before);
        status_show(before);
        ASSERT_TRUE(status_shows(before));
        status_show(after);
        std::string rest(after);
        rest.resize(std::strlen(before), ' ');
        EXPECT_TRUE(status_shows(rest.c_str()));
    }
}

TEST_F(program_menu, FileExitEndsTheMainLoopAndShutsDown) {
    const char* list = "B_menu_t.TMP";
    std::FILE* f = std::fopen(list, "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    std::snprintf(run.arg_list_file, sizeof run.arg_list_file, "%s", list);
    type("fx");
    press('f');  // never read
    main_loop();
    EXPECT_EQ(quit_requested(), 1);
    EXPECT_EQ(screen_is_open(), 0);
    EXPECT_FALSE(path_exists(list)) << "the argument list is deleted";
    EXPECT_EQ(headless_queued(), 1) << "Exit ended the program without waiting for more input";
}

TEST_F(program_menu, CtrlCOrTheWindowClosingEndTheMainLoop) {
    press(3);
    press('f');
    main_loop();
    EXPECT_EQ(quit_requested(), 1);
    EXPECT_EQ(headless_queued(), 1);

    headless_reset();
    clear_quit();
    headless_push_destroy();
    main_loop();
    EXPECT_EQ(quit_requested(), 1);
}

TEST_F(program_menu, CalibrationModeRunsTheCavityCalibrationAtEachPass) {
    routines.cavity_calibration = [] { seen.push_back("cavity"); };
    run.calibration_mode = 1;
    static const menu_bar_item redraw[] = {{"&New",
                                            [] {
                                                menu_bar_close();
                                                return 27;
                                            }},
                                           {nullptr, nullptr}};
    menu_bar_set(redraw);
    type("n");  // one redraw, then the input ends
    main_loop();
    EXPECT_EQ(seen, (std::vector<std::string>{"cavity", "cavity"}));
}

// The hot keys: the print routine notes the save-stack depth and whether the box's text shows.
std::vector<std::string> prints;

TEST_F(program_menu, F9PausesUntilAnEventThatIsConsumedAndCtrlWPrintsMeanwhile) {
    menu_set_print_routine([] {
        const int x = width / 2 - 14 * char_width / 2;  // "Program paused", centred
        prints.push_back(std::to_string(save_depth()) +
                         (shows_text(x, height / 8 + line_height, "Program paused", MAGENTA, WHITE)
                              ? " paused"
                              : ""));
    });
    prints.clear();
    const std::vector<uint32_t> before = snapshot();
    key(SCAN_F1 + 8);
    press(23);
    press('a');  // closes the pause box and is consumed
    press(23);
    press('b');
    EXPECT_EQ(event_wait(), 'b');
    EXPECT_EQ(prints, (std::vector<std::string>{"1 paused", "0"}));
    EXPECT_EQ(snapshot(), before);

    prints.clear();
    headless_reset();
    key(SCAN_F1 + 8);
    key(SCAN_F1 + 8);  // inside the pause box F9 opens nothing more: it closes the box
    press(23);
    press('c');
    EXPECT_EQ(event_wait(), 'c');
    EXPECT_EQ(prints, (std::vector<std::string>{"0"}));
}

TEST_F(program_menu, F1ShowsTheAboutBoxWithTheVersion) {
    menu_set_print_routine([] {
        // The first line, centred.
        const int n = static_cast<int>(std::strlen(version_banner));
        const int y = height / 8 + line_height;
        prints.push_back(
            std::to_string(save_depth()) +
            (shows_text(width / 2 - n * char_width / 2, y, version_banner, MAGENTA, WHITE)
                 ? " about"
                 : ""));
    });
    prints.clear();
    key(SCAN_F1);
    press(23);
    key(SCAN_F1);  // closes it
    press('d');
    EXPECT_EQ(event_wait(), 'd');
    EXPECT_EQ(prints, (std::vector<std::string>{"1 about"}));
}

}  // namespace
