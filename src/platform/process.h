// Starting outside programs: without a shell, without a window, their standard streams on
// /dev/null, and looking without waiting whether one has ended; the command interpreter that
// runs an operator's command line; unique new files in the temporary directory or beside a given
// name. UI thread only.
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

// [SECTION] Command lines and temporary files

// What became of a command line handed to the command interpreter.
struct command_outcome {
    int started;  // 1 when the interpreter ran; 0 when it could not be started
    int status;   // its exit status; 128 + the signal number when a signal ended it
};

// Starts the command line with "/bin/sh -c" without waiting, standard input from "/dev/null",
// the other streams inherited. 0 with *pid set, or 1 when the interpreter could not be started
// (*pid is then -1).
int command_start(const char* command_line, int* pid);
// Looks without waiting whether the command started as pid has ended and, when it has, collects
// it into *outcome. 1 when it has ended (outcome.started 0 when pid was no command of ours), 0
// while it runs.
int command_finished(int pid, command_outcome* outcome);
// Waits until the command started as pid ends and collects it (started 0 when pid was no
// command of ours).
command_outcome command_wait(int pid);

// Runs the command line with "/bin/sh -c" and waits until it ends. The command inherits the
// standard streams, except standard input, which reads from "/dev/null".
command_outcome run_command(const char* command_line);
// 1 when the outcome is a start that ended with status 0.
inline int command_succeeded(const command_outcome& o) {
    return o.started && o.status == 0;
}

// The directory temporary files are made in: TMPDIR when it is set and not empty, else "/tmp".
const char* temp_directory();
// Creates a new empty file with a unique name in the temporary directory,
// named from the stem ("evoka-print" gives "/tmp/evoka-print-AbC123"), and writes the name into
// out. 0, or 1 when no file could be made (out is then "").
int temp_file_new(const char* stem, char* out, std::size_t size);
// The same beside the named file: "NAME.XXXXXX" in NAME's directory, so that a rename of it to
// NAME stays on one file system.
int temp_file_beside(const char* name, char* out, std::size_t size);
