// The suggested marks of waves I, III and V on one channel: the largest positive peak followed by
// its trough inside the wave V window of the norms, agreed by both sub-averages and standing out
// of the noise the two sub-averages show, then waves I and III where they lie before it. Pure
// functions of their arguments; any thread.
#pragma once

#include "review/latency_norms.h"

struct suggest_input {
    const float* average;  // the averaged waveform, size points
    const float* sub1;     // its two sub-averages, in the same unit
    const float* sub2;
    int size;
    int rate;        // Hz
    int t0;          // the sample of stimulus onset
    double level;    // dB nHL for a click, dB SPL for a tone burst
    double tone_hz;  // 0: a click
};

struct peak_suggestion {
    int found;   // 1 when wave V is proposed; nothing else is then set
    int wave_i;  // sample indices; 0 when not proposed
    int wave_iii;
    int wave_v;
    int trough_v;      // V's trough (V')
    double amplitude;  // the average from V to its trough, the input's unit
    double noise;      // the rms of the plus-minus estimate the peak was judged against
};

// How far wave V must stand above the noise: its peak-to-trough in the average against the rms
// of half the sub-averages' difference from 1 ms after onset. On the simulated subject a wave V
// at 30 dB nHL stands 8 or more above the noise when the stop rule ends the test, the largest
// peak of a no-response average 3 to 5 (docs/review.md).
inline constexpr double suggest_min_ratio = 6.0;
// Each sub-average's own peak-to-trough near V against the average's.
inline constexpr double suggest_sub_share = 0.4;
// The two sub-averages must also have one shape around V: their correlation from
// suggest_shape_before_ms before V to suggest_shape_after_ms after its trough.
inline constexpr double suggest_min_correlation = 0.5;
inline constexpr double suggest_shape_before_ms = 1.0;
inline constexpr double suggest_shape_after_ms = 0.5;

// Where wave V is sought at the input's level (the click table or the tone-burst model).
norm_band suggest_window(const suggest_input& in, const norm_tables& norms);

// The proposal, or found = 0: no norms, no peak in the window, a peak the sub-averages do not
// agree on, or one that does not stand out of the noise.
peak_suggestion suggest_peaks(const suggest_input& in, const norm_tables& norms);

// The trough after a peak at p: the lowest point of x in (p, p + span], stopping early where x
// rises above x[p] (a larger peak follows). p itself when there is none below it.
int trough_after(const float* x, int size, int p, int span);
