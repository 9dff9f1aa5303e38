// Killing the program at a chosen file step: the work runs in a forked child that is killed
// (SIGKILL, as an operator's kill or a crash would end it) just before its k-th step that changes
// a file or a name (see file_step_observer), so a test can look at what each kill leaves.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

#include "platform/file_io.h"

enum class step_run {
    killed,    // the child was killed before step k
    finished,  // the work was done in fewer than k steps
    failed,    // the child could not be started, or ended some other way
};

inline int kill_step_target;
inline int kill_step_count;

// Runs work in a child killed before its k-th file step (k from 1).
inline step_run run_killed_at_step(int k, void (*work)()) {
    std::fflush(nullptr);  // nothing buffered is written twice
    const pid_t child = ::fork();
    if (child < 0) return step_run::failed;
    if (child == 0) {
        kill_step_target = k;
        kill_step_count = 0;
        file_step_observer = [] {
            if (++kill_step_count == kill_step_target) ::raise(SIGKILL);
        };
        work();
        ::_exit(0);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child) return step_run::failed;
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) return step_run::killed;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return step_run::finished;
    return step_run::failed;
}
