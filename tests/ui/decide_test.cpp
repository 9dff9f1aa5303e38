// The message box: Yes/No by key and by click, any event, the time limit on the manual clock,
// its geometry and offset, and the picture restored afterwards.
#include <cstdlib>
#include <string>
#include <vector>

#include "menu_fixture.h"

namespace {

using message_box = menu_screen;

void push_mouse_moves(int n) {
    for (int i = 0; i < n; ++i)
        headless_push_mouse_move(i, i);
}

// The box of decide(mode, n lines of length `longest`) at the standard place.
struct box_place {
    int left, right, top, bottom, h;
};
box_place place(int longest, int n, bool question, int dx = 0, int dy = 0) {
    const int w = (std::max(8, std::min(80, longest)) + 2) * char_width;
    const int h = w / 2;
    const int centre = std::max(screen_width / 2 + dx, h);
    const int top = screen_height / 8 + dy;
    return {centre - h, centre - h + w, top, top + (n + (question ? 1 : 0)) * row_height, h};
}

TEST_F(message_box, YesNoByKeyAndByClick) {
    const box_place b = place(16, 1, true);
    const int buttons = b.bottom - row_height / 2;
    struct answer_case {
        const char* what;
        void (*input)(const box_place&, int);
        int result;
    };
    const answer_case cases[] = {
        {"y", [](const box_place&, int) { press('y'); }, 1},
        {"Y", [](const box_place&, int) { press('Y'); }, 1},
        {"n", [](const box_place&, int) { press('n'); }, 0},
        {"N after ignored keys",
         [](const box_place&, int) {
             type("qz");
             press(13);
             press('N');
         },
         0},
        {"click in the left half", [](const box_place& p, int y) { click_at(p.left + 3, y); }, 1},
        {"click in the right half",
         [](const box_place& p, int y) { click_at(p.left + p.h + 1, y); }, 0},
        {"a click above the buttons is ignored",
         [](const box_place& p, int) {
             click_at(p.left + 3, p.top + 2);
             press('n');
         },
         0},
    };
    for (const answer_case& c : cases) {
        SCOPED_TRACE(c.what);
        headless_reset();
        c.input(b, buttons);
        const std::vector<uint32_t> before = snapshot();
        EXPECT_EQ(decide(1, 1, "Save the result?"), c.result);
        EXPECT_EQ(snapshot(), before);
        EXPECT_EQ(quit_requested(), 0);
    }
}

TEST_F(message_box, YesNoBoxGeometryAndTexts) {
    const box_place b = place(16, 1, true);
    static box_place seen;
    seen = b;
    static std::vector<std::string> found;
    found.clear();
    press('x');
    set_event_hook([](int code) {
        if (code != 'x') return;
        const box_place& p = seen;
        if (pixel_colour(p.left, p.top) == DARKGRAY && pixel_colour(p.right, p.bottom) == DARKGRAY)
            found.push_back("frame");
        if (pixel_colour(p.left + 3, p.bottom - row_height) == DARKGRAY &&
            pixel_colour(p.left + p.h, p.bottom - 2) == DARKGRAY)
            found.push_back("separators");
        const int centre = p.left + p.h;
        if (shows_text(centre - 16 * char_width / 2, p.top + line_height, "Save the result?",
                       MAGENTA, WHITE))
            found.push_back("line");
        const int y = p.top + line_height + row_height;
        if (shows_text(p.left + 4, y, "Yes", MAGENTA, WHITE) &&
            shows_text(p.left + 4 + p.h, y, "No", MAGENTA, WHITE))
            found.push_back("buttons");
    });
    press('y');
    text_columns = 17;
    set_text_colours(YELLOW, RED);
    EXPECT_EQ(decide(1, 1, "Save the result?"), 1);
    EXPECT_EQ(found, (std::vector<std::string>{"frame", "separators", "line", "buttons"}));
    EXPECT_EQ(text_columns, 17);
    EXPECT_EQ(get_text_colours().foreground, YELLOW);
    EXPECT_EQ(get_text_colours().background, RED);
}

TEST_F(message_box, AnyEventModeReturnsTheEvent) {
    key(SCAN_F1 + 2);
    EXPECT_EQ(decide(0, 2, "Warning, File not found!", "Press any key or mouse to continue"),
              KEY_F1 + 2);
    click_at(5, 5);
    EXPECT_EQ(decide(0, 1, "x"), EV_CLICK);
    EXPECT_EQ(decide(0, 1, "x"), EV_QUIT) << "the window closed";
    EXPECT_EQ(decide(1, 1, "x"), 0) << "the quit flag answers at once";
    EXPECT_EQ(decide(0, 1, "x"), 0);
}

TEST_F(message_box, TimeLimitedWaitEndsAfterTheLimitOnTheClock) {
    // Mouse moves give no event; each one handled moves the manual clock on by 100 ms.
    push_mouse_moves(15);
    set_event_hook([](int) { clock_advance(100); });
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(decide(-1000, 1, "Calibrating"), 0);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(clock_ms(), 1000) << "it returned as soon as one second had passed";
    EXPECT_EQ(headless_queued(), 5);
    EXPECT_EQ(err, "") << "the wait says nothing on the terminal unless EVOKA_DEBUG is set";

    setenv("EVOKA_DEBUG", "1", 1);
    push_mouse_moves(10);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(decide(-1000, 1, "Calibrating"), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[DEBUG] decide: waiting for event\n");
    unsetenv("EVOKA_DEBUG");
    headless_reset();
    EXPECT_EQ(quit_requested(), 0);

    press('k');
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(decide(-1000, 1, "Calibrating"), 'k') << "an event within the limit is returned";
    ::testing::internal::GetCapturedStderr();
}

TEST_F(message_box, OffsetMovesTheBoxAndWidthFollowsTheLongestLine) {
    decide_offset(-100, 40);
    const box_place b = place(3, 2, false, -100, 40);
    static box_place seen;
    seen = b;
    static int frame_ok;
    frame_ok = 0;
    set_event_hook([](int code) {
        if (code == 'q')
            frame_ok = pixel_colour(seen.left, seen.top) == DARKGRAY &&
                       pixel_colour(seen.right, seen.bottom) == DARKGRAY &&
                       pixel_colour(seen.right + 1, seen.top + 2) == BLUE;
    });
    press('q');
    EXPECT_EQ(decide(0, 2, "abc", nullptr), 'q');
    EXPECT_TRUE(frame_ok) << "lines shorter than 8 give a box of 10 columns, moved by the offset";
}

}  // namespace
