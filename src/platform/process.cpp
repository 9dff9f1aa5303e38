// The command interpreter through posix_spawn and temporary files through mkstemp.
#include "platform/process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

extern char** environ;

namespace {

// Makes the file from a template ending in "XXXXXX"; 0, or 1 (out is "").
int make_from_template(char* out, std::size_t size, int written) {
    if (written < 0 || static_cast<std::size_t>(written) >= size) {
        if (size) out[0] = 0;
        return 1;
    }
    int handle = ::mkstemp(out);
    if (handle < 0) {
        out[0] = 0;
        return 1;
    }
    ::close(handle);
    return 0;
}

}  // namespace

command_outcome run_command(const char* command_line) {
    command_outcome outcome{0, -1};
    if (!command_line) return outcome;
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) return outcome;
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    char shell[] = "/bin/sh", flag[] = "-c";
    char* argv[] = {shell, flag, const_cast<char*>(command_line), nullptr};
    pid_t child = 0;
    const int spawned = posix_spawn(&child, "/bin/sh", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return outcome;
    int wait_status = 0;
    pid_t done = -1;
    do {
        done = ::waitpid(child, &wait_status, 0);
    } while (done < 0 && errno == EINTR);
    if (done != child) return outcome;
    outcome.started = 1;
    if (WIFEXITED(wait_status))
        outcome.status = WEXITSTATUS(wait_status);
    else if (WIFSIGNALED(wait_status))
        outcome.status = 128 + WTERMSIG(wait_status);
    return outcome;
}

const char* temp_directory() {
    const char* directory = std::getenv("TMPDIR");
    return directory && directory[0] ? directory : "/tmp";
}

int temp_file_new(const char* stem, char* out, std::size_t size) {
    const int n = std::snprintf(out, size, "%s/%s-XXXXXX", temp_directory(), stem ? stem : "evoka");
    return make_from_template(out, size, n);
}

int temp_file_beside(const char* name, char* out, std::size_t size) {
    const int n = std::snprintf(out, size, "%s.XXXXXX", name ? name : "");
    return make_from_template(out, size, n);
}
