// What the operator sees of a running test and of its result: the test panel with the
// parameters and the progress, the averages at a scale that shows a response, the current
// set, the cursor value line, the termination line and the summary panel. Every text of the
// test, status and summary panels clears its row from where it starts to the panel's edge before
// it is drawn, so nothing of what it replaces stays. UI thread only.
#pragma once

#include <cstddef>

// Text at row k of a panel, in its colours, starting at column column. The row from there to the
// panel's edge is the text's field and is cleared first: a shorter text leaves nothing of the
// one it replaces.
struct screen_box;
void panel_text(const screen_box& box, int row, int column, const char* text);

#include "datafiles/result_verdict.h"

// The test panel's row under the progress: which stop thresholds are in force.
inline constexpr int stop_note_row = 9;
// The line of the test panel at row k (0 the first), in side_text_panel's colours.
void run_panel_line(int row, const char* text);

// The parameter lines and the "Sets left:", "Sweeps/set:" and "Sets accepted:" labels: for a
// stimulus list the signal and masker levels, T1, T2 and the item number; otherwise the level,
// T1, T2, SP and the weighting. with_list chooses the variant. The counts are of sets, twice
// the set pairs that the `sets` setting limits.
void run_panel_draw(int with_list);
// "%5d" with twice the pairs left after "Sets left:", and the sweeps per set after
// "Sweeps/set:".
void run_panel_sets_left(int pairs_left, int sweeps);
// "%5d" with twice the pairs left (after a pair).
void run_panel_pairs_left(int pairs_left);
// "%d / %d" with the accepted and the collected sets under "Sets accepted:", followed by
// "discarded %d" with the sets thrown away for an xrun when there are any.
void run_panel_accepted(int accepted, int collected, int discarded);

// The keys of a running test, as the status panel's first row shows them while it runs.
const char* run_keys_text();
// The key hints on the status panel's first row, where the termination line replaces them when
// the test ends.
void test_show_keys();
// "Waveform accepted (F8)" on the status panel's third row (accepted 1), or that row blank.
void test_show_accepted(int accepted);

// The texts of the test panel's parameter lines, into lines[5] of size bytes each.
void run_panel_texts(int with_list, char (*lines)[40]);

// Prepares the waveform view for a test: the time axis from Xrange, the amplitude range from
// Yrange, the cursor at the start, and the result's arrays as the view's source.
void test_view_begin();
// Draws the averages with the view (weights, channels recorded, "OK").
void test_draw_averages();
// The cursor marker and the value line under the status panel's text: the time and the four
// sub-averages at the cursor, "0.00 ms  A1=0  A2=0  B1=-8  B2=-138 nV" (nV at the electrodes).
void test_cursor_line();
// The current set of the EEG channel in side_plot_panel.
void test_draw_set();
// The level of the final average, "rms %.1f dB SPL": the rms of channel A's average (the probe
// microphone's) over the sweep, shown with the averages when the quality is not shown.
void test_draw_final_level(float level_db);

// " Terminated %s." in the status panel.
void test_show_termination(const char* text);
// "SIMULATED SUBJECT" on the status panel's second row when simulated is set (a recording through
// the simulated card, or the playback of one); nothing otherwise.
void test_show_simulated(int simulated);

// The summary panel: file name, date, run time and label in side_text_panel, the test's
// parameters, the acceptance texts and the verdict in side_plot_panel. label: 0 "Final Wave", 1 "A
// Fsp Pass", 2 "B Fsp Pass", 3 "Oper  OKed". file_name: the file that holds the result, when it is
// not the current data file (a list item's BIN file); nullptr: the current data file name.
void summary_panel(int label, const char* file_name = nullptr);
// The verdict of the result in three short lines for the summary panel (" No response",
// " RN 21.4 nV", " <= 25.0 nV"; a response names the rule and its sweeps); 0 and empty lines
// when the result has no verdict, else 1.
int verdict_lines(const result_verdict& v, char (&lines)[3][40]);
// The label texts of summary_panel by number ("" outside 0 .. 3).
const char* summary_label(int label);
