// The soak: a live test of 256-point sweeps at 48 kHz for a long time through a JACK server of
// its own (dummy driver, outputs connected to inputs inside the server), the whole chain of
// bridge, driver, averaging and quality. Figures: sets collected and discarded for an overrun,
// resident memory at start and end, and the loopback's round trip before and after (its drift).
// The length comes from EVOKA_SOAK_SECONDS (default 10; the figures in docs/bridge.md are from
// longer runs). The server runs with real-time scheduling, as JACK does by default, unless
// EVOKA_SOAK_REALTIME is 0. Not a test: nothing here is asserted.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "acquisition/abr_run.h"
#include "app/start_up.h"
#include "base/settings.h"
#include "dsp/bridge.h"
#include "dsp/round_trip.h"
#include "jack_server.h"
#include "platform/asio_jack.h"
#include "platform/window.h"
#include "reset_all.h"
#include "stimulus/stimulus.h"
#include "stimulus/stimulus_output.h"
#include "ui/screen.h"

namespace {

constexpr int rate = 48000;
constexpr int points = 256;

int answer_no(int, const char* const*) {
    return 0;
}

long rss_kb() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * 4;  // 4 KiB pages
}

bool prepare() {
    asio_jack_set_loopback(true);
    if (program_start({.window = start_window::headless,
                       .width = 1280,
                       .height = 1024,
                       .title = "soak",
                       .screen = true}) != start_status::ready)
        return false;
    if (dsp_select("system:playback_1 ASIO") != 0 || dsp_set_rate(rate) != rate) return false;
    settings.rate = rate;
    settings.size = points;
    settings.sweeps = 64;
    settings.sets = 32767;
    settings.EP_channel = 1;
    settings.limit = 1e9f;  // the loopback's click is no artifact
    stim_apply_settings();
    test_working_copies();
    out_atten[0] = stim_params.atten[0] = 30.0f;
    if (stim_prepare_output() != 0) return false;
    test_set_question(answer_no);
    return settings.work.rate == rate;
}

void BM_JackSoak(benchmark::State& state) {
    const char* env = std::getenv("EVOKA_SOAK_SECONDS");
    const double seconds = env ? std::atof(env) : 10.0;
    const char* realtime = std::getenv("EVOKA_SOAK_REALTIME");
    const bool use_realtime = !(realtime && std::atoi(realtime) == 0);
    jack_server server(rate, 256, {}, "evoka_t", use_realtime);
    if (!server.ready() || !prepare()) {
        state.SkipWithError("no JACK server, or the bridge could not be set up on it");
        reset_all();
        return;
    }
    for (auto _ : state) {
        const dsp_round_trip_result before = dsp_round_trip_measure();
        const long rss_start = rss_kb();
        if (!test_start()) {
            state.SkipWithError("the test did not start");
            break;
        }
        const auto end = std::chrono::steady_clock::now() +
                         std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
        long passes = 0;
        while (std::chrono::steady_clock::now() < end && !test.bridge_failed) {
            if (test_pass()) break;
            ++passes;
        }
        const int collected = test.sets_collected;
        const int discarded = test.discarded_sets;
        const int failed = test.bridge_failed;
        dsp_run(1);
        const long rss_end = rss_kb();
        const dsp_round_trip_result after = dsp_round_trip_measure();
        state.counters["seconds"] = seconds;
        state.counters["realtime"] = use_realtime;
        state.counters["sets"] = collected;
        state.counters["sweeps"] = double(collected) * settings.work.sweeps;
        state.counters["discarded_sets"] = discarded;
        state.counters["device_failed"] = failed;
        state.counters["rss_start_kb"] = double(rss_start);
        state.counters["rss_end_kb"] = double(rss_end);
        state.counters["offset_start"] =
            before.status == DSP_ROUND_TRIP_MEASURED ? before.offset : -9999;
        state.counters["offset_end"] =
            after.status == DSP_ROUND_TRIP_MEASURED ? after.offset : -9999;
        state.counters["passes"] = double(passes);
        state.counters["status_start"] = before.status;  // 1 measured, 2 no click, 3 failed
        state.counters["status_end"] = after.status;
    }
    screen_reset();
    window_close();
    reset_all();
}
BENCHMARK(BM_JackSoak)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
