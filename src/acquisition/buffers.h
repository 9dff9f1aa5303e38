// The acquisition buffer of the current set: allocated once at start-up, never freed. The sums,
// the stimulus and the quality history belong to the result record (datafiles/abr_file.h).
// Owned by the UI thread.
#pragma once

#include <cstddef>

inline constexpr std::size_t set_bytes = 262144;  // current set: A then B; record words

struct acquisition_buffers {
    unsigned char* set;
};

extern acquisition_buffers acq;

// Allocates the buffer (zeroed) once; later calls do nothing. 0 on success, 1 when memory ran
// out (nothing is kept then).
int allocate_acquisition_buffers();

// Clears the set buffer when it exists (for tests).
void acq_reset();
