// The waveform view shared by the live display of a test and the review screens: the window of
// samples shown, the cursor, the trace modes and offsets, the drawing of the four sub-averages
// in main_plot and the keys that steer it. UI thread only.
#pragma once

#include <cstdint>

// What the view shows and how; one instance, reset by view_reset.
struct view_state {
    int offset;              // O: index of the first displayed sample [0]
    int length;              // W: number of displayed samples [64]
    int cursor;              // c: window-relative sample index of the cursor [0]
    double range_factor;     // the kept range of the traces; smaller is taller [1.0]
    int trace_mode;          // 0 the sub-averages, 1 half-sum and half-difference, 2 half-sum [0]
    int spacing_mode;        // 0, 1 or 2: the set of shifts that separates the traces [1]
    int show_a, show_b;      // channels drawn [1, 1]
    int mark_labels;         // peak marks on the first trace of each channel [1]
    int adjust_mode;         // Up and Down move one trace instead of all [0]
    int adjusted_trace;      // 0 first, 1 second sub-average of the marked channel [0]
    double common_offset;    // added to every trace's shift [0]
    double trace_offset[4];  // A first, A second, B first, B second [0]
    int left_margin;         // pixels kept at the left of main_plot for the trace labels [20]
    int goto_flag;           // set by the mark key "g": the next mark key moves the cursor [0]
};
extern view_state view;

// The result the view draws, filled by the test driver and the review screens.
inline constexpr int view_mark_count = 14;
struct view_source {
    float* sums[4];          // A1, A2, B1, B2: sub-average sums of `points` samples; nullptr: none
    double weight[2];        // total weight of channel A and B; a channel at <= 1e-30 is not drawn
    int points;              // N, samples per sweep
    int rate;                // Hz
    int electrode_polarity;  // the result's polarity flag, compared with the display polarity
    int16_t marks[view_mark_count];  // t0, A marks 1-6, S, B marks 1-6 (0: not set)
    int marked_channel;              // 0 A, 1 B
    int accepted;                    // the operator accepted the waveform: "OK" is shown
};
extern view_source view_data;

// What a mark key did to the marks, as the mark-key routine reports it.
struct view_mark_result {
    int marks_redraw;   // the latency table and the waveforms are to be redrawn
    int marks_changed;  // a mark was placed: the marks differ from the saved ones
};

// The routine above the display that the view keys reach; the slot holds a do-nothing stub
// until its owner installs one (nullptr puts the stub back).
struct view_hooks {
    // The peak-mark keys ("0" to "6", "s", "g", "a", "b") of the review screens. It reads and
    // may change view.cursor (the cursor goes to a mark) and view.goto_flag.
    view_mark_result (*mark_key)(int code);
};
void view_set_hooks(const view_hooks& hooks);

// Draws the averages of view_data in main_plot with the view state (traces, labels, x axis).
// The averages are EEG: their scale reads in volts. Leaves main_plot as the plot panel.
void view_draw();
// The cursor line, drawn by exclusive-or: a second call removes it.
void view_cursor();
// The x of a sample of the sweep in main_plot, as the cursor is drawn there; -1 when the sample
// lies outside the window shown.
int view_sample_x(int sample);
// The trace labels at the left edge ("A1", "B+", ...), the adjusted one marked, and "OK".
void view_labels();

// What one key did, for the screen that called view_key; every field starts at 0.
struct view_key_result {
    int handled;        // 1: the code is one of the view's keys; 0: the caller may use it
    int leave;          // Esc or a click on the menu-bar row: the screen ends
    int redraw;         // the view changed: the caller redraws the averages and its panels
    int cursor_moved;   // view.cursor moved (already normalised): cursor texts are rewritten
    int marks_redraw;   // from the mark-key routine, as in view_mark_result
    int marks_changed;  // from the mark-key routine, as in view_mark_result
    // F3 advanced settings.First_Track: the caller redraws the quality history and lines, which
    // show the first track. The view draws nothing of them.
    int history_redraw;
};

// The common keys of the waveform views, called on the UI thread with each event code by the
// live display of a test (review 0) and by the review screens (review 1, where the mark keys
// go to the mark-key routine; during a test they are not handled). The cursor is view.cursor,
// the go-to flag view.goto_flag: every code but "g", "a" and "b", handled or not, clears the
// flag, and the "Go To:" prompt is redrawn whenever the flag changes.
view_key_result view_key(int code, int review);

// Scrolls the window so that the cursor lies inside it and on the sweep. Returns 1 when the
// window moved.
int view_normalise_cursor();

// Restores the initial view state, empties view_data and puts the stub hooks back (for tests).
void view_reset();
