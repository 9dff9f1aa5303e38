// Drawing cost on the surface: a 16384-point polyline trace against a full-surface fill_rect at
// 1024 x 768. Each reports its cost per pixel touched, so the two read as a ratio.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "platform/window.h"
#include "ui/screen.h"

namespace {

constexpr int width = 1024, height = 768, points = 16384;

void open_surface() {
    if (screen_is_open()) return;
    window_start(WINDOW_HEADLESS);
    window_open(width, height, "wmenu");
    screen_open();
}

// A waveform across the surface: x advances 1/16 pixel per point, y a noisy damped sine.
std::vector<int> trace_y() {
    std::vector<int> y(points);
    unsigned seed = 1;
    for (int i = 0; i < points; ++i) {
        seed = seed * 1103515245u + 12345u;
        const double noise = static_cast<double>((seed >> 16) & 0xFF) / 255.0 - 0.5;
        y[static_cast<std::size_t>(i)] =
            height / 2 +
            static_cast<int>(250.0 * std::exp(-i / 8000.0) * std::sin(i / 90.0) + 20.0 * noise);
    }
    return y;
}

void BM_polyline_trace(benchmark::State& state) {
    open_surface();
    const std::vector<int> y = trace_y();
    long pixels = 0;
    for (auto _ : state) {
        for (int i = 1; i < points; ++i)
            draw_line((i - 1) * width / points, y[i - 1], i * width / points, y[i], YELLOW);
        flush_lines();
        benchmark::DoNotOptimize(screen_pixels());
    }
    // Pixels a segment covers: its longer axis.
    for (int i = 1; i < points; ++i)
        pixels += std::max(std::abs(i * width / points - (i - 1) * width / points),
                           std::abs(y[i] - y[i - 1]));
    state.counters["per_pixel_ns"] =
        benchmark::Counter(static_cast<double>(pixels) * state.iterations(),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["pixels"] = static_cast<double>(pixels);
}
BENCHMARK(BM_polyline_trace);

void BM_fill_rect_full(benchmark::State& state) {
    open_surface();
    int colour = 0;
    for (auto _ : state) {
        fill_rect(0, 0, width - 1, height - 1, colour++ & 15);
        benchmark::DoNotOptimize(screen_pixels());
    }
    state.counters["per_pixel_ns"] =
        benchmark::Counter(static_cast<double>(width) * height * state.iterations(),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_fill_rect_full);

}  // namespace
