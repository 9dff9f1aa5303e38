// What the bridge's tests share: a parameter block armed through the bridge's memory, stimuli
// written into it, and the sums, record and monitor read back out of it.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "dsp/bridge.h"

// Where the tests keep their buffers (word addresses).
inline constexpr uint16_t stim_at[2] = {0, 8192};
inline constexpr uint16_t sum_at[2] = {16384, 32768};

struct run_shape {
    int points = 8;
    int sweeps = 4;
    int skip = 0;
    int monitor = 0;
    int mode = 2;
};

inline void arm(const run_shape& r) {
    dsp_param_block b{};
    b.output_mode = uint16_t(r.mode);
    b.points = uint16_t(r.points);
    b.sweeps = uint16_t(r.sweeps);
    b.stimulus[0] = stim_at[0];
    b.stimulus[1] = stim_at[1];
    b.sum[0] = sum_at[0];
    b.sum[1] = sum_at[1];
    b.map = 3;
    b.monitor_index = uint16_t(r.monitor);
    b.skip = uint16_t(r.skip);
    b.bridge_mode = 1;
    uint16_t words[dsp_param_words];
    dsp_params_to_words(b, words);
    dsp_write(dsp_param_address, dsp_param_words, words);
}

inline void write_stimulus(int c, const std::vector<int16_t>& samples) {
    std::vector<uint16_t> words(samples.begin(), samples.end());
    dsp_write(stim_at[c], int(words.size()), words.data());
}

inline std::vector<int32_t> read_sum(int c, int points) {
    std::vector<int32_t> sum(static_cast<size_t>(points));
    dsp_read_sums(sum_at[c], points, sum.data());
    return sum;
}

// max A, min A, max B, min B
inline std::array<int16_t, 4> read_record() {
    uint16_t w[4];
    dsp_read(dsp_record_address, 4, w);
    return {int16_t(w[0]), int16_t(w[1]), int16_t(w[2]), int16_t(w[3])};
}

inline std::vector<int16_t> read_monitor(int c) {
    uint16_t w[dsp_monitor_length];
    dsp_read(dsp_monitor_address + c * dsp_monitor_length, dsp_monitor_length, w);
    return std::vector<int16_t>(w, w + dsp_monitor_length);
}

// Polls until no sweep remains, at most max_polls times; the polls it took (-1 when it did not
// finish).
inline int poll_until_done(int max_polls) {
    for (int n = 1; n <= max_polls; ++n) {
        dsp_poll();
        uint16_t left = 1;
        dsp_remaining(&left);
        if (left == 0) return n;
    }
    return -1;
}
