// The world behind the simulated sound card: what the card records in answer to what it played.
// The card calls the world once per completed segment, in segment order, from the thread that
// completes segments (possibly a worker thread of the card); a world touches only its own state.
#pragma once

#include <cstdint>

#include "platform/card_counts.h"

// One segment, sample-aligned: input frame i is the answer to output frame i.
struct sim_segment {
    const int32_t* output;  // frames x output_channels, interleaved, as played
    int output_channels;
    int32_t* input;  // frames x input_channels, interleaved, to be filled
    int input_channels;
    int frames;
    int64_t first_frame;  // index since start of the run of the segment's first frame
    int rate;             // sampling rate, Hz
};

// What a world is told when a run starts.
struct sim_run {
    int rate;                   // sampling rate, Hz
    uint64_t seed;              // the run's own seed
    const char* settings_file;  // the simulator's INI file, for a world's own section; or null
    int test_run;               // runs started before it since its test began: 0 for the first
};

// A world. Samples are 32-bit; the program's counts sit in them as platform/card_counts.h says.
struct sim_world {
    const char* name;                                  // as chosen in the simulator's settings
    void* context;                                     // the world's own state
    void (*start)(void* context, const sim_run& run);  // a run starts: reset all state
    void (*process)(void* context, const sim_segment& segment);
};

// The worlds live above this layer: start-up installs their list (null-terminated, the default
// first; null installs none). The list must outlive its use. UI thread, while no simulated card
// is open.
void sim_install_worlds(const sim_world* const* list);

// The installed world of that name, case-insensitive; nullptr when none has it.
const sim_world* sim_find_world(const char* name);

// The default world: the first of the list (nullptr while the list is empty).
const sim_world* sim_default_world();
