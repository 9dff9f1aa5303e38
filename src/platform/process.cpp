// Outside programs through posix_spawn.
#include "platform/process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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
