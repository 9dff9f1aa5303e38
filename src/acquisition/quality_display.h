// What the operator sees of the quality measures: the lines in the status panel, the history
// plot over the stimulus panels, and the replay of a stored history for review. UI thread only.
#pragma once

#include <cstddef>

// Lines of the quality display: PQM, AQM, the noise levels and the residual noise.
enum quality_line { QL_PQM = 0, QL_AQM = 1, QL_NOISE = 2, QL_RESIDUAL = 3, quality_line_count };

// The text of one line from the quality state, into out (always terminated).
void quality_line_text(int line, char* out, std::size_t out_size);
// Draws the four lines in the status panel (info_panel), from its sixth text row on, at its
// left edge + 4, in its colours.
void quality_lines();

// The history of the first track against the pair count: c = 1 clears the plot area and starts
// both traces, every call adds the point of pair c. Nothing while Show_QM is "No".
void plot_history(int c);

// Reviews a loaded result's history: plots its stored pairs one by one and sets the clipped
// values, levels and residual noise from the result; with take_maximum the working maximum of
// pairs becomes the stored pair count.
void replay_history(int take_maximum);

// The residual noise of a loaded result's channel (0 A, 1 B) in nV at the electrodes: the RMS
// of its plus-minus estimate over the stored analysis window; 0 without weight or points.
double result_residual_noise(int channel);

// The RMS of the plus-minus estimate of a channel's sums s1 and s2 of total weight w over the
// window [from, to), in counts per sweep, as the measures take it; 0 without weight or points.
double plus_minus_rms(const float* s1, const float* s2, double w, int from, int to);

// Forgets the traces' last points (for tests).
void quality_display_reset();
