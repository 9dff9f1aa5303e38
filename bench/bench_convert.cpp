// The float and double output converters against memcpy of the caller's bytes, measured side by
// side in the same loop: each iteration times a batch of conversions and a batch of copies of
// the same source into a buffer of its own. Buffers are 4 KiB aligned and start at distinct
// offsets within the page, so that neither loop is slowed by 4 KiB aliasing of its source and
// destination. The counter "x_memcpy" is the converter's time over the copy's.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <type_traits>

#include "side_by_side.h"
#include "tolk/convert.h"

namespace {

constexpr int channels = 2;

template <class Dev, class User>
void bm_float_output(benchmark::State& state, bool caller_interleaved) {
    const int frames = static_cast<int>(state.range(0));
    const std::size_t samples = static_cast<std::size_t>(frames) * channels;
    const std::size_t user_bytes = samples * sizeof(User);
    page_buffer user(user_bytes, 0), device(samples * sizeof(Dev), 1088), copy(user_bytes, 2240);
    auto* from = reinterpret_cast<User*>(user.at);
    std::mt19937 random(7);
    std::uniform_real_distribution<User> value(-1, 1);
    for (std::size_t i = 0; i < samples; ++i)
        from[i] = value(random);
    void* user_ptr[2 * channels];
    void* dev_ptr[2] = {device.at, device.at};
    for (int c = 0; c < channels; ++c) {
        user_ptr[c] = user_ptr[channels + c] =
            caller_interleaved ? static_cast<void*>(from) : static_cast<void*>(from + c * frames);
    }
    const int sizes[2] = {frames, frames};
    io_device d{};
    d.out_count = d.out_count_req = channels;
    d.bytes_per_sample = sizeof(Dev);
    d.interleaved = 1;
    d.sizes = sizes;
    d.out_buf = dev_ptr;
    d.user_out = user_ptr;
    io_format f{};
    f.type = std::is_same_v<User, float> ? 3 : 4;
    f.interleaved = caller_interleaved;
    f.out_scale = 1.0;
    const int index = io_conv_index(channels, channels, 1, caller_interleaved, sizeof(Dev), f.type);
    const io_out_conv conv = io_out_table[static_cast<std::size_t>(index)];
    // Enough work per batch that the clock's own cost does not count.
    const int batch = std::max(1, static_cast<int>(262144 / user_bytes));
    side_by_side timing;
    for (auto _ : state) {
        timing.run(
            [&] {
                for (int b = 0; b < batch; ++b) {
                    conv(d, f, 0, 0);
                    benchmark::ClobberMemory();
                }
            },
            [&] {
                for (int b = 0; b < batch; ++b) {
                    std::memcpy(copy.at, user.at, user_bytes);
                    benchmark::ClobberMemory();
                }
            });
    }
    state.counters["x_memcpy"] = timing.ratio();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * batch *
                            static_cast<int64_t>(user_bytes));
}

// One buffer per channel merged into interleaved device words (the bridge's layout), and both
// sides interleaved; 256 frames stay in L1, 8192 in L2, 1 Mi frames go to memory.
#define EVOKA_FLOAT_OUTPUT(name, Dev, User, inter) \
    void name(benchmark::State& state) {           \
        bm_float_output<Dev, User>(state, inter);  \
    }                                              \
    BENCHMARK(name)->Arg(256)->Arg(8192)->Arg(1 << 20)

EVOKA_FLOAT_OUTPUT(bm_float_to_int16_merge, int16_t, float, false);
EVOKA_FLOAT_OUTPUT(bm_float_to_int32_merge, int32_t, float, false);
EVOKA_FLOAT_OUTPUT(bm_double_to_int16_merge, int16_t, double, false);
EVOKA_FLOAT_OUTPUT(bm_double_to_int32_merge, int32_t, double, false);
EVOKA_FLOAT_OUTPUT(bm_float_to_int32_interleaved, int32_t, float, true);
EVOKA_FLOAT_OUTPUT(bm_double_to_int16_interleaved, int16_t, double, true);

}  // namespace
