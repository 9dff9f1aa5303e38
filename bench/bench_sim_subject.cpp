// The simulated subject's cost per segment as a fraction of the segment's real-time duration
// ("fraction" counter), for short and long sweeps, in both montages.
#include <benchmark/benchmark.h>

#include <vector>

#include "sim/sim_subject.h"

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

}  // namespace

BENCHMARK(subject_segment)->ArgsProduct({{1024, 16384}, {MONTAGE_MIC_EEG, MONTAGE_EEG_EEG}});
