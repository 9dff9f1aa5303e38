// The simulated card in fast mode through the whole library (backend, wave layer, loopback
// world, converters): segments per second, and audio seconds streamed per second of wall time.
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/sim_card.h"
#include "platform/wave_device.h"
#include "tolk/io_backend.h"
#include "tolk/tolk.h"

namespace {

int ignore_segment(int) {
    return 0;
}

// args: points per segment, caller format code (4: 32-bit integers as the bridge, 6: floats)
void BM_FastCardThroughLibrary(benchmark::State& state) {
    const int points = int(state.range(0));
    const int code = int(state.range(1));
    const int rate = 48000;
    io_reset();
    const sim_config fast{sim_fast, "loopback", 1};
    sim_override_config(sim_main_card(), &fast);
    const wave_card card = sim_card_entry(sim_main_card());
    wave_install_cards(&card, 1);
    const int device = io_find_name("Simulated Subject");

    std::vector<std::vector<double>> storage(8, std::vector<double>(size_t(points)));  // 8 bytes
    std::vector<void*> in, out;
    for (int k = 0; k < 4; ++k)
        in.push_back(storage[size_t(k)].data());
    for (int k = 4; k < 8; ++k)
        out.push_back(storage[size_t(k)].data());
    const int sizes[2] = {points, points};
    const io_fmt fmt{code, 0};
    io_set_fmt(device, &fmt);
    if (io_open(device, rate, 2, 2, 0, 0) != 0) {
        state.SkipWithError("the simulated card did not open");
        return;
    }
    io_set_xfer(device, ignore_segment, ignore_segment);
    io_prepare(device, in.data(), out.data(), sizes, 2, 0);
    io_start(device);
    const int first = io_cur_seg(device);
    for (auto _ : state)
        benchmark::DoNotOptimize(io_cur_seg(device));
    const int segments = io_cur_seg(device) - first;
    io_close(device);
    io_reset();
    wave_reset();
    sim_override_config(sim_main_card(), nullptr);

    state.counters["segments"] = benchmark::Counter(segments, benchmark::Counter::kIsRate);
    state.counters["x_real_time"] =
        benchmark::Counter(double(segments) * points / rate, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FastCardThroughLibrary)
    ->ArgsProduct({{256, 2048, 16384}, {4, 6}})
    ->ArgNames({"points", "code"});

}  // namespace
