// The validation run's tests on the whole chain (driver, bridge, audio library, simulated card in
// fast pacing, simulated subject, headless screen): tests per second, and the real-time length
// of the sets they recorded per second of wall time (x real time). The no-response subject runs
// every test to its maximum; the normal subject at 60 dB nHL ends once every rule has fired.
#include <benchmark/benchmark.h>

#include "app/validation_run.h"
#include "reset_all.h"

namespace {

// args: 0 the no-response subject, 1 the normal subject at 60 dB nHL
void BM_ValidationTest(benchmark::State& state) {
    reset_all();
    const bool normal = state.range(0) == 1;
    if (validation_open(nullptr, nullptr) != 0 ||
        validation_prepare(normal ? "normal" : "no_response", 60) != 0) {
        state.SkipWithError("the validation chain could not be opened");
        validation_close();
        reset_all();
        return;
    }
    double seconds = 0;
    int index = 0;
    for (auto _ : state) {
        validation_outcome outcome{};
        if (validation_test(validation_seed(1, index++), outcome) != 0) {
            state.SkipWithError("a test did not run");
            break;
        }
        seconds += outcome.seconds;
    }
    validation_close();
    reset_all();
    state.counters["tests"] = benchmark::Counter(index, benchmark::Counter::kIsRate);
    state.counters["x_real_time"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ValidationTest)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace
