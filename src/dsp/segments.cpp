// The bridge's segment callbacks: each recorded sweep into the sums, the minimum/maximum record
// and the monitor; each stimulus sweep out to the ring. One pass over the samples, no allocation.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "dsp/bridge_state.h"

namespace {

int32_t input_counts(int32_t sample, float scale) {
    return int32_t(float(sample) * scale);  // |result| < 2^24: always in range
}

// The 32-bit sum at word pair i, low word first; wraps as a 32-bit register does. On a
// little-endian host the pair is the integer's own bytes.
void add_to_sum(uint16_t* sum, int i, int32_t v) {
    if constexpr (std::endian::native == std::endian::little) {
        uint32_t s;
        std::memcpy(&s, sum + 2 * i, 4);
        s += uint32_t(v);
        std::memcpy(sum + 2 * i, &s, 4);
    } else {
        uint32_t s = uint32_t(sum[2 * i]) | uint32_t(sum[2 * i + 1]) << 16;
        s += uint32_t(v);
        sum[2 * i] = uint16_t(s);
        sum[2 * i + 1] = uint16_t(s >> 16);
    }
}

int16_t low16(int32_t v) {
    return int16_t(uint16_t(uint32_t(v)));
}

void accumulate(uint16_t* sum, const int32_t* in, float scale, int n) {
    for (int i = 0; i < n; ++i)
        add_to_sum(sum, i, input_counts(in[i], scale));
}

// Raises hi and lowers lo to the low 16 bits of each sample's counts (signed).
void extremes(const int32_t* in, float scale, int n, int16_t& hi, int16_t& lo) {
    int16_t h = hi, l = lo;
    for (int i = 0; i < n; ++i) {
        const int16_t v = low16(input_counts(in[i], scale));
        h = std::max(h, v);
        l = std::min(l, v);
    }
    hi = h;
    lo = l;
}

// The product truncated toward zero; the one product below the 32-bit range (-32768 at full
// scale) lands on the most negative value.
int32_t output_sample(int16_t stimulus, float gain) {
    const double v = double(stimulus) * double(gain);
    return int32_t(std::clamp(v, -2147483648.0, 2147483647.0));
}

void play(int32_t* out, const int16_t* stimulus, float gain, int n) {
    for (int i = 0; i < n; ++i)
        out[i] = output_sample(stimulus[i], gain);
}

}  // namespace

int dsp_in_segment(int segment) {
    auto& g = bridge;
    if (g.summed >= g.sweeps) return 0;
    const int k = segment % 2;
    const int n = g.points;
    const int32_t* in_a = static_cast<const int32_t*>(g.in_ptr[k * 2]);
    const int32_t* in_b = static_cast<const int32_t*>(g.in_ptr[k * 2 + 1]);
    const bool counted = segment >= g.skip;

    // Record: max A, min A, max B, min B; restarted at the first sample while the monitor is
    // still empty.
    int16_t rec[4];
    if (g.monitor_fill == 0) {
        const int16_t a0 = low16(input_counts(in_a[0], g.in_scale));
        const int16_t b0 = low16(input_counts(in_b[0], g.in_scale));
        rec[0] = rec[1] = a0;
        rec[2] = rec[3] = b0;
    } else {
        for (int j = 0; j < 4; ++j)
            rec[j] = int16_t(g.record[j]);
    }
    if (counted) {
        accumulate(g.sum[0], in_a, g.in_scale, n);
        accumulate(g.sum[1], in_b, g.in_scale, n);
    }
    extremes(in_a, g.in_scale, n, rec[0], rec[1]);
    extremes(in_b, g.in_scale, n, rec[2], rec[3]);
    for (int j = 0; j < 4; ++j)
        g.record[j] = uint16_t(rec[j]);

    if (g.monitor_fill < dsp_monitor_length && g.monitor_index < n) {
        const int i = g.monitor_index, m = g.monitor_fill;
        g.monitor[m] = uint16_t(low16(input_counts(in_a[i], g.in_scale)));
        g.monitor[dsp_monitor_length + m] = uint16_t(low16(input_counts(in_b[i], g.in_scale)));
        g.monitor_fill = uint16_t(m + 1);
    }
    if (counted) {
        g.summed = uint16_t(g.summed + 1);
        g.new_sweeps += 1;
    }
    return 0;
}

int dsp_out_segment(int segment) {
    auto& g = bridge;
    const int k = segment % 2;
    const int n = g.points;
    int32_t* out0 = static_cast<int32_t*>(g.out_ptr[k * 2]);
    int32_t* out1 = static_cast<int32_t*>(g.out_ptr[k * 2 + 1]);
    float g0 = 0.0f, g1 = 0.0f;
    if (segment < g.stop_index) {  // silence after the last segment the run needs
        g0 = g.stim_scale[0] * g.out_factor;
        g1 = g.stim_scale[1] * g.out_factor;
    }
    play(out0, g.stimulus[0], g0, n);
    if (g.mode == 2) {
        play(out1, g.stimulus[1], g1, n);
    } else {
        std::fill(out1, out1 + n, 0);
    }
    return 0;
}
