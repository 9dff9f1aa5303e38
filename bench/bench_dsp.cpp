// The bridge's per-segment work (both callbacks on a two-channel segment) against memcpy of the
// same input and output bytes, and whole runs of 1000 sweeps through the simulated card in fast
// pacing against the audio time they stand for.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "app/start_up.h"
#include "dsp/bridge_state.h"
#include "platform/sim_card.h"
#include "reset_all.h"
#include "side_by_side.h"
#include "tolk/tolk.h"

namespace {

constexpr int rate = 48000;

// The bridge on the simulated card, armed with a sine stimulus on both outputs.
struct sim_bridge {
    sim_config config;
    explicit sim_bridge(const char* world) : config{sim_fast, {}, 1} {
        std::strncpy(config.world, world, sizeof config.world - 1);
        program_start({.cards = start_cards::simulated, .sim = &config});
        dsp_set_rate(rate);
    }
    ~sim_bridge() {
        dsp_run(1);
        sim_override_config(sim_main_card(), nullptr);
        reset_all();
    }
    static void arm(int points, int sweeps) {
        std::vector<uint16_t> stimulus(static_cast<size_t>(points));
        for (int i = 0; i < points; ++i)
            stimulus[size_t(i)] = uint16_t(int16_t(std::lround(20000 * std::sin(i * 0.05))));
        dsp_write(0, points, stimulus.data());
        dsp_write(points, points, stimulus.data());
        dsp_param_block b{
            2, uint16_t(points), uint16_t(sweeps), {0, uint16_t(points)}, {16384, 32768}, 3, 0, 0,
            1};
        uint16_t words[dsp_param_words];
        dsp_params_to_words(b, words);
        dsp_write(dsp_param_address, dsp_param_words, words);
    }
};

// memcpy of what one segment moves: two input and two output channels of 32-bit samples.
void BM_MemcpySegmentBytes(benchmark::State& state) {
    const size_t bytes = size_t(state.range(0)) * 2 * 4;
    std::vector<char> in_from(bytes, 1), in_to(bytes), out_from(bytes, 2), out_to(bytes);
    for (auto _ : state) {
        std::memcpy(in_to.data(), in_from.data(), bytes);
        std::memcpy(out_to.data(), out_from.data(), bytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(2 * bytes));
}
BENCHMARK(BM_MemcpySegmentBytes)->Arg(1024)->Arg(8192)->ArgName("points");

// Both callbacks on the ring of a run that was set up but is not polled, timed in the same loop
// as memcpy of the bytes they move (two input and two output channels of 32-bit samples) between
// buffers at distinct offsets within their pages; "x_memcpy" is the callbacks' time over the
// copies'.
void BM_BridgeSegmentCallbacks(benchmark::State& state) {
    const int points = int(state.range(0));
    sim_bridge sim("loopback");
    sim_bridge::arm(points, 65535);
    if (dsp_run(0) != 0 || !bridge.running) {
        state.SkipWithError("the run did not start");
        return;
    }
    for (int k = 0; k < 4; ++k) {
        auto* in = static_cast<int32_t*>(bridge.in_ptr[k]);
        for (int i = 0; i < points; ++i)
            in[i] = (i * 7919 + k) * 256;
    }
    const size_t bytes = size_t(points) * 4;
    page_buffer in_from(2 * bytes, 0), in_to(2 * bytes, 1088), out_from(2 * bytes, 2240),
        out_to(2 * bytes, 3392);
    std::memset(in_from.at, 1, 2 * bytes);
    std::memset(out_from.at, 2, 2 * bytes);
    // Enough work per batch that the clock's own cost does not count.
    const int batch = std::max(1, int(262144 / (4 * bytes)));
    side_by_side timing;
    int segment = 2;
    for (auto _ : state) {
        timing.run(
            [&] {
                for (int b = 0; b < batch; ++b) {
                    dsp_in_segment(segment);
                    dsp_out_segment(segment + 2);
                    if (bridge.summed > 60000) bridge.summed = 0;  // keep summing
                    ++segment;
                    benchmark::ClobberMemory();
                }
            },
            [&] {
                for (int b = 0; b < batch; ++b) {
                    std::memcpy(in_to.at, in_from.at, 2 * bytes);
                    std::memcpy(out_to.at, out_from.at, 2 * bytes);
                    benchmark::ClobberMemory();
                }
            });
    }
    state.counters["x_memcpy"] = timing.ratio();
    state.SetBytesProcessed(int64_t(state.iterations()) * batch * int64_t(4 * bytes));
}
BENCHMARK(BM_BridgeSegmentCallbacks)->Arg(1024)->Arg(8192)->ArgName("points");

// A whole run of 1000 sweeps as the test driver makes it; x_real_time is audio time over wall
// time.
void BM_BridgeRunOnFastCard(benchmark::State& state) {
    const int points = int(state.range(0));
    const char* world = state.range(1) ? "subject" : "loopback";
    sim_bridge sim(world);
    double audio_seconds = 0;
    for (auto _ : state) {
        sim_bridge::arm(points, 1000);
        dsp_run(0);
        uint16_t left = 1;
        while (left) {
            dsp_poll();
            dsp_remaining(&left);
        }
        dsp_run(1);
        if (dsp_last_error().code != 0) {
            state.SkipWithError(dsp_last_error().line1);
            return;
        }
        audio_seconds += 1000.0 * points / rate;
    }
    state.counters["x_real_time"] = benchmark::Counter(audio_seconds, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BridgeRunOnFastCard)
    ->ArgsProduct({{1024, 8192}, {0, 1}})
    ->ArgNames({"points", "subject"})
    ->Unit(benchmark::kMillisecond);

}  // namespace
