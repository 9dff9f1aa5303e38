// Sweep-file replay against reading the same file: the reference reads the set records whole
// with no decoding; the replay reads and decodes them into the current set, and then also runs
// the averaging on each. Recording against writing the same bytes.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "acquisition/abr_run.h"
#include "acquisition/averaging.h"
#include "acquisition/sweep_file.h"
#include "base/settings.h"
#include "base/text_field.h"
#include "datafiles/abr_file.h"
#include "platform/file_io.h"

namespace {

constexpr int points = 1024;
constexpr int sweeps = 20;
constexpr int sets = 200;
const char* bench_file = "/tmp/evoka-bench-sweep.swp";
const char* written_file = "/tmp/evoka-bench-sweep-written.swp";  // the writers' own

int yes(int, const char* const*) {
    return 1;
}
void quiet(const char* const*, int) {}

void begin_test() {
    settings.work.size = points;
    settings.work.sweeps = sweeps;
    settings.work.rate = 48000;
    settings.work.Wt_Av = WT_VAR;
    settings.EP_channel = 3;
    settings.Reject_Mode = REJECT_MEAN;
    abr_set_reporter(quiet);
    test_set_question(yes);
    averaging_begin();
    averaging_set_window();
    copy_text(settings.Record_File, bench_file);
}

// A recording of `sets` sets of noise-like sums, made once.
int64_t file_bytes() {
    static int64_t bytes = [] {
        begin_test();
        sweep_open(RUN_RECORD);
        unsigned state = 12345;
        for (int s = 0; s < sets; ++s) {
            for (int i = 0; i < 2 * points; ++i) {
                state = state * 1103515245u + 12345u;
                avg.set[i] = static_cast<float>(static_cast<int>(state >> 16) % 2001 - 1000);
            }
            for (int c = 0; c < 2; ++c)
                for (int k = 0; k < sweeps; ++k)
                    avg.per_sweep[c][k] = static_cast<int16_t>((k * 37 + s) % 200 - 100);
            sweep_write_set();
        }
        sweep_close();
        file_refusal refusal;
        const int handle = file_open_regular(bench_file, 0, refusal);
        const int64_t n = file_size(handle);
        file_close(handle);
        return n;
    }();
    return bytes;
}

void bm_read_file_reference(benchmark::State& state) {
    const int64_t bytes = file_bytes();
    const int record = 2 * 4 * points + 16 + 2 * 2 * sweeps;
    std::vector<unsigned char> buffer(static_cast<std::size_t>(record));
    for (auto _ : state) {
        file_refusal refusal;
        const int handle = file_open_regular(bench_file, 0, refusal);
        file_seek(handle, 30 + 4 * points);
        while (file_read(handle, buffer.data(), buffer.size()) == buffer.size())
            benchmark::DoNotOptimize(buffer.data());
        file_close(handle);
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}

void bm_sweep_replay(benchmark::State& state) {
    const int64_t bytes = file_bytes();
    for (auto _ : state) {
        begin_test();
        sweep_open(RUN_PLAYBACK);
        while (sweep_read_set(0) == SWEEP_SET)
            benchmark::DoNotOptimize(avg.set);
        sweep_close();
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}

void bm_sweep_replay_averaged(benchmark::State& state) {
    const int64_t bytes = file_bytes();
    for (auto _ : state) {
        begin_test();
        sweep_open(RUN_PLAYBACK);
        while (sweep_read_set(0) == SWEEP_SET) {
            take_single_point(avg.per_sweep[0], avg.per_sweep[1]);
            average_set(0);
        }
        sweep_close();
        benchmark::DoNotOptimize(avg.W_A);
    }
    state.SetBytesProcessed(state.iterations() * bytes);
    // Seconds of recording replayed per second: the replay against real time.
    state.counters["x_real_time"] =
        benchmark::Counter(static_cast<double>(sets) * points * sweeps / 48000.0,
                           benchmark::Counter::kIsIterationInvariantRate);
}

void bm_write_file_reference(benchmark::State& state) {
    const int64_t bytes = file_bytes();
    std::vector<unsigned char> buffer(static_cast<std::size_t>(bytes), 7);
    for (auto _ : state) {
        const int handle = file_create(written_file);
        file_write(handle, buffer.data(), buffer.size());
        file_close(handle);
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}

void bm_sweep_record(benchmark::State& state) {
    const int64_t bytes = file_bytes();
    for (auto _ : state) {
        begin_test();
        copy_text(settings.Record_File, written_file);
        // The close's fsync is left out of both sides: it measures the disk, not the code.
        sweep_open(RUN_RECORD);
        for (int s = 0; s < sets; ++s)
            sweep_write_set();
        file_close(sweep.handle);
        sweep.handle = -1;
        sweep_close();
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}

}  // namespace

BENCHMARK(bm_read_file_reference);
BENCHMARK(bm_sweep_replay);
BENCHMARK(bm_sweep_replay_averaged);
BENCHMARK(bm_write_file_reference);
BENCHMARK(bm_sweep_record);
