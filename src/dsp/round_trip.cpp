// The round-trip measurement: a click through the bridge and back, found in sum A.
#include "dsp/round_trip.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "dsp/bridge.h"
#include "dsp/bridge_state.h"

namespace {

dsp_round_trip_result last{};

constexpr int attempts = 20;  // runs with an xrun are played again (each lasts a few periods)
// The stimulus takes words 0 to 255 and each sum 512 words (16384 to 16895, 32768 to 33279), so
// none overlaps another or the parameter block at 98304.
constexpr uint16_t stim_address = 0;
constexpr uint16_t sum_address[2] = {16384, 32768};

// The bridge's memory, block and levels, put back whatever the measurement did.
struct bridge_keep {
    std::vector<uint16_t> memory;
    double level[2];
    bridge_keep() : memory(dsp_memory, dsp_memory + dsp_memory_words) {
        level[0] = dsp_level(0);
        level[1] = dsp_level(1);
    }
    // Order matters: the direct copy bypasses dsp_write, so the kept output segments must be told.
    // Writing the block again makes the bridge reload it, which waits while a run streams. Levels
    // come last because a dsp_write at a stimulus address resets its scale to 1.0.
    ~bridge_keep() {
        std::copy(memory.begin(), memory.end(), dsp_memory);
        dsp_memory_written(dsp_memory, dsp_memory_words);
        dsp_write(dsp_param_address, dsp_param_words, memory.data() + dsp_param_address);
        dsp_set_level(level[0], 0);
        dsp_set_level(level[1], 1);
    }
};

void arm_click() {
    std::vector<uint16_t> click(dsp_round_trip_points, 0);
    click[dsp_round_trip_click_at] = uint16_t(dsp_round_trip_click);
    dsp_param_block b{};
    b.output_mode = 1;  // output 2 silent
    b.points = dsp_round_trip_points;
    b.sweeps = dsp_round_trip_sweeps;
    b.stimulus[0] = b.stimulus[1] = stim_address;
    b.sum[0] = sum_address[0];
    b.sum[1] = sum_address[1];
    b.map = dsp_map_number;
    b.skip = 0;
    b.bridge_mode = 1;
    uint16_t words[dsp_param_words];
    dsp_params_to_words(b, words);
    // The block goes first, so that the stimulus address is already the loaded one when the click
    // is written.
    dsp_write(dsp_param_address, dsp_param_words, words);
    dsp_write(stim_address, dsp_round_trip_points, click.data());
    dsp_set_level(1.0, 0);
}

// One run to its end: 0 done, 1 an xrun, 2 the device failed.
int one_run() {
    if (dsp_run(0) != 0 || dsp_last_error().code != 0) return 2;
    // Starts nonzero so that the loop polls at least once; a stalled device ends it through the
    // error code.
    uint16_t left = 1;
    while (left != 0 && dsp_last_error().code == 0) {
        dsp_poll();
        dsp_remaining(&left);
    }
    const int xruns = dsp_xruns();
    // A run that ended on its own stays active until stopped; without this the next attempt's
    // dsp_run(0) would return 1 and count as a failure.
    dsp_run(1);
    if (dsp_last_error().code != 0) return 2;
    return xruns > 0 ? 1 : 0;
}

}  // namespace

bool dsp_click_offset(const int32_t* sums, int n, int click_at, int32_t floor, int* offset) {
    int best = -1;
    int64_t magnitude = 0;
    for (int i = 0; i < n; ++i) {
        // Widened first, since the magnitude of -2147483648 does not fit in 32 bits.
        const int64_t m = std::llabs(int64_t(sums[i]));
        // Strictly greater, so the earliest of equal peaks wins and all-zero sums leave best at
        // -1. A peak at sample 70 for a click at 64 gives offset 6.
        if (m > magnitude) {
            magnitude = m;
            best = i;
        }
    }
    if (best < 0 || magnitude < floor) return false;
    *offset = best - click_at;
    return true;
}

dsp_round_trip_result dsp_round_trip_measure() {
    dsp_round_trip_result r{DSP_ROUND_TRIP_FAILED, 0};
    {
        // Stopped before the snapshot, so that no run is active when the block is replaced.
        dsp_run(1);
        const bridge_keep keep;
        arm_click();
        int outcome = 1;
        // If all 20 attempts have an xrun, outcome stays 1 and the status remains FAILED.
        for (int a = 0; a < attempts && outcome == 1; ++a)
            outcome = one_run();
        if (outcome == 0) {
            std::vector<int32_t> sums(dsp_round_trip_points);
            dsp_read_sums(sum_address[0], dsp_round_trip_points, sums.data());
            // A click that came back at a hundredth of its size or more counts as found.
            const int32_t floor = dsp_round_trip_sweeps * dsp_round_trip_click * 256 / 100;
            // The floor is 1 * 1000 * 256 / 100 = 2560. The sums are read before keep's destructor
            // puts the old memory back.
            r.status = dsp_click_offset(sums.data(), dsp_round_trip_points, dsp_round_trip_click_at,
                                        floor, &r.offset)
                           ? DSP_ROUND_TRIP_MEASURED
                           : DSP_ROUND_TRIP_NO_CLICK;
        }
    }
    last = r;
    return r;
}

// The reference follows later measurements and resets; copy the result to hold on to it.
const dsp_round_trip_result& dsp_round_trip_last() {
    return last;
}

void dsp_round_trip_text(const dsp_round_trip_result& r, char* out, std::size_t size) {
    switch (r.status) {
        case DSP_ROUND_TRIP_MEASURED:
            std::snprintf(out, size, "Round trip: %d samples after latency compensation", r.offset);
            break;
        case DSP_ROUND_TRIP_NO_CLICK:
            std::snprintf(out, size, "Round trip: no click came back (no loopback?)");
            break;
        case DSP_ROUND_TRIP_FAILED:
            std::snprintf(out, size, "Round trip: not measured (the device did not run)");
            break;
        default: std::snprintf(out, size, "Round trip: not measured yet");
    }
}

int dsp_round_trip_accepts(const dsp_round_trip_result& r) {
    return r.status == DSP_ROUND_TRIP_MEASURED && std::abs(r.offset) <= dsp_round_trip_tolerance
               ? 1
               : 0;
}

void dsp_round_trip_reset() {
    last = dsp_round_trip_result{};
}
