// The arithmetic behind the series screens: the wave V point of every record of a BIN series
// (marked, else suggested), whether each record holds a response, the threshold estimate, and
// the correlation of two averages. Pure functions of their arguments; any thread.
#pragma once

#include "review/bin_series.h"
#include "review/latency_norms.h"

// Where a point's wave V comes from.
enum series_source { SERIES_NONE = 0, SERIES_MARKED = 1, SERIES_SUGGESTED = 2 };

// Marks of a BIN record (bin_record::marks) by index.
inline constexpr int bin_mark_t0 = 0;
inline constexpr int bin_mark_b_v = 12;       // channel B mark 5 (V)
inline constexpr int bin_mark_b_v_dash = 13;  // channel B mark 6 (V')

struct series_point {
    int record;           // index in the file, from 0
    double level;         // dB nHL for a click list, dB SPL for tone lists
    double frequency;     // Hz of the signal (0 for a click list)
    int source;           // series_source
    int v, trough;        // samples of V and of its trough (V' when marked), 0 when none
    double latency_ms;    // V from t0
    double amplitude_nv;  // V to its trough in the average, nV at the electrodes
    double snr;           // variance ratio of the average against its plus-minus estimate
    int detected;         // snr at or above the threshold given
};

// What the series arithmetic needs besides the file.
struct series_setup {
    double nhl_reference;  // dB (peak) SPL of 0 dB nHL, for click lists
    double threshold;      // the variance ratio that counts as a response
};

// The setup of a file: nhl_reference as given, the threshold the file's parameter block holds
// (VR2 of its last test), or fallback_threshold when it holds none.
series_setup series_setup_for(const bin_series& s, double nhl_reference, double fallback_threshold);

// The level a record is shown and compared with the norms at: a click record's stored level
// (dB peak SPL) less the nHL reference, a tone record's as stored (dB SPL).
inline double series_level(int click, double stored_level, double nhl_reference) {
    return click ? stored_level - nhl_reference : stored_level;
}

// 1 when the file's list is of clicks (list type 0): levels in dB nHL, the click norms apply.
int series_is_click(const bin_series& s);

// The EEG channel B of record i: the average and sub-averages in nV at the electrodes (size
// points each into avg, sub1, sub2), from the record's sums, its weight and the header's
// sensitivity and gain.
void series_waves(const bin_series& s, int i, float* avg, float* sub1, float* sub2);

// The variance ratio of channel B's average against its plus-minus estimate over the analysis
// window of the header's parameter block (the whole record when that window is empty) — the
// stop rules' SNR measure, which needs only the two sums. 0 when the record holds nothing.
double series_snr(const bin_series& s, int i);

// Fills out[0 .. records - 1], one point per record. 0 points when the file holds none.
int series_points(const bin_series& s, const norm_tables& norms, const series_setup& setup,
                  series_point* out, int capacity);

// The lowest level of a detected point; found = 0 when no point was detected.
struct series_threshold_estimate {
    int found;
    double level;
};
series_threshold_estimate series_threshold(const series_point* points, int n);

// Pearson's correlation of x and y over [from, to) (clamped to [0, size)); 0 when either is
// constant there or the window is empty.
double wave_correlation(const float* x, const float* y, int size, int from, int to);
