// Starting outside programs: without a shell, without a window, their standard streams on
// /dev/null, and looking without waiting whether one has ended. UI thread only.
#pragma once

#include <cstddef>

// Looks for the program named in name (a buffer of capacity bytes) as find_on_path does: the
// name itself (the current directory for a bare name), then the program's directory and each
// directory of PATH. 1 with name replaced by the path found; 0 when no such file exists.
int process_find(char* name, std::size_t capacity);

// Starts the program at path with no arguments but its name, in the caller's environment, its
// standard input, output and error on /dev/null. 0 with *pid set, or 1 when it could not be
// started (not executable, no resources); *pid is then -1.
int process_start(const char* path, int* pid);

// Looks without waiting whether the program started as pid has ended and, when it has,
// collects it. 1 when it has ended (or pid is not a program of ours), 0 while it runs.
int process_ended(int pid);
