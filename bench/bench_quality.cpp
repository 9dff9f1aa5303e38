// The quality measures of one pair with every measure in use (Fsp, SNR, Repr, Fmp, Scor) on
// both channels, against the least it must do: one pass over the window summing the squares of
// the four sub-average sums.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "acquisition/quality.h"
#include "base/settings.h"
#include "datafiles/abr_file.h"

namespace {

// Times measure_pair_of on synthetic Gaussian data and, as a separate benchmark, a plain sum of
// squares over the same four sum buffers. make_pair fills the vectors and then points the input at
// their storage, so a pair_data must outlive each use of its input. Moving one keeps the pointers
// good, since a moved vector hands over its heap block; a copy's input would still point into the
// source's vectors.
struct pair_data {
    std::vector<float> sums[4], sets[4];
    pair_input in{};
};

pair_data make_pair(int size) {
    pair_data d;
    std::mt19937 rng(1);
    std::normal_distribution<float> gauss(0, 100);
    for (auto* group : {d.sums, d.sets})
        for (int k = 0; k < 4; ++k) {
            group[k].resize(size);
            for (float& v : group[k])
                v = gauss(rng);
        }
    // Channel 0 takes buffers 0 and 1, channel 1 takes 2 and 3. The addresses are taken after the
    // resizes, which allocate the storage.
    for (int ch = 0; ch < 2; ++ch)
        d.in.ch[ch] = {d.sums[2 * ch].data(),
                       d.sums[2 * ch + 1].data(),
                       400,
                       1,
                       d.sets[2 * ch].data(),
                       d.sets[2 * ch + 1].data(),
                       12,
                       -7,
                       9000,
                       8000};
    d.in.recorded[0] = d.in.recorded[1] = 1;
    d.in.window_first = 0;
    d.in.window_end = size;
    d.in.size = size;
    d.in.sweeps = 20;
    return d;
}

void bm_window_pass_reference(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    pair_data d = make_pair(size);
    for (auto _ : state) {
        double total = 0;
        for (int k = 0; k < 4; ++k)
            for (int i = 0; i < size; ++i)
                total += static_cast<double>(d.sums[k][i]) * d.sums[k][i];
        benchmark::DoNotOptimize(total);
    }
    // Counts window points, not values read: at size 1024 a pass reads 4096 floats but reports
    // 1024 items, the same unit as the other benchmark.
    state.SetItemsProcessed(state.iterations() * size);
}

void bm_measure_pair_all_measures(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    settings_reset();
    abr_reset();
    settings.work.size = size;
    // Kept equal to the input's sweeps and to the 20 passed to measure_pair_of.
    settings.work.sweeps = 20;
    settings.work.AQM = QM_REPR;
    settings.work.PQM = QM_SCOR;
    settings.Correlate_With = 1;
    settings.Nmp = 31;
    quality_begin(0);
    pair_data d = make_pair(size);
    for (auto _ : state) {
        measure_pair_of(d.in, 20, 0);
        benchmark::DoNotOptimize(quality.ch[0].measures[QM_SCOR]);
    }
    state.SetItemsProcessed(state.iterations() * size);
}

BENCHMARK(bm_window_pass_reference)->Arg(1024)->Arg(16384);
BENCHMARK(bm_measure_pair_all_measures)->Arg(1024)->Arg(16384);

}  // namespace
