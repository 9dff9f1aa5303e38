// Command-line parsing, the usage text and the version banner.
#pragma once

#include <cstdio>

// What the caller does after parsing.
enum class command_line_result {
    run,      // go on with the start-up
    usage,    // print the usage text and end with status 0
    version,  // print the version banner and end with status 0
    refused,  // a file name did not fit its field, or the -i file is missing (said on
              // standard error): end with status 1
};

// Parses the arguments after the program name (argv[0] gives `program_dir`). Sets the run
// flags, `Run_mode`, `Record_File` and the INI file name, and writes the plain arguments to the
// argument-list file. Plain arguments with "*" or "?" are skipped.
command_line_result parse_command_line(int argc, const char* const* argv);

// The usage text, line by line.
void print_usage(std::FILE* out);
