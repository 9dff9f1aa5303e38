// The main routine: start-up, main loop and shutdown.
#pragma once

// Runs the program with the process arguments; returns the exit status.
int evoka_main(int argc, const char* const* argv);

// The orderly end of a run: removes the argument-list file and releases what start-up opened.
void shutdown_program();
