// The round trip of the selected device: a click played on output 1 through a loopback (a cable
// from output 1 to input 1, or a connection inside an audio server) is found in sum A, and its
// offset from the stimulus is what the device's latency compensation left over.
// Thread: the UI thread, like the bridge it runs.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr int dsp_round_trip_points = 256;
inline constexpr int dsp_round_trip_click_at = 64;  // so that early clicks show too
// One sweep, with silence before and after it: a recording late by a whole sweep then finds no
// click instead of the click of the sweep before.
inline constexpr int dsp_round_trip_sweeps = 1;
inline constexpr int16_t dsp_round_trip_click = 1000;  // about -30 dB of full scale
inline constexpr int dsp_round_trip_tolerance = 1;     // samples a test accepts

enum dsp_round_trip_status {
    DSP_ROUND_TRIP_NONE = 0,      // not measured since start
    DSP_ROUND_TRIP_MEASURED = 1,  // offset holds the click's offset, samples
    DSP_ROUND_TRIP_NO_CLICK = 2,  // nothing came back (no loopback)
    DSP_ROUND_TRIP_FAILED = 3,    // the device did not run, or every attempt had an xrun
};

struct dsp_round_trip_result {
    int status;
    int offset;  // samples the click came late (negative: early) after compensation
};

// Where the click is in n sums of a click played at sample click_at: offset from click_at of the
// largest magnitude. False (offset untouched) when that magnitude is below floor.
bool dsp_click_offset(const int32_t* sums, int n, int click_at, int32_t floor, int* offset);

// Measures through the bridge (one sweep, again after an xrun), leaving the bridge's memory,
// block and levels as they were; the device must be selected. A run that is active is stopped
// first and not restarted. Polls the bridge until it is over.
dsp_round_trip_result dsp_round_trip_measure();

// The last measurement (status NONE before the first).
const dsp_round_trip_result& dsp_round_trip_last();

// "Round trip: 0 samples after latency compensation", or why there is no figure.
void dsp_round_trip_text(const dsp_round_trip_result& r, char* out, std::size_t size);

// 1 when a test may start under the check: a measured offset within the tolerance.
int dsp_round_trip_accepts(const dsp_round_trip_result& r);

void dsp_round_trip_reset();
