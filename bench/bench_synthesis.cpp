// Loading both buffer sets of an 8192-point sweep with a masker into the bridge against memcpy of
// the words it writes, and making the chirp against one forward FFT of the same length.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/start_up.h"
#include "base/settings.h"
#include "base/text_field.h"
#include "dsp/bridge.h"
#include "numeric/fft.h"
#include "platform/sim_card.h"
#include "reset_all.h"
#include "side_by_side.h"
#include "stimulus/stimulus.h"
#include "stimulus/stimulus_output.h"
#include "tolk/tolk.h"

namespace {

constexpr int points = 8192;

// Stands in for the operator: counts the boxes, answers Yes, gives up at the retype prompt.
struct quiet_operator {
    static inline int boxes = 0;
    static int box(int mode, int, const char* const*) {
        ++boxes;
        return mode > 0 ? 1 : 'x';
    }
    static void retype(const char*, char* name, int) { name[0] = '\0'; }
};

// The stimulus module on the simulated card in fast pacing (loopback world), with a click signal
// and a continuous masker at 32 kHz; failed names what could not be set up (nullptr when all is
// well).
struct stimulus_bench {
    sim_config config{sim_fast, {}, 1};
    const char* failed = nullptr;

    stimulus_bench() {
        copy_text(config.world, "loopback");
        if (program_start({.cards = start_cards::simulated, .sim = &config}) != start_status::ready)
            failed = "the simulated card could not be selected";
        quiet_operator::boxes = 0;
        stim_set_dialogs({quiet_operator::box, quiet_operator::retype});
        settings.work.rate = 32000;
        settings.work.size = points;
        stim_params.type[0] = STIM_CLICK;
        stim_params.duration[0] = 0.1f;
        stim_params.atten[0] = 0;
        stim_params.type[1] = STIM_CONTINUOUS;
        stim_params.freq[1] = 1000;
        stim_params.atten[1] = 20;
    }
    ~stimulus_bench() {
        dsp_run(1);
        // A rate change leaves the device open; close it before the wave layer is reset.
        if (dsp_device() >= 0) io_close(dsp_device());
        sim_override_config(sim_main_card(), nullptr);
        reset_all();
    }
};

// What stim_prepare_output writes with a masker: four stimuli of N words and two parameter
// blocks.
constexpr size_t prepare_bytes = (4 * size_t{points} + 2 * dsp_param_words) * sizeof(uint16_t);

// Both buffer sets, with the bridge stopped and started around each as in a real test, timed in
// the same loop as memcpy of the bytes it writes between buffers at distinct offsets within
// their pages ("x_memcpy": its time over the copy's). The first call, outside the timing,
// applies the rate and shows that the set-up holds.
void BM_PrepareOutputWithMasker(benchmark::State& state) {
    stimulus_bench bench;
    if (bench.failed) {
        state.SkipWithError(bench.failed);
        return;
    }
    if (stim_prepare_output() != STIM_OK || quiet_operator::boxes != 0 || !dsp_streaming() ||
        dsp_params.points != points) {
        state.SkipWithError("the output was not prepared");
        return;
    }
    page_buffer from(prepare_bytes, 0), to(prepare_bytes, 1088);
    std::memset(from.at, 1, prepare_bytes);
    side_by_side timing;
    bool prepared = true;
    for (auto _ : state) {
        timing.run(
            [&] {
                prepared = stim_prepare_output() == STIM_OK;
                benchmark::ClobberMemory();
            },
            [&] {
                for (int b = 0; b < 16; ++b) {
                    std::memcpy(to.at, from.at, prepare_bytes);
                    benchmark::ClobberMemory();
                }
            });
        if (!prepared) {
            state.SkipWithError("the output was not prepared");
            break;
        }
    }
    state.counters["x_memcpy"] = timing.ratio() * 16;  // against one copy
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(prepare_bytes));
}
BENCHMARK(BM_PrepareOutputWithMasker);

// One forward FFT of N points; it works in place, so each call starts from a copy of its input,
// which is counted in.
void BM_FftOfChirpLength(benchmark::State& state) {
    std::vector<float> input(points), work(points);
    for (int t = 0; t < points; ++t)
        input[size_t(t)] = float(std::sin(t * 0.37) + 0.25 * std::cos(t * 0.011));
    if (fast(work.data(), points) != FFT_OK) {
        state.SkipWithError("the FFT refused the length");
        return;
    }
    for (auto _ : state) {
        std::memcpy(work.data(), input.data(), sizeof(float) * input.size());
        fast(work.data(), points);
        benchmark::DoNotOptimize(work.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FftOfChirpLength);

int master_peak() {
    int peak = 0;
    for (int t = 0; t < points; ++t)
        peak = std::max(peak, std::abs(int{stim_master[t]}));
    return peak;
}

// The chirp as signal: its spectrum, the inverse FFT, the scaling to full scale and the master.
void BM_MakeChirp(benchmark::State& state) {
    stimulus_bench bench;
    if (bench.failed) {
        state.SkipWithError(bench.failed);
        return;
    }
    stim_params.type[0] = STIM_CHIRP;
    if (stim_make(0) != STIM_OK || quiet_operator::boxes != 0 || master_peak() != stim_full_scale) {
        state.SkipWithError("the chirp was not made");
        return;
    }
    for (auto _ : state) {
        if (stim_make(0) != STIM_OK) {
            state.SkipWithError("the chirp was not made");
            break;
        }
        benchmark::DoNotOptimize(stim_buffer);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MakeChirp);

}  // namespace
