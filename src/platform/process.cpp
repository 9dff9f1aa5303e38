// Outside programs and the command interpreter through posix_spawn, temporary files through
// mkstemp.
#include "platform/process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/find_on_path.h"

extern char** environ;

int process_find(char* name, std::size_t capacity) {
    if (find_on_path(name, capacity) == 0) return 0;
    struct stat s {};
    return stat(name, &s) == 0 && S_ISREG(s.st_mode) ? 1 : 0;
}

int process_start(const char* path, int* pid) {
    *pid = -1;
    if (!path || !path[0] || access(path, X_OK) != 0) return 1;
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) return 1;
    int failed = 0;
    for (int fd = 0; fd < 3 && !failed; ++fd)
        failed = posix_spawn_file_actions_addopen(&actions, fd, "/dev/null",
                                                  fd == 0 ? O_RDONLY : O_WRONLY, 0);
    char* const argv[] = {const_cast<char*>(path), nullptr};
    pid_t child = -1;
    if (!failed) failed = posix_spawn(&child, path, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed) return 1;
    *pid = child;
    return 0;
}

int process_ended(int pid) {
    if (pid <= 0) return 1;
    int status = 0;
    const pid_t got = waitpid(pid, &status, WNOHANG);
    return got == 0 ? 0 : 1;
}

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

namespace {

command_outcome outcome_of(int wait_status) {
    command_outcome outcome{1, -1};
    if (WIFEXITED(wait_status))
        outcome.status = WEXITSTATUS(wait_status);
    else if (WIFSIGNALED(wait_status))
        outcome.status = 128 + WTERMSIG(wait_status);
    return outcome;
}

}  // namespace

int command_start(const char* command_line, int* pid) {
    *pid = -1;
    if (!command_line) return 1;
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) return 1;
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    char shell[] = "/bin/sh", flag[] = "-c";
    char* argv[] = {shell, flag, const_cast<char*>(command_line), nullptr};
    pid_t child = 0;
    const int spawned = posix_spawn(&child, "/bin/sh", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return 1;
    *pid = child;
    return 0;
}

int command_finished(int pid, command_outcome* outcome) {
    *outcome = {0, -1};
    if (pid <= 0) return 1;
    int wait_status = 0;
    pid_t done = -1;
    do {
        done = ::waitpid(pid, &wait_status, WNOHANG);
    } while (done < 0 && errno == EINTR);
    if (done == 0) return 0;
    if (done == pid) *outcome = outcome_of(wait_status);
    return 1;
}

command_outcome command_wait(int pid) {
    if (pid <= 0) return {0, -1};
    int wait_status = 0;
    pid_t done = -1;
    do {
        done = ::waitpid(pid, &wait_status, 0);
    } while (done < 0 && errno == EINTR);
    if (done != pid) return {0, -1};
    return outcome_of(wait_status);
}

command_outcome run_command(const char* command_line) {
    int child = -1;
    if (command_start(command_line, &child) != 0) return {0, -1};
    return command_wait(child);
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
