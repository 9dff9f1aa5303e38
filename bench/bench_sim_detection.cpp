// The long form of the simulated subject's fitness for validating detection: the single-point F
// statistic over 1000 noise-only runs of 250 sweeps (shipped window, 1024 points), its effective
// numerator degrees of freedom and false-positive fraction against the F distribution, and the
// residual noise after 2000 sweeps for the default subject and across the population preset.
// Each benchmark runs once; its figures are counters.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "../tests/sim/sim_subject_detection.h"

namespace {

constexpr int rate = 32000, points = 1024;

void noise_only_runs(benchmark::State& state) {
    const int runs = static_cast<int>(state.range(0));
    subject_options o = sim_subject_default_options();
    sim_subject_set(o, "preset", state.range(1) ? "population" : "no_response");
    o.responds = false;
    const std::vector<double> stimulus = click(points, 3, click_height_for(70.0, rate, points));
    detection_summary d;
    int rejected = 0;
    for (auto _ : state) {
        std::vector<detection_run> all;
        for (int r = 0; r < runs; ++r) {
            o.subject_seed = r + 1;  // the population preset: a new subject per run
            subject_rig rig(o, 9000 + r, rate, points);
            rig.set_output(0, stimulus);
            all.push_back(detect(rig, 1, 250));
            rejected += all.back().rejected;
        }
        d = summarise(all, 250);
    }
    state.counters["df"] = d.df;
    state.counters["mean"] = d.mean;
    state.counters["above_3.1"] = d.above;
    state.counters["F_expects"] = d.expected;
    state.counters["bound"] = d.bound;
    state.counters["rejected_per_run"] = static_cast<double>(rejected) / runs;
}

// Residual noise sqrt(varSP / N) after 2000 sweeps, nV: the default subject over a few runs, and
// the population preset's subjects (median and the 5th and 95th percentiles).
void residual_after_2000(benchmark::State& state) {
    const bool population = state.range(1) != 0;
    const int subjects = static_cast<int>(state.range(0));
    subject_options o = sim_subject_default_options();
    if (population) sim_subject_set(o, "preset", "population");
    const std::vector<double> stimulus = click(points, 3, click_height_for(70.0, rate, points));
    std::vector<double> nv;
    for (auto _ : state) {
        nv.clear();
        for (int k = 0; k < subjects; ++k) {
            o.subject_seed = k + 1;
            subject_rig rig(o, 7000 + k, rate, points);
            rig.set_output(0, stimulus);
            nv.push_back(1000.0 * detect(rig, 1, 2000).residual);
        }
    }
    std::sort(nv.begin(), nv.end());
    auto at = [&](double q) { return nv[static_cast<size_t>(q * (nv.size() - 1))]; };
    state.counters["median_nV"] = at(0.5);
    state.counters["p5_nV"] = at(0.05);
    state.counters["p95_nV"] = at(0.95);
}

}  // namespace

BENCHMARK(noise_only_runs)
    ->Args({1000, 0})
    ->Args({1000, 1})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK(residual_after_2000)
    ->Args({10, 0})
    ->Args({200, 1})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
