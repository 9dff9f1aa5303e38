// Waveform drawing: plot_wave of a 16384-point sweep into the main plot of a 1024 x 768 headless
// screen, against a fill_rect of the whole surface and a memcpy of the surface measured in the
// same run. The counters "vs_fill" and "vs_memcpy" are the time ratios plot / reference.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "app/start_up.h"
#include "base/settings.h"
#include "ui/display_layout.h"
#include "ui/plot.h"
#include "ui/screen.h"

namespace {

constexpr int points = 16384;

// Opens the headless screen once and lays out the panels.
void open_screen() {
    static bool open = false;
    if (open) return;
    open = true;
    program_start({.window = start_window::headless,
                   .width = 1024,
                   .height = 768,
                   .title = "bench",
                   .screen = true});
    settings.work.rate = 32000;
    plot_scale(1e6, 0.05, 1);
}

// A sweep like a noisy average: a few slow waves and sample-to-sample noise.
std::vector<float> sweep() {
    std::vector<float> s(points);
    uint32_t state = 12345;
    for (int i = 0; i < points; ++i) {
        state = state * 1664525u + 1013904223u;
        const float noise = static_cast<float>(state >> 8) / 16777216.0f - 0.5f;
        s[i] = 800.0f * std::sin(i * 0.002f) + 300.0f * std::sin(i * 0.031f) + 120.0f * noise;
    }
    return s;
}

template <typename F>
double nanoseconds_per_call(F f, int calls) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < calls; ++i)
        f();
    const auto stop = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::nano>(stop - start).count() / calls;
}

void fill_surface() {
    fill_rect(0, 0, screen_width - 1, screen_height - 1, LIGHTGRAY);
}

void copy_surface(std::vector<uint32_t>& to) {
    std::memcpy(to.data(), screen_pixels(), to.size() * sizeof(uint32_t));
    benchmark::DoNotOptimize(to.data());
}

void plot_sweep(benchmark::State& state) {
    open_screen();
    settings.Points_Displayed = static_cast<int>(state.range(0));
    const std::vector<float> samples = sweep();
    std::vector<float> work = samples;
    std::vector<uint32_t> copy(static_cast<std::size_t>(screen_width) * screen_height);
    const auto plot_once = [&] {
        plot.panel = &main_plot;
        plot.trace_colour = WHITE;
        plot_wave(1, work.data(), points, 1, 0, nullptr, PLOT_DIVIDE_GAIN);
    };
    double plot_ns = 0, fill_ns = 0, copy_ns = 0;
    for (auto _ : state) {
        plot_ns += nanoseconds_per_call(plot_once, 1);
        state.PauseTiming();
        fill_ns += nanoseconds_per_call(fill_surface, 4);
        copy_ns += nanoseconds_per_call([&] { copy_surface(copy); }, 4);
        state.ResumeTiming();
    }
    state.counters["vs_fill"] = plot_ns / fill_ns;
    state.counters["vs_memcpy"] = plot_ns / copy_ns;
    state.counters["points"] = points;
}

void surface_fill(benchmark::State& state) {
    open_screen();
    for (auto _ : state)
        fill_surface();
}

void surface_memcpy(benchmark::State& state) {
    open_screen();
    std::vector<uint32_t> copy(static_cast<std::size_t>(screen_width) * screen_height);
    for (auto _ : state)
        copy_surface(copy);
}

}  // namespace

// Points Displayed: 0 all, 3 thinned to 512.
BENCHMARK(plot_sweep)->Arg(0)->Arg(3)->Unit(benchmark::kMicrosecond);
BENCHMARK(surface_fill)->Unit(benchmark::kMicrosecond);
BENCHMARK(surface_memcpy)->Unit(benchmark::kMicrosecond);
