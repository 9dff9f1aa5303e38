// The validation run's tests on the whole chain (driver, bridge, audio library, simulated card in
// fast pacing, simulated subject, headless screen): tests per second, and the real-time length
// of the sets they recorded per second of wall time (x real time). The no-response subject runs
// every test to its maximum; the normal subject at 60 dB nHL ends once every rule has fired.
// The sizes' benchmark runs the no-response subject wired as the shipped settings wire it (EEG
// on input B only) at 256, 1024 and 8192 points per sweep: the cost per second of audio of each.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/validation_run.h"
#include "reset_all.h"

namespace {

// The tests of one subject for as long as the benchmark runs.
void run_tests(benchmark::State& state, const char* ini_file, const char* preset) {
    reset_all();
    if (validation_open(ini_file, nullptr) != 0 || validation_prepare(preset, 60) != 0) {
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

// args: 0 the no-response subject, 1 the normal subject at 60 dB nHL
void BM_ValidationTest(benchmark::State& state) {
    run_tests(state, nullptr, state.range(0) == 1 ? "normal" : "no_response");
}
BENCHMARK(BM_ValidationTest)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// args: points per sweep
void BM_ValidationSize(benchmark::State& state) {
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("bench_validate_" + std::to_string(state.range(0)) + ".ini"))
                                 .string();
    {
        std::ofstream ini(path);
        ini << "[SYSTEM]\nDSP_code = Simulated\nMP_channel = A\nEP_channel = B\n"
            << "[ABR]\nMAX_level = 82.1\nsize = " << state.range(0) << "\n";
    }
    run_tests(state, path.c_str(), "no_response");
    std::remove(path.c_str());
}
BENCHMARK(BM_ValidationSize)
    ->Arg(256)
    ->Arg(1024)
    ->Arg(8192)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0);

}  // namespace
