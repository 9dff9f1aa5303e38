// The real-time I/O bridge: the sound card presented as a signal-processing board with a word
// memory that holds stimuli, a parameter block, two running sums, a minimum/maximum record and
// monitor traces. Runs stream one sweep per audio-library segment, two channels each way. The
// bridge's record and its word memory are its own (dsp/bridge_state.h, for its files, tests and
// benchmark); everyone else reaches them through the calls below.
// Thread: everything runs on the UI thread; the segment callbacks run only inside dsp_poll
// (through io_cur_seg) and inside the run set-up (through io_prepare).
#pragma once

#include <cstdint>

#include "dsp/device_choice.h"

// [SECTION] Memory and its map

// The word memory is all zero at start and after dsp_reset; dsp_write and dsp_read copy words in
// and out. Sums are 32-bit integers stored as two words, low word first.
inline constexpr int dsp_memory_words = 99328;
inline constexpr int dsp_map_number = 3;           // the only map
inline constexpr int dsp_param_address = 98304;    // the parameter block, dsp_param_words words
inline constexpr int dsp_record_address = 98368;   // max A, min A, max B, min B (signed)
inline constexpr int dsp_monitor_address = 98816;  // trace A (128 words), then trace B
inline constexpr int dsp_monitor_length = 128;
inline constexpr int dsp_param_words = 11;

// The parameter block's fields, in the order of its words at dsp_param_address. The stimulus
// output fills it (stimulus/stimulus_output.h keeps the program's block); the bridge reloads it
// from memory.
struct dsp_param_block {
    uint16_t output_mode;    // 2: stimulus 1 on output 0 and stimulus 2 on output 1; else output 1
                             //    silent
    uint16_t points;         // samples per sweep and channel (the segment size), above 0
    uint16_t sweeps;         // sweeps to sum in the run, above 0
    uint16_t stimulus[2];    // word addresses of stimulus 1 and 2 (points 16-bit samples each)
    uint16_t sum[2];         // word addresses of sum A and sum B (points 32-bit integers each)
    uint16_t map;            // memory map number (3), kept by the bridge
    uint16_t monitor_index;  // the sample of each sweep that goes into the monitor traces
    uint16_t skip;           // segments at the start of a run played but neither summed nor counted
    uint16_t bridge_mode;    // 1, kept by the bridge
};

void dsp_params_to_words(const dsp_param_block& p, uint16_t words[dsp_param_words]);
dsp_param_block dsp_params_from_words(const uint16_t words[dsp_param_words]);

// With 3 installs the map above and returns 3; any other number changes nothing and returns 0.
int dsp_memory_map(int map);

// [SECTION] Interface

// 1 when the audio library has no devices, else 0. The one mode is 1.
int dsp_set_mode(int mode);
// Chooses the device from the "DSP_code" text by dsp_choose_device (dsp/device_choice.h) and
// resets the scales; stops a running run first. 1, changing nothing, when no device may be used
// (no devices, or none but the simulated card, which is used only when named), else 0.
int dsp_select(const char* device_text);
// What the last dsp_select said about its choice: "" when it used the device asked for, else the
// choice's note ("NoSuchCard not found: using <name>", or "NoSuchCard not found." when it failed).
const char* dsp_device_note();
// Copies count words into memory at address, then: at the parameter address reloads the block
// (while a run streams, the reload waits for the next set-up); at a stimulus address of the
// loaded block resets that stimulus's scale to 1.0. 0, or 1 when the words do not fit in memory
// (nothing copied).
int dsp_write(int address, int count, const uint16_t* words);
// Copies count words out of memory. 0, or 1 when they do not lie in memory (nothing copied).
int dsp_read(int address, int count, uint16_t* words);
// stop 0 starts a run unless one is active; nonzero stops an active run. Returns the active flag
// as it was before the call. A start that fails leaves nothing remaining (dsp_remaining gives
// 0) and its two lines in dsp_last_error.
int dsp_run(int stop);
// Lets the device make progress while a run streams; the count of sweeps summed since
// dsp_remaining last cleared it. A device that fails or stalls ends the run (dsp_last_error).
int dsp_poll();
// Stores the sweeps still to sum and clears the new-sweep count. 0.
int dsp_remaining(uint16_t* count);
// The library's nearest supported rate of the selected device, truncated.
int dsp_near_rate(int rate);
// Reopens the device at rate when it differs from the current one (a streaming run is shut
// down first); the current rate truncated, 0 when the reopen failed.
int dsp_set_rate(int rate);
// The stimulus scale of output channel 0 or 1, clamped to 1e-9 .. 1.0 (not a number: 1e-9).
void dsp_set_level(double scale, int channel);
double dsp_out_gain();  // always 1.0
const char* dsp_version();
// The selected device's name, at most 80 characters, in the bridge's buffer ("" when none).
const char* dsp_dev_name();

// 1 when the selected device is the simulated card ("Simulated Subject"): what it records is
// simulated and must be marked so. 0 for any other device, and before dsp_select.
int dsp_simulated();
// The selected device's number in the audio library, -1 until dsp_select.
int dsp_device();
// 1 from a start by dsp_run that set the run up until dsp_run stops it (a run that ended on its
// own or failed while streaming stays active until then), else 0.
int dsp_active();
// 1 while the device streams a run (a run that ended or failed does not), else 0.
int dsp_streaming();
// The stimulus scale of output channel 0 or 1 as dsp_set_level, dsp_write or dsp_select last
// left it; 0 for any other channel.
double dsp_level(int channel);

// [SECTION] Reports

// Codes kept with the two lines of the last failure of a run (the library's own codes are kept
// for a failed format, prepare or start).
enum dsp_error {
    DSP_OK = 0,
    DSP_NO_RUN = 1,       // no points or no sweeps: nothing opened, no lines
    DSP_NO_MEMORY = 2,    // "can't allocate memory"
    DSP_NO_DEVICE = 3,    // "can't open I/O device"
    DSP_BAD_BLOCK = 4,    // a stimulus or sum lies beyond the memory
    DSP_STALLED = 5,      // no segment completed for far longer than a sweep
    DSP_DEVICE_LOST = 6,  // the library no longer streams the device
};

// The last failure of a run: its code (0 when the last run started and ran without one) and
// its lines "DSP error: %s." and "error code = %d" (both "" when none). Cleared at each start.
struct dsp_failure {
    int code;
    char line1[96];
    char line2[32];
};
const dsp_failure& dsp_last_error();

// Polls of the current (or last) run that found the whole ring done: each is a set in which a
// sweep was neither played nor recorded in step with the others.
int dsp_xruns();

// Stops and closes a streaming device, frees the ring, zeroes the memory and restores the
// start-up state (for tests).
void dsp_reset();

// [SECTION] Sums

// Decodes n 32-bit sums stored at address as word pairs, low word first, into out. 0, or 1 when
// the 2 n words do not lie in memory (nothing read).
int dsp_read_sums(int address, int n, int32_t* out);
