// The audio library's per-segment cost against memcpy of the same bytes: the converter pair the
// wave backend uses with the bridge's format (index 5: 4-byte interleaved device words, 32-bit
// integers one buffer per channel), and one whole pass of the segment engine.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "tolk/convert.h"
#include "tolk/io_backend.h"
#include "tolk/tolk.h"

namespace {

constexpr int channels = 2;

// Two-segment ring of stereo 32-bit buffers, as the bridge prepares it.
struct bench_ring {
    int frames;
    std::vector<int32_t> device_in, device_out, user_in, user_out;
    std::vector<void*> dev_in, dev_out, usr_in, usr_out;
    int sizes[2];
    io_device d{};
    io_format f{};

    explicit bench_ring(int n)
        : frames(n),
          device_in(static_cast<std::size_t>(2 * channels * n), 12345),
          device_out(device_in.size()),
          user_in(device_in.size()),
          user_out(device_in.size(), -54321) {
        for (int k = 0; k < 2; ++k) {
            dev_in.push_back(&device_in[static_cast<std::size_t>(k * channels * n)]);
            dev_out.push_back(&device_out[static_cast<std::size_t>(k * channels * n)]);
            for (int c = 0; c < channels; ++c) {
                std::size_t at = static_cast<std::size_t>((k * channels + c) * n);
                usr_in.push_back(&user_in[at]);
                usr_out.push_back(&user_out[at]);
            }
        }
        sizes[0] = sizes[1] = n;
        d.in_count = d.out_count = d.in_count_req = d.out_count_req = channels;
        d.bytes_per_sample = 4;
        d.interleaved = 1;
        d.sizes = sizes;
        d.in_buf = dev_in.data();
        d.out_buf = dev_out.data();
        d.user_in = usr_in.data();
        d.user_out = usr_out.data();
        f.type = 2;
    }
    std::size_t segment_bytes() const { return static_cast<std::size_t>(frames) * channels * 4; }
};

void bm_memcpy_segment(benchmark::State& state) {
    bench_ring r(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::memcpy(r.user_in.data(), r.device_in.data(), r.segment_bytes());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * r.segment_bytes()));
}

void bm_input_converter_5(benchmark::State& state) {
    bench_ring r(static_cast<int>(state.range(0)));
    const io_in_conv conv = io_in_table[5];
    for (auto _ : state) {
        conv(r.d, r.f, 0);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * r.segment_bytes()));
}

void bm_output_converter_5(benchmark::State& state) {
    bench_ring r(static_cast<int>(state.range(0)));
    const io_out_conv conv = io_out_table[5];
    for (auto _ : state) {
        conv(r.d, r.f, 0, 0);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * r.segment_bytes()));
}

// One segment in and one out: the reference for a whole engine pass.
void bm_memcpy_in_and_out(benchmark::State& state) {
    bench_ring r(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::memcpy(r.user_in.data(), r.device_in.data(), r.segment_bytes());
        std::memcpy(r.device_out.data(), r.user_out.data(), r.segment_bytes());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * 2 * r.segment_bytes()));
}

// A backend whose device finishes exactly one segment before every poll.
int ready = 0;
int bench_init(int, int, io_backend& ops) {
    ops.dev_name = [](int) { return "bench card"; };
    ops.open = [](int device) {
        io_device& d = *io_device_of(device);
        d.actual_rate = static_cast<uint32_t>(io_near_rate(device, d.rate));
        d.bytes_per_sample = 4;
        d.interleaved = 1;
        return 0;
    };
    ops.seg_done = [](int, int) { return ready > 0 ? ready-- : 0; };
    return 1;
}
const io_bootstrap bench_bootstrap = {"bench", io_kind_wave, bench_init};

int bench_callback(int segment) {
    return segment;
}

void bm_engine_segment(benchmark::State& state) {
    static const io_bootstrap* const list[] = {&bench_bootstrap, nullptr};
    io_reset();
    io_use_backends(list);
    bench_ring r(static_cast<int>(state.range(0)));
    const io_fmt words = {4, 0};
    io_set_fmt(0, &words);
    io_open(0, 48000, channels, channels, 0, 0);
    io_set_xfer(0, bench_callback, bench_callback);
    io_prepare(0, r.usr_in.data(), r.usr_out.data(), r.sizes, 2, 0);
    io_start(0);
    for (auto _ : state) {
        ready = 1;
        benchmark::DoNotOptimize(io_cur_seg(0));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * 2 * r.segment_bytes()));
    io_reset();
}

}  // namespace

BENCHMARK(bm_memcpy_segment)->Arg(256)->Arg(1024)->Arg(4096);
BENCHMARK(bm_input_converter_5)->Arg(256)->Arg(1024)->Arg(4096);
BENCHMARK(bm_output_converter_5)->Arg(256)->Arg(1024)->Arg(4096);
BENCHMARK(bm_memcpy_in_and_out)->Arg(256)->Arg(1024)->Arg(4096);
BENCHMARK(bm_engine_segment)->Arg(256)->Arg(1024)->Arg(4096);
