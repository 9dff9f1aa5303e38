// The real SDL window under a private Xvfb server: its client size, what it shows, and that a
// size change is undone. Skipped when Xvfb, xwd or xdotool is not installed.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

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
#include "xwd_picture.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
// SDL, X11 and D-Bus keep a few allocations for the life of the process (some in libraries SDL
// unloads again); the headless suites check our own code for leaks.
#define PLATFORM_LIBRARIES_BEGIN() __lsan_disable()
#define PLATFORM_LIBRARIES_END() __lsan_enable()
#else
#define PLATFORM_LIBRARIES_BEGIN()
#define PLATFORM_LIBRARIES_END()
#endif

extern char** environ;

namespace {

bool installed(const char* program) {
    const std::string command = std::string("command -v ") + program + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

class xvfb_window : public ::testing::Test {
  protected:
    pid_t server = -1;
    bool sdl_running = false;
    std::string display;
    int display_pipe = -1;

    void SetUp() override {
        for (const char* p : {"Xvfb", "xwd", "xdotool"})
            if (!installed(p)) GTEST_SKIP() << p << " is not installed; no real-window test";
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const std::string fd = std::to_string(fds[1]);
        const char* argv[] = {"Xvfb",         "-displayfd", fd.c_str(), "-screen", "0",
                              "1280x1024x24", "-nolisten",  "tcp",      nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const int spawned = posix_spawnp(&server, "Xvfb", &actions, nullptr,
                                         const_cast<char* const*>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (spawned != 0) {
            close(fds[0]);
            server = -1;
            GTEST_SKIP() << "Xvfb cannot be started";
        }
        // The server writes its display number and a line end, possibly in two writes; the pipe
        // stays open until the server is gone, since a write into a closed pipe would kill it.
        display_pipe = fds[0];
        char number[32] = {};
        ssize_t got = 0;
        while (got < static_cast<ssize_t>(sizeof number) - 1 && !std::strchr(number, '\n')) {
            pollfd p{display_pipe, POLLIN, 0};
            if (poll(&p, 1, 15000) != 1) break;
            const ssize_t n = read(display_pipe, number + got, sizeof number - 1 - got);
            if (n <= 0) break;
            got += n;
        }
        if (got <= 0) GTEST_SKIP() << "Xvfb did not start a display";
        char name[40];
        std::snprintf(name, sizeof name, ":%d", std::atoi(number));
        display = name;
        setenv("DISPLAY", display.c_str(), 1);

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
        if (server > 0) {
            kill(server, SIGTERM);
            waitpid(server, nullptr, 0);
        }
        if (display_pipe >= 0) close(display_pipe);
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
