// The bridge's segment callbacks: each recorded sweep into the sums, the minimum/maximum record
// and the monitor; each stimulus sweep out to the ring, computed once and copied while neither
// its stimulus nor its gain changes. One pass over the samples, no allocation.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "base/vector_clones.h"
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

// One pass over a channel's samples, each converted once: into the sums when the sweep counts,
// and into the extremes of the low 16 bits of its counts (signed), which raise hi and lower lo.
// Both loops are free of branches, so that the compiler vectorises them.
EVOKA_VECTOR_CLONES void take(uint16_t* __restrict sum, const int32_t* __restrict in, float scale,
                              int n, bool counted, int16_t& hi, int16_t& lo) {
    int16_t h = hi, l = lo;
    if (counted) {
        for (int i = 0; i < n; ++i) {
            const int32_t v = input_counts(in[i], scale);
            add_to_sum(sum, i, v);
            h = std::max(h, low16(v));
            l = std::min(l, low16(v));
        }
    } else {
        for (int i = 0; i < n; ++i) {
            const int16_t v = low16(input_counts(in[i], scale));
            h = std::max(h, v);
            l = std::min(l, v);
        }
    }
    hi = h;
    lo = l;
}

// The product truncated toward zero; the one product below the 32-bit range (-32768 at full
// scale) lands on the most negative value. The product of a 16-bit integer and a float is exact
// in double.
void plain_play(int32_t* __restrict out, const int16_t* __restrict stimulus, float gain, int n) {
    for (int i = 0; i < n; ++i) {
        const double v = double(stimulus[i]) * double(gain);
        out[i] = int32_t(std::clamp(v, -2147483648.0, 2147483647.0));
    }
}

#ifdef EVOKA_AVX2_KERNELS
// Eight samples at a time. The truncation's answer below the 32-bit range (and for a product
// that is not a number, as the scalar conversion's) is the most negative value, which is the
// lower bound: only the upper one needs a clamp, which keeps a product that is not a number.
[[gnu::target("avx2")]] void avx2_play(int32_t* __restrict out, const int16_t* __restrict stimulus,
                                       float gain, int n) {
    const __m256d g = _mm256_set1_pd(double(gain)), hi = _mm256_set1_pd(2147483647.0);
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i s =
            _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(stimulus + i)));
        const __m256d a = _mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_castsi256_si128(s)), g);
        const __m256d b = _mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_extracti128_si256(s, 1)), g);
        const __m128i wa = _mm256_cvttpd_epi32(_mm256_min_pd(hi, a));
        const __m128i wb = _mm256_cvttpd_epi32(_mm256_min_pd(hi, b));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_set_m128i(wb, wa));
    }
    plain_play(out + i, stimulus + i, gain, n - i);
}

#endif

void play(int32_t* out, const int16_t* stimulus, float gain, int n) {
#ifdef EVOKA_AVX2_KERNELS
    if (cpu_has_avx2()) return avx2_play(out, stimulus, gain, n);
#endif
    plain_play(out, stimulus, gain, n);
}

bool same_gain(float a, float b) {
    return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b);
}

// Output c of one sweep: silence (every product of a zero gain truncates to 0), else the kept
// segment, computed first when it does not hold for this stimulus, gain and size. Without a ring
// to keep it in, computed into the output directly.
void play_channel(int32_t* out, int c, float gain, int n) {
    dsp_kept_output& k = bridge.kept[c];
    const int16_t* stimulus = bridge.stimulus[c];
    if (gain == 0.0f) {
        std::fill(out, out + n, 0);
        return;
    }
    if (!k.samples) return play(out, stimulus, gain, n);
    if (!k.valid || k.stimulus != stimulus || k.points != n || !same_gain(k.gain, gain)) {
        play(k.samples, stimulus, gain, n);
        k.stimulus = stimulus;
        k.points = n;
        k.gain = gain;
        k.valid = true;
    }
    std::memcpy(out, k.samples, size_t(n) * sizeof(int32_t));
}

bool overlaps(const void* a, size_t a_bytes, const void* b, size_t b_bytes) {
    const auto x = reinterpret_cast<uintptr_t>(a), y = reinterpret_cast<uintptr_t>(b);
    return x < y + b_bytes && y < x + a_bytes;
}

}  // namespace

void dsp_memory_written(const uint16_t* words, int count) {
    if (count <= 0) return;
    for (dsp_kept_output& k : bridge.kept) {
        if (k.valid && overlaps(k.stimulus, size_t(k.points) * 2, words, size_t(count) * 2))
            k.valid = false;
    }
}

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
    take(g.sum[0], in_a, g.in_scale, n, counted, rec[0], rec[1]);
    take(g.sum[1], in_b, g.in_scale, n, counted, rec[2], rec[3]);
    // A block may put a sum, the record or the monitor over a stimulus.
    if (counted) {
        dsp_memory_written(g.sum[0], 2 * n);
        dsp_memory_written(g.sum[1], 2 * n);
    }
    for (int j = 0; j < 4; ++j)
        g.record[j] = uint16_t(rec[j]);
    dsp_memory_written(g.record, 4);

    if (g.monitor_fill < dsp_monitor_length && g.monitor_index < n) {
        const int i = g.monitor_index, m = g.monitor_fill;
        g.monitor[m] = uint16_t(low16(input_counts(in_a[i], g.in_scale)));
        g.monitor[dsp_monitor_length + m] = uint16_t(low16(input_counts(in_b[i], g.in_scale)));
        g.monitor_fill = uint16_t(m + 1);
        dsp_memory_written(g.monitor + m, 1);
        dsp_memory_written(g.monitor + dsp_monitor_length + m, 1);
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
    play_channel(out0, 0, g0, n);
    if (g.mode == 2) {
        play_channel(out1, 1, g1, n);
    } else {
        std::fill(out1, out1 + n, 0);
    }
    return 0;
}
