// The main routine: start-up, main loop and shutdown.
#pragma once

// Runs the program with the process arguments; returns the exit status.
int evoka_main(int argc, const char* const* argv);

// The main loop: until the quit flag is set, clear the screen, draw the menu bar, run the
// pending work (the cavity calibration in calibration mode, else the batches the command line
// asked for, once) and run the bar until it returns.
void main_loop();

// The orderly end of a run: removes the argument-list file and releases what start-up opened.
// A second call does nothing more.
void shutdown_program();
// File "E&xit": shuts down and sets the quit flag, so every wait returns 3 and the menus unwind.
void exit_program();
