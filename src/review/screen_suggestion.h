// The suggested waves I, III and V of the review screens: made from the result in the view,
// drawn over its traces as dashed lines labelled "I?", "III?" and "V?", and accepted into the
// view's marks by a key. Nothing is stored until it is accepted. UI thread only.
#pragma once

#include "review/peak_suggest.h"
#include "ui/screen.h"

// The keys of the review screens that reach the review aids.
inline constexpr int review_key_accept = 'v';   // accepts the suggested I, III and V
inline constexpr int review_key_overlay = 'O';  // (Edit) overlays the result reviewed before
inline constexpr int review_key_series = 'I';   // (Edit BIN) the latency-intensity view
inline constexpr int review_key_stacked = 'W';  // (Edit BIN) the stacked waveforms

// The channel the suggestion is made on: the EEG channel of the settings (B unless only A is
// recorded as EEG).
int suggestion_channel();

// The suggestion from the view's sums of the channel, its t0 mark and the result's level: a
// click at level dB SPL (made dB nHL with the settings' nHL reference) when tone_hz is 0, else a
// tone burst at level dB SPL. Nothing when the channel's wave V is already marked.
peak_suggestion suggestion_of_view(int channel, double level, double tone_hz);

// The dashed lines and labels of a suggestion over the view's traces (nothing when none).
inline constexpr int suggestion_colour = LIGHTMAGENTA;  // no trace or cursor colour
void draw_suggestion(const peak_suggestion& s);

// The suggestion into the view's marks (per_channel 5: a result file's marks, V' left alone;
// 6: a BIN record's, V' at V's trough). Returns the marks that changed.
int accept_into_view(const peak_suggestion& s, int channel, int per_channel);

// At the end of a test whose result is still on the screen: its suggestion drawn over the live
// display's traces (a click result; stored nowhere, the Edit screen offers it for accepting).
// Nothing when the screen is closed or the view no longer shows that result.
void draw_suggestion_of_test();
