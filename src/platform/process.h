// Processes and temporary files: the command interpreter that runs an operator's command line,
// and unique new files in the temporary directory or beside a given name. UI thread.
#pragma once

#include <cstddef>

// What became of a command line handed to the command interpreter.
struct command_outcome {
    int started;  // 1 when the interpreter ran; 0 when it could not be started
    int status;   // its exit status; 128 + the signal number when a signal ended it
};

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
