// One ABR test from the armed bridge to the stored and named result: the work file, the pass
// loop that takes completed sets from the bridge (or the sweep file in playback, recording them
// in the sweep file when asked), hands them to the averaging and the quality measures and
// answers the operator's keys, and the storing and naming at the end.
// Everything here runs on the UI thread; the bridge is polled at every pass.
#pragma once

#include "datafiles/token_file.h"

inline constexpr int test_open_max_pairs = 32000;  // the working maximum after "X"

// The per-test state of the driver (the sums and measures live in the averaging and quality
// records).
struct test_state {
    int working_max;             // the working maximum of set pairs (`sets`, or 32000 after "X")
    int pairs_left;              // working maximum minus pairs
    int sets_collected;          // sets taken while not paused, accepted or not
    int discarded_sets;          // sets thrown away because the audio library counted an xrun
    int paused;                  // F10, or the playback ran out: every set is rejected meanwhile
    int redraw_request;          // the averages are redrawn at the next pass
    long long refresh_deadline;  // clock of the next periodic redraw (Refresh > 0)
    long long start_ms;          // clock at the start
    int restarts;                // "Z" restarts (each confirmed by the operator)
    int ok_flag;                 // the operator accepted the waveform
    int list_run;                // a list item runs; an operator quit clears it and ends the list
    int list_item;               // the list item number shown in the test panel
    int skip;                    // skip count of every re-armed run
    int buffer_set;              // the buffer set armed last (0 or 1)
    int masker;                  // a masker is played: buffer sets alternate
    int playback;                // Run_mode 2: sets come from the sweep file
    int pacing_off;              // playback: "`" switched the pacing off
    int time_zero;               // EP_start in points
    int first_pass;              // the cursor value line is drawn at the first pass
    int end_code;                // the termination code of the last test
    int bridge_failed;           // the bridge stopped streaming during the test
    int stored;                  // the test ended with pairs, its result complete (saved or not)
    float final_level_db;        // level of the final average when the quality is not shown
    token_file* work;            // the work file; nullptr when the test has none
    int work_wanted;             // the test was to have a work file (run_one_test's new_file)
    int work_warned;             // the operator was told that the work file cannot be written
};

extern test_state test;

// The working copies of the test's settings (size, sweeps, sets, weighting, measures; the rate
// in use stays as the stimulus settings left it). The stimulus output needs them before the
// test starts; test_loop takes them again.
void test_working_copies();

// Prepares the work file "out.abr" when new_file is set and a result name is free (one retry
// after deleting a work file that could not be created), and runs test_loop. list_item: the
// number of the stimulus list's item the test runs (shown in the test panel), 0 for a test of
// its own. Returns the end code of the test (0 when it did not run); test.stored and
// test.list_run tell what a list run needs.
int run_one_test(int new_file, int list_item = 0);

// One test with the work file in test.work (or none): test_start, passes until one ends the
// test, test_finish. Returns the end code.
int test_loop();
// The start of a test up to the first set armed; 1 when the test runs, 0 when it cannot.
int test_start();
// The end of a test: bridge stopped, termination shown, the result stored and named. Returns the
// end code.
int test_finish();

// One pass of the loop: the quit flag, redraws, a completed set, the pending keys, the end code.
// Returns 1 when the test ends.
int test_pass();

// Asks a yes/no question while the test runs: the bridge is stopped before the box opens and
// restarted for the current set after it closes, since no pass polls it meanwhile.
int test_ask(const char* question);

// The yes/no questions of a test, of its saving, of its sweep file and of a stimulus list go
// through this routine: n lines, 1 for yes.
// The message box answers them unless another routine is installed (a scripted operator);
// nullptr puts the message box back.
using test_question = int (*)(int n, const char* const* lines);
void test_set_question(test_question ask);
int test_question_ask(int n, const char* const* lines);

// A routine every pass calls first, before it looks at the quit flag: a scripted operator
// (tests, demonstrations) posts its keys from here when the test has reached a given point.
// nullptr: none.
void test_set_pass_observer(void (*observer)());

// Clears the state and puts the default question routine and no observer back (for tests).
void abr_run_reset();
