// The entry point's window on the headless implementation: size, caption, quit flag, script.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/window.h"
#include "platform/window_headless.h"
#include "ui/event_codes.h"
#include "ui/events.h"
#include "ui/screen.h"
#include "ui/window_sizing.h"

namespace {

struct program_window : ::testing::Test {
    void SetUp() override {
        screen_reset();
        headless_reset();
        setenv("EVOKA_WINDOW", "headless", 1);
    }
    void TearDown() override {
        unsetenv("EVOKA_WINDOW");
        unsetenv("EVOKA_HEADLESS_EVENTS");
        screen_reset();
        window_close();
        headless_reset();
    }
};

TEST_F(program_window, OpensAtTheChosenSizeTitledWmenuWithQuitCleared) {
    request_quit();
    const char* argv[] = {"wevoka", "-r800", "x.abr"};
    ASSERT_EQ(open_program_window(3, argv), 0);
    EXPECT_EQ(window_running_kind(), WINDOW_HEADLESS);
    EXPECT_EQ(std::string(headless_title()), "wmenu");
    EXPECT_EQ(quit_requested(), 0);
    ASSERT_EQ(screen_open(), 0);
    EXPECT_EQ(screen_size().width, 800);
    EXPECT_EQ(screen_size().height, 600);
    EXPECT_EQ(screen_width, 800);
    set_title("EVOKA");
    EXPECT_EQ(std::string(headless_title()), "EVOKA");
    const char* fewer[] = {"wevoka"};
    ASSERT_EQ(open_program_window(1, fewer), 0);
    int w = 0, h = 0;
    window_client_size(&w, &h);
    EXPECT_EQ(w, 1024) << "the headless desktop is 1280 wide";
    EXPECT_EQ(h, 768);
}

TEST_F(program_window, ScriptedEventsReachTheMailboxAndABadScriptStopsTheStart) {
    const char* argv[] = {"wevoka"};
    setenv("EVOKA_HEADLESS_EVENTS", "2107 27", 1);
    ASSERT_EQ(open_program_window(1, argv), 0);
    EXPECT_EQ(event_wait(), KEY_F1);
    EXPECT_EQ(event_wait(), 27);
    EXPECT_EQ(event_wait(), EV_QUIT);
    setenv("EVOKA_HEADLESS_EVENTS", "2107 F2", 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(open_program_window(1, argv), 1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("\"F2\""), std::string::npos);
    EXPECT_EQ(window_is_open(), 0);
}

// The probe check and the test only poll: once the script is used up they see the window closed
// as a wait does, where a test's own queue, empty, leaves them polling.
TEST_F(program_window, ALoopThatOnlyPollsEndsWhenTheScriptIsUsedUp) {
    const auto poll_ten_times = [] {
        std::string seen;
        for (int look = 0; look < 10; ++look)
            if (const int key = event_poll()) {
                seen += std::to_string(key) + " ";
                event_post(0);
            }
        return seen;
    };
    const char* argv[] = {"wevoka"};
    setenv("EVOKA_HEADLESS_EVENTS", "116 97", 1);
    ASSERT_EQ(open_program_window(1, argv), 0);
    EXPECT_EQ(poll_ten_times(), "116 97 3 3 3 3 3 3 3 3 ");
    EXPECT_EQ(quit_requested(), 1);
    window_close();
    headless_reset();
    events_reset();
    ASSERT_EQ(window_open(640, 480, "test"), 0);
    headless_push_character('x');
    EXPECT_EQ(poll_ten_times(), "120 ");
    EXPECT_EQ(quit_requested(), 0);
}

}  // namespace
