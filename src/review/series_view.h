// The series screens of review: the latency-intensity view of a BIN series against the norms
// with the threshold estimate, the stacked waveforms of every record by level with their marks,
// and the overlay of a second result on the current one with the correlation of the two
// averages. Each entry function clears the screen, draws, waits for one key or click and
// returns (the caller redraws its own screen); the draw_ functions only draw. UI thread only.
#pragma once

#include "review/bin_series.h"
#include "review/latency_norms.h"
#include "review/series.h"

// Screen areas of the latency-intensity view: latency against level above, amplitude against
// level below.
inline constexpr int series_left = 64, series_right = 624;
inline constexpr int latency_top = 40, latency_bottom = 270;
inline constexpr int amplitude_top = 300, amplitude_bottom = 450;

// What the latency-intensity view drew on its axes, for the callers and tests.
struct series_layout {
    double level_low, level_high;      // the x axis, dB (nHL for clicks)
    double latency_low, latency_high;  // ms, the upper panel's y axis
    double amplitude_high;             // nV, the lower panel's top (its bottom is 0)
    series_threshold_estimate threshold;
    int points;
};
// The x of a level and the y of a latency or an amplitude on the view's axes.
int series_x(const series_layout& l, double level);
int latency_y(const series_layout& l, double ms);
int amplitude_y(const series_layout& l, double nv);

series_layout draw_series_view(const bin_series& s, const norm_tables& norms,
                               const series_setup& setup);
void series_view(const bin_series& s, const norm_tables& norms, const series_setup& setup);

// Every record's channel B average in its own strip, the highest level on top, all on the scale
// of the largest; the marked waves labelled ("V"), and the suggested ones where the record has
// no V mark ("V?"). Strips are 8 rows high at the least: a series longer than 55 records shows
// its highest levels. Returns the records drawn.
// The strips share the rows from stacked_top to stacked_bottom.
inline constexpr int stacked_top = 24, stacked_bottom = 470;
inline constexpr int stacked_margin = 14;  // pixels above a strip's largest trace, for labels
int draw_stacked_view(const bin_series& s, const norm_tables& norms, const series_setup& setup);
void stacked_view(const bin_series& s, const norm_tables& norms, const series_setup& setup);

// One result's averaged waveform for the overlay (nV, size points, sample t0 the onset).
struct overlay_trace {
    const float* average;
    int size;
    int rate;
    const char* label;
};
// The second trace over the first on one scale, and the correlation of the two over the
// window [from, to) (samples; both traces must share size and rate, else nothing is drawn and
// the result is 0). Returns the correlation.
double draw_overlay_view(const overlay_trace& current, const overlay_trace& second, int from,
                         int to);
void overlay_view(const overlay_trace& current, const overlay_trace& second, int from, int to);

// [SECTION] Entries for the review screens' keys

enum series_screen_kind { SERIES_LATENCY = 0, SERIES_STACKED = 1 };
// Reads the BIN file and shows its latency-intensity view or its stacked waveforms, with the
// norms in force, the settings' nHL reference and the file's own second threshold (the
// settings' VR2 when it has none). A file that cannot be read is said in a message box. 0, or
// the bin_refusal.
int show_bin_series(const char* name, int which);
// Overlays channel (0 A, 1 B) of the result file `second` on the loaded result, the correlation
// taken over the loaded result's analysis window; the two results' IDs, ears and levels are
// shown, and a line says so when they differ. A file that cannot be read is said in a message
// box. 0, or the read_result_trace refusal.
int show_overlay_of(const char* second, int channel);
