// The acquisition buffers: allocated once at start-up, never freed. Sizes in bytes.
// Owned by the UI thread.
#pragma once

#include <cstddef>

inline constexpr std::size_t sums_bytes = 262144;     // A1, B1 | A2, B2 sub-average sums
inline constexpr std::size_t set_bytes = 262144;      // current set: A then B; record words
inline constexpr std::size_t stimulus_bytes = 98304;  // the waveform from stimulus_offset on
inline constexpr std::size_t stimulus_offset = 32768;
inline constexpr std::size_t history_bytes = 98304;  // the quality history

struct acquisition_buffers {
    unsigned char* sums;
    unsigned char* set;
    unsigned char* stimulus;
    unsigned char* history;
};

extern acquisition_buffers acq;

// Allocates the four buffers (zeroed) once; later calls do nothing. 0 on success, 1 when memory
// ran out (nothing is kept then).
int allocate_acquisition_buffers();
