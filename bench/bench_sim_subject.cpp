// The simulated subject's cost per segment as a fraction of the segment's real-time duration
// ("fraction" counter), for short and long sweeps, in both montages.
#include <benchmark/benchmark.h>

#include <vector>

#include "side_by_side.h"
#include "sim/sim_subject.h"
#include "sim/sim_subject_eeg.h"

namespace {

void subject_segment(benchmark::State& state) {
    const int frames = static_cast<int>(state.range(0));
    const int rate = 32000;
    subject_options o = sim_subject_default_options();
    o.montage = static_cast<int>(state.range(1));
    subject_state* s = sim_subject_create();
    sim_subject_start(s, o, rate, 1);
    std::vector<int32_t> out(2 * frames, 0), in(2 * frames, 0);
    for (int i = 0; i < 3; ++i)
        out[2 * i] = 2000 * 65537;  // a click opens every sweep
    int64_t frame = 0;
    for (auto _ : state) {
        sim_subject_process(s, {out.data(), 2, in.data(), 2, frames, frame, rate});
        frame += frames;
        benchmark::DoNotOptimize(in.data());
    }
    // Seconds of work per second of signal.
    state.counters["fraction"] = benchmark::Counter(
        static_cast<double>(frames) / rate,
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    sim_subject_destroy(s);
}

// A set as the bridge runs it: the world restarts with the set's seed (a later run of the same
// test, or with args 1 a first run, which settles), then its sweeps follow. Measured in the same
// loop against the same sweeps from a subject that keeps running ("x_sweeps": the set's time over
// its sweeps' generation alone).
void subject_set(benchmark::State& state) {
    const int frames = static_cast<int>(state.range(0));
    const bool continuing = state.range(1) == 0;
    const int sweeps = 20, rate = 32000;
    subject_options o = sim_subject_default_options();
    o.montage = MONTAGE_EEG_EEG;
    subject_state* restarting = sim_subject_create();
    subject_state* running = sim_subject_create();
    sim_subject_start(running, o, rate, 1);
    sim_subject_start(restarting, o, rate, 1);
    std::vector<int32_t> out(2 * frames, 0), in(2 * frames, 0);
    for (int i = 0; i < 3; ++i)
        out[2 * i] = 2000 * 65537;
    side_by_side timing;
    uint64_t seed = 1;
    int64_t running_frame = 0;
    for (auto _ : state) {
        timing.run(
            [&] {
                sim_subject_start(restarting, o, rate, ++seed, continuing);
                for (int k = 0; k < sweeps; ++k)
                    sim_subject_process(restarting, {out.data(), 2, in.data(), 2, frames,
                                                     static_cast<int64_t>(k) * frames, rate});
                benchmark::DoNotOptimize(in.data());
            },
            [&] {
                for (int k = 0; k < sweeps; ++k) {
                    sim_subject_process(running,
                                        {out.data(), 2, in.data(), 2, frames, running_frame, rate});
                    running_frame += frames;
                }
                benchmark::DoNotOptimize(in.data());
            });
    }
    state.counters["x_sweeps"] = timing.ratio();
    sim_subject_destroy(restarting);
    sim_subject_destroy(running);
}

// The per-frame noise's Gaussian draws, a block at a time (args 1: the processor's vector kernel,
// 0: the plain code), against the same number of draws one by one from the scalar generator in
// the same loop ("x_scalar": the block draws' time over the scalar ones').
void gauss_draws(benchmark::State& state) {
    const bool vector_kernel = state.range(0) == 1;
    gauss_stream g;
    gauss_seed(g, 1, 0);
    subject_rng r;
    rng_seed(r, 1, 0);
    constexpr int blocks = 16;
    side_by_side timing;
    double sum = 0.0;
    for (auto _ : state) {
        timing.run(
            [&] {
                for (int b = 0; b < blocks; ++b) {
                    gauss_refill(g, vector_kernel);
                    sum += g.block[b];
                }
                benchmark::DoNotOptimize(sum);
            },
            [&] {
                for (int i = 0; i < blocks * gauss_block; ++i)
                    sum += rng_gauss(r);
                benchmark::DoNotOptimize(sum);
            });
    }
    state.counters["x_scalar"] = timing.ratio();
}

}  // namespace

BENCHMARK(gauss_draws)->Arg(1)->Arg(0);
BENCHMARK(subject_set)->ArgsProduct({{256, 1024, 8192}, {0, 1}});
BENCHMARK(subject_segment)->ArgsProduct({{1024, 16384}, {MONTAGE_MIC_EEG, MONTAGE_EEG_EEG}});
