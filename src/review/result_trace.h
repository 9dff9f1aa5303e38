// One channel of a result as the overlay draws it: the averaged waveform in nV at the
// electrodes, from the loaded result or from a second result file read beside it (which leaves
// the loaded result alone). UI thread (the file reader shares the token layer's buffers).
#pragma once

#include <cstddef>
#include <vector>

#include "datafiles/abr_file.h"
#include "review/latency_norms.h"
#include "review/peak_suggest.h"

struct result_trace {
    std::vector<float> average;  // size points
    int size;
    int rate;                      // Hz
    int t0;                        // sample of stimulus onset
    int level;                     // dB, the parameter block's level
    int window_start, window_end;  // the analysis window, samples
    char id[12];
    char ear;
    char name[260];
};

// Channel (0 A, 1 B) of the result r, with counts_per_volt the input's sensitivity and
// gain the amplifier's gain number (counts per sweep when either is missing).
void result_trace_of(const abr_data& r, int channel, double counts_per_volt, double gain,
                     result_trace& out);

// The same from an ABR result file. 0; 1 when it cannot be opened as a result, 2 when it is of
// the older parameter layout or its size or rate are not usable, 3 when it holds no average of
// that channel; message says which.
int read_result_trace(const char* name, int channel, double counts_per_volt, result_trace& out,
                      char* message, std::size_t message_size);

// The suggestion from one channel's two sub-average sums (size points, weight the channel's
// total weight, t0 the sample of onset) at level (dB nHL for a click, dB SPL for a tone burst of
// tone_hz > 0). Nothing found without sums.
peak_suggestion suggest_for_sums(const float* s1, const float* s2, int size, double weight,
                                 int rate, int t0, double level, double tone_hz,
                                 const norm_tables& norms);
// The suggestion for channel (0 A, 1 B) of the result r at level_nhl (a click level in dB nHL;
// tone_hz > 0: a tone burst and level in dB SPL), from its two sub-average sums.
peak_suggestion suggest_for_result(const abr_data& r, int channel, double level, double tone_hz,
                                   const norm_tables& norms);

// Accepting a suggestion: waves I, III and V become marks 1, 3 and 5 of the channel in a marks
// array laid out as t0, channel A marks 1..per_channel, S, channel B marks 1..per_channel
// (per_channel 5 for a result file's 12 marks, 6 for a BIN record's 14, whose mark 6, V',
// takes V's trough). Marks the suggestion does not propose stay; nothing without a suggestion.
// Returns the marks set.
int accept_suggestion(const peak_suggestion& s, int channel, int per_channel, int16_t* marks);
