// Loading the two waveforms into the bridge's output slots and arming its parameter block.
// UI thread only; the bridge is stopped while set 0 is rewritten.
#pragma once

#include "dsp/bridge.h"

// The bridge memory is planned in slots of stim_slot_words words: stimulus 1 of buffer set s at
// s x N, stimulus 2 at 8192 + s x N, sum A at 16384 and sum B at 32768 (2 x N words each). For
// N above half a slot set 1 would cover set 0's stimulus 2 and sum A, so its stimuli then lie
// past sum B, at 49152 and 57344.
inline constexpr int stim_slot_stimulus2 = 8192;
inline constexpr int stim_slot_sum_a = 16384;
inline constexpr int stim_slot_sum_b = 32768;
inline constexpr int stim_slot_far_set1 = 49152;

// The rate last applied to the bridge (0 until the first arm_set).
extern int stim_applied_rate;

// The program's parameter block: the block arm_set last filled and wrote to the bridge (all zero
// until the first arm_set and after stimulus_reset). Written only by arm_set; the driver reads
// its sum addresses.
extern dsp_param_block dsp_params;

// Generates both waveforms of stim_params and loads them into buffer set 0, and with a masker
// into set 1 with the masker inverted; shows the signal attenuation. Nothing in sweep playback
// (STIM_PLAYBACK). N above one slot (STIM_TOO_LONG) or a waveform that cannot be made is
// refused with a message box; the bridge is then left stopped.
int stim_prepare_output();

// Fills and writes the parameter block for buffer set `set` (0 or 1): output mode, N points,
// the working sweeps per set, the set's stimulus addresses, the sums, map 3, the midpoint of the
// analysis window as the monitor sample, the skip count and bridge mode 1. Then applies the
// working rate when it differs from the rate last applied. Returns the rate the bridge now
// runs at, which the caller takes as the working rate: the working rate itself, or the
// bridge's answer to it; 0 when the bridge refused it (the next arm tries again) or nothing was
// written (N outside 1 .. 8192 or another set). The settings are not changed.
int arm_set(int output_mode, int n, int skip, int set);
