// One channel of a result as the overlay draws it: the averaged waveform in nV at the
// electrodes, from the loaded result or from a second result file read beside it (which leaves
// the loaded result alone). UI thread (the file reader shares the token layer's buffers).
#pragma once

#include <cstddef>
#include <vector>

#include "datafiles/abr_file.h"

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
