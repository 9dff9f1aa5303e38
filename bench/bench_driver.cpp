// The test driver on the simulated subject: one pass of the loop that completes no set, against
// the duration of one sweep (the headroom the loop leaves to poll once per sweep), and a whole
// 2000-sweep test in fast pacing against real time.
#include <benchmark/benchmark.h>

#include "acquisition/abr_run.h"
#include "acquisition/averaging.h"
#include "app/start_up.h"
#include "base/settings.h"
#include "dsp/bridge.h"
#include "platform/sim_card.h"
#include "platform/window.h"
#include "platform/window_headless.h"
#include "reset_all.h"
#include "stimulus/stimulus.h"
#include "stimulus/stimulus_output.h"
#include "ui/screen.h"

namespace {

constexpr int rate = 48000;
constexpr int points = 1024;

int answer_no(int, const char* const*) {
    return 0;
}

// The program's state for a test on the simulated subject with the card in the given pacing;
// false when the card or the screen cannot be had.
bool prepare(sim_pacing pacing, int sweeps, int sets) {
    const sim_config config{pacing, "subject", 3};
    if (program_start({.window = start_window::headless,
                       .width = 1280,
                       .height = 1024,
                       .title = "bench",
                       .cards = start_cards::simulated,
                       .sim = &config,
                       .screen = true}) != start_status::ready)
        return false;
    headless_reset();
    settings.rate = rate;
    settings.size = points;
    settings.sweeps = static_cast<int16_t>(sweeps);
    settings.sets = static_cast<int16_t>(sets);
    settings.EP_channel = 2;
    stim_apply_settings();
    test_working_copies();
    out_atten[0] = stim_params.atten[0] = 30.0f;
    if (stim_prepare_output() != 0) return false;
    test_set_question(answer_no);
    return settings.work.rate == rate;
}

void finish() {
    dsp_run(1);
    sim_override_config(sim_main_card(), nullptr);
    screen_reset();
    window_close();
    reset_all();
}

// A real-time set of 128 sweeps lasts 2.7 s: the passes in between complete no set. Polling
// makes the card finish a segment now and then; the passes that do are part of the figure.
void BM_PassWithoutCompletedSet(benchmark::State& state) {
    if (!prepare(sim_real_time, 128, 1000)) {
        state.SkipWithError("the simulated card or the screen could not be had");
        finish();
        return;
    }
    if (!test_start()) {
        state.SkipWithError("the test did not start");
        finish();
        return;
    }
    const int sets_before = test.sets_collected + test.discarded_sets;
    long passes = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(test_pass());
        ++passes;
    }
    const int sets = test.sets_collected + test.discarded_sets - sets_before;
    test_finish();
    finish();
    const double sweep_s = static_cast<double>(points) / rate;
    state.counters["sweep_ms"] = sweep_s * 1000.0;
    // Passes that fit into one sweep's duration: the headroom against polling once per sweep.
    state.counters["passes_per_sweep"] =
        benchmark::Counter(sweep_s * static_cast<double>(passes), benchmark::Counter::kIsRate);
    state.counters["sets_completed"] = sets;
}
BENCHMARK(BM_PassWithoutCompletedSet)->Unit(benchmark::kMicrosecond);

// 100 sets of 20 sweeps, pairs up to the maximum, nothing saved.
void BM_WholeTestFastPacing(benchmark::State& state) {
    long sweeps = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const bool ready = prepare(sim_fast, 20, 50);
        state.ResumeTiming();
        if (!ready) {
            state.SkipWithError("the simulated card or the screen could not be had");
            break;
        }
        run_one_test(0);
        sweeps += static_cast<long>(test.sets_collected + test.discarded_sets) * 20;
        state.PauseTiming();
        finish();
        state.ResumeTiming();
    }
    state.counters["sweeps"] = benchmark::Counter(static_cast<double>(sweeps));
    state.counters["x_real_time"] = benchmark::Counter(static_cast<double>(sweeps) * points / rate,
                                                       benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WholeTestFastPacing)->Unit(benchmark::kMillisecond);

}  // namespace
