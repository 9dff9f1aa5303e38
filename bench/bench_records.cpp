// Record conversion of the data files against memcpy of the same bytes: the word arrays to and
// from little-endian bytes, and the float scaling of a whole stored record (store and load).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/settings.h"
#include "datafiles/abr_file.h"
#include "datafiles/le.h"

namespace {

constexpr int words = token_max_words;

void bm_memcpy_reference(benchmark::State& state) {
    std::vector<unsigned char> from(2 * words, 7), to(2 * words);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * 2 * words);
}

void bm_le_put_words(benchmark::State& state) {
    std::vector<int16_t> from(words, -1234);
    std::vector<unsigned char> to(2 * words);
    for (auto _ : state) {
        le_put_words(to.data(), from.data(), words);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * 2 * words);
}

void bm_le_get_words(benchmark::State& state) {
    std::vector<unsigned char> from(2 * words, 0x85);
    std::vector<int16_t> to(words);
    for (auto _ : state) {
        le_get_words(to.data(), from.data(), words);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * 2 * words);
}

// One record through the writer and the reader, file included; the reference is a plain
// fwrite and fread of the same bytes.
const char* bench_file = "/tmp/evoka-bench-record.abr";

void bm_file_reference(benchmark::State& state) {
    std::vector<unsigned char> bytes(2 * words, 3);
    std::FILE* f = std::fopen(bench_file, "w+b");
    for (auto _ : state) {
        std::fseek(f, 0, SEEK_SET);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fflush(f);
        std::fseek(f, 0, SEEK_SET);
        benchmark::DoNotOptimize(std::fread(bytes.data(), 1, bytes.size(), f));
    }
    std::fclose(f);
    std::remove(bench_file);
    state.SetBytesProcessed(state.iterations() * 2 * words);
}

void bm_store_and_load_record(benchmark::State& state) {
    abr_reset();
    abr.size = words;
    abr.sweeps = 20;
    abr.header.rate = 32000;
    for (int i = 0; i < words; ++i)
        abr.A1[i] = static_cast<float>(1e6 * std::sin(0.01 * i));
    token_file* f = tcreate(bench_file);
    token_set_type(*f, "ABR");
    layout_abr(*f, 2);
    for (auto _ : state) {
        store_record(*f, 2, 10, abr.A1);
        load_record(*f, 2, abr.A2);
        benchmark::DoNotOptimize(abr.A2);
    }
    f->writable = false;  // no sync: the reference does not sync either
    tclose(f);
    std::remove(bench_file);
    state.SetBytesProcessed(state.iterations() * 2 * words);
}

}  // namespace

BENCHMARK(bm_memcpy_reference);
BENCHMARK(bm_le_put_words);
BENCHMARK(bm_le_get_words);
BENCHMARK(bm_file_reference);
BENCHMARK(bm_store_and_load_record);
