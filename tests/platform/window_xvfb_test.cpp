// The real SDL window under a private Xvfb server: its client size, what it shows, and that a
// size change is undone. Skipped when Xvfb, xwd or xdotool is not installed.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/window.h"
#include "ui/events.h"
#include "ui/screen.h"
#include "xvfb_server.h"
#include "xwd_picture.h"

namespace {

class xvfb_window : public ::testing::Test {
  protected:
    xvfb_server server;
    bool sdl_running = false;
    std::string display;

    void SetUp() override {
        for (const char* p : {"Xvfb", "xwd", "xdotool"})
            if (!program_installed(p))
                GTEST_SKIP() << p << " is not installed; no real-window test";
        const std::string why = server.start();
        if (!why.empty()) GTEST_SKIP() << why;
        display = server.display;

        screen_reset();
        PLATFORM_LIBRARIES_BEGIN();
        sdl_running = true;
        ASSERT_EQ(window_start(WINDOW_SDL), 0) << window_error();
        ASSERT_EQ(window_open(640, 480, "wmenu"), 0) << window_error();
        ASSERT_EQ(screen_open(), 0);
    }

    void TearDown() override {
        screen_reset();
        window_close();
        if (sdl_running) {
            PLATFORM_LIBRARIES_END();
        }
        server.stop();
    }

    // Lets the window handle its messages for about the given time.
    static void pump(int milliseconds) {
        for (int i = 0; i < milliseconds / 20; ++i)
            event_wait_for(20);
    }

    bool grab(xwd_picture& picture) {
        const std::string file = ::testing::TempDir() + "window_xvfb_test.xwd";
        const std::string command = "xwd -silent -name wmenu -display " + display + " -out " + file;
        if (std::system(command.c_str()) != 0) return false;
        const bool ok = read_xwd(file, picture);
        std::remove(file.c_str());
        return ok;
    }

    // A picture of the window once it has settled at 640 x 480: on a loaded machine the server
    // may still be handling a resize, so the grab is tried again, pumping meanwhile, for up to
    // 5 s; the last picture is returned either way for the checks to judge.
    bool grab_settled(xwd_picture& picture) {
        bool ok = false;
        for (int attempt = 0; attempt < 50; ++attempt) {
            ok = grab(picture);
            if (ok && picture.width == 640 && picture.height == 480) return true;
            pump(100);
        }
        return ok;
    }
};

TEST_F(xvfb_window, ShowsTheSurfaceAtTheChosenSizeAndUndoesAResize) {
    screen_clear();
    fill_rect(20, 20, 300, 200, LIGHTRED);
    draw_frame(0, 0, 639, 479, YELLOW);
    for (int i = 0; i < 64; ++i)
        draw_line(10 * i, 300 + (i % 2) * 40, 10 * i + 10, 300 + ((i + 1) % 2) * 40, WHITE);
    set_text_colours(WHITE, BLUE);
    text_printf(40, 420, "%s", "EVOKA screen layer");
    pump(500);

    int w = 0, h = 0;
    window_client_size(&w, &h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    xwd_picture shown;
    ASSERT_TRUE(grab_settled(shown));
    ASSERT_EQ(shown.width, 640);
    ASSERT_EQ(shown.height, 480);
    const uint32_t* surface = screen_pixels();
    int differing = 0;
    for (int i = 0; i < 640 * 480; ++i)
        differing += shown.pixels[i] != surface[i];
    EXPECT_EQ(differing, 0) << "the window shows what the surface holds";

    const std::string resize =
        "xdotool search --name wmenu windowsize --sync %@ 300 200 >/dev/null 2>&1";
    ASSERT_EQ(std::system(("DISPLAY=" + display + " " + resize).c_str()), 0);
    pump(1000);
    window_client_size(&w, &h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    ASSERT_TRUE(grab_settled(shown));
    EXPECT_EQ(shown.width, 640);
    EXPECT_EQ(shown.height, 480);
    differing = 0;
    for (int i = 0; i < 640 * 480; ++i)
        differing += shown.pixels[i] != surface[i];
    EXPECT_EQ(differing, 0) << "after the size is restored the window is repainted";
    EXPECT_EQ(event_wait_for(50), 0) << "no input: the limit passes";
    EXPECT_EQ(quit_requested(), 0);
}

}  // namespace
