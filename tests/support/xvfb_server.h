// A private Xvfb server for the suites that need a real X display: started on a free display
// number, which it reports through a pipe, and stopped with the fixture.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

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

inline bool program_installed(const char* program) {
    const std::string command = std::string("command -v ") + program + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

struct xvfb_server {
    pid_t pid = -1;
    int display_pipe = -1;
    std::string display;  // ":N" once started

    // Starts the server and sets DISPLAY to it. "" when it runs, else why it does not (the
    // suite then skips).
    std::string start() {
        if (!program_installed("Xvfb")) return "Xvfb is not installed";
        int fds[2];
        if (pipe(fds) != 0) return "no pipe for Xvfb";
        const std::string fd = std::to_string(fds[1]);
        const char* argv[] = {"Xvfb",         "-displayfd", fd.c_str(), "-screen", "0",
                              "1280x1024x24", "-nolisten",  "tcp",      nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const int spawned =
            posix_spawnp(&pid, "Xvfb", &actions, nullptr, const_cast<char* const*>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (spawned != 0) {
            close(fds[0]);
            pid = -1;
            return "Xvfb cannot be started";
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
        if (got <= 0) return "Xvfb did not start a display";
        char name[40];
        std::snprintf(name, sizeof name, ":%d", std::atoi(number));
        display = name;
        setenv("DISPLAY", display.c_str(), 1);
        return "";
    }

    void stop() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        pid = -1;
        if (display_pipe >= 0) close(display_pipe);
        display_pipe = -1;
    }
};
