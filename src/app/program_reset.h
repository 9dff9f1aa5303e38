// The start state of the whole program: every module's reset in floor order. The one start-up
// (app/start_up.h) calls it before anything else, for the program, the tools and the tests alike.
#pragma once

// Resets every global record (settings, run state, the bridge and the audio library with their
// devices closed, the simulated card's worlds and counters, the result record, the stimulus, the
// screen layer's state, the menus' routine slots, the averaging, quality, driver, check-fit, list
// and sweep-file state). The window and its queued events are left as they are. UI thread, with
// no test running.
void program_reset();
