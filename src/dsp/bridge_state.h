// The bridge's own record, its word memory and its segment callbacks: for the bridge's files, its
// tests and its benchmark only (the dsp floor keeps this header out of the include tree it gives
// the floors above). Everyone else goes through dsp/bridge.h.
// Thread: the UI thread; the callbacks run only inside dsp_poll and the run set-up.
#pragma once

#include <cstdint>

#include "dsp/bridge.h"

// The board's word memory; all zero at start and after dsp_reset. Sums are 32-bit integers
// stored as two words, low word first.
extern uint16_t dsp_memory[dsp_memory_words];

inline constexpr int dsp_channels = 2;  // each way
inline constexpr int dsp_ring = 2;      // segments in the ring

// A run streams for at most this long on the process clock without a completed segment before
// it is shut down as stalled: stall_sweeps sweep durations, and never less than stall_min_ms.
inline constexpr int dsp_stall_sweeps = 20;
inline constexpr long long dsp_stall_min_ms = 2000;

// The output segment of one channel as the output callback last computed it: the same stimulus
// words at the same gain give the same samples, so the sweeps after it copy them. It holds
// until a write of the memory touches its stimulus words (dsp_memory_written) or a new ring is
// made; another gain, stimulus or size computes it again.
struct dsp_kept_output {
    int32_t* samples;         // points words in the ring; nullptr without a ring
    const int16_t* stimulus;  // the words it was computed from
    int points;
    float gain;
    bool valid;
};

// The bridge's record. The callbacks read the run's copies, so a block written during a run
// never changes the geometry of the buffers they fill.
struct dsp_bridge {
    int device;             // selected device, -1 until dsp_select
    double rate;            // current rate, Hz; 0 until applied or after a failed reopen
    dsp_param_block block;  // the block as last reloaded from memory
    float out_factor;       // output full-scale factor, card_output_sample_per_count
    float stim_scale[2];    // stimulus scales of outputs 0 and 1
    float in_scale;         // 1 / card_input_sample_per_count
    // The run, as set up:
    int points, mode, skip, monitor_index;
    int stop_index;  // skip + sweeps to sum
    int16_t* stimulus[2];
    uint16_t* sum[2];
    uint16_t* record;
    uint16_t* monitor;
    int32_t* ring;  // 10 x points: input k x 2 + c, output k x 2 + c, then the kept outputs
    void* in_ptr[dsp_ring * dsp_channels];  // the ring's input buffers, index segment x 2 + channel
    void* out_ptr[dsp_ring * dsp_channels];  // and its output buffers
    int sizes[dsp_ring];                     // points per segment
    dsp_kept_output kept[dsp_channels];      // each output's segment, in the ring after the rest
    uint16_t sweeps;     // sweeps to sum (cut to the sweeps summed when a run ends)
    uint16_t summed;     // sweeps summed
    int32_t new_sweeps;  // counted since dsp_remaining
    uint16_t monitor_fill;
    int last_segment;          // the last polled segment number
    long long last_progress;   // process clock, ms, of the last completed segment
    long long stall_limit_ms;  // set at each start
    int xruns;
    int active, running;
    dsp_failure failure;
    char name[81];
    char device_note[dsp_device_note_bytes];  // the last dsp_select's note
};
extern dsp_bridge bridge;

// Every write of the word memory (and of the buffers the run points at) names the words it
// changed, count from words, so that a kept output segment computed from any of them is
// computed again at its next sweep. dsp_write calls it; so must any other writer.
void dsp_memory_written(const uint16_t* words, int count);

// The segment callbacks (given to the library; called directly by the benchmark).
int dsp_in_segment(int segment);
int dsp_out_segment(int segment);
