// The averaging's whole per-set sequence (filter off, rejection by peaks, weighting by the window
// variance) against memcpy of the set sums, for short and long sweeps.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "acquisition/averaging.h"
#include "base/settings.h"
#include "datafiles/abr_file.h"
#include "side_by_side.h"

namespace {

// Two sets of noise-like sums to alternate, so that every second call completes a pair.
struct bench_sets {
    std::vector<float> sets[2];
    explicit bench_sets(int n) {
        std::mt19937 engine(7);
        std::uniform_real_distribution<float> noise(-2000, 2000);
        for (auto& s : sets) {
            s.resize(static_cast<std::size_t>(2 * n));
            for (float& x : s)
                x = noise(engine);
        }
    }
};

void start(int n) {
    settings_reset();
    abr_reset();
    averaging_reset();
    settings.work.size = n;
    settings.work.sweeps = 32;
    settings.work.rate = 48000;
    settings.work.Wt_Av = WT_VAR;
    settings.Reject_Mode = REJECT_RAW;
    settings.Filter = 0;
    settings.Time1 = 0;
    settings.Time2 = static_cast<float>(n * 1000.0 / settings.work.rate);
    averaging_begin();
    averaging_set_window();
}

// One call per iteration: half of them keep a first set, half complete a pair. Timed in batches
// beside memcpy of the set sums between buffers at distinct offsets within their pages
// ("x_memcpy": the averaging's time over the copy's).
void bm_average_set(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    bench_sets data(n);
    start(n);
    const std::size_t bytes = sizeof(float) * 2 * static_cast<std::size_t>(n);
    page_buffer from(bytes, 0), to(bytes, 1088);
    std::memcpy(from.at, data.sets[0].data(), bytes);
    const int16_t per_sweep[monitor_sweeps] = {};
    const int batch = 16;
    side_by_side timing;
    int k = 0;
    for (auto _ : state) {
        timing.run(
            [&] {
                for (int b = 0; b < batch; ++b) {
                    avg.set = data.sets[k].data();  // the set as handed over, not copied
                    k ^= 1;
                    avg.peaks[0] = 100;
                    avg.peaks[3] = -20;
                    take_single_point(per_sweep, per_sweep);
                    benchmark::DoNotOptimize(average_set(0));
                    benchmark::ClobberMemory();
                }
            },
            [&] {
                for (int b = 0; b < batch; ++b) {
                    std::memcpy(to.at, from.at, bytes);
                    benchmark::ClobberMemory();
                }
            });
    }
    state.counters["x_memcpy"] = timing.ratio();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * batch * bytes));
    averaging_reset();
}

BENCHMARK(bm_average_set)->Arg(1024)->Arg(16384);

}  // namespace
