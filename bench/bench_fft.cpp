// The real FFT pair against FFTW's single-precision real-to-complex and complex-to-real plans
// (FFTW_MEASURE). Each of our benchmarks also times both in alternation in the same run and
// reports the ratio ours/FFTW as the counter "vs_fftw".
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>
#include <vector>

#include "numeric/fft.h"

namespace {

// FFTW's buffers and plans for one length, made once and kept for the whole run.
struct fftw_case {
    int n = 0;
    float* real = nullptr;
    fftwf_complex* spectrum = nullptr;
    fftwf_plan forward = nullptr;
    fftwf_plan inverse = nullptr;
};

std::vector<float> test_signal(int n) {
    std::mt19937 gen(1234u + static_cast<unsigned>(n));
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> x(n);
    for (float& v : x)
        v = dist(gen);
    return x;
}

fftw_case& fftw_for(int n) {
    static std::vector<fftw_case> cases;
    for (fftw_case& c : cases) {
        if (c.n == n) return c;
    }
    fftw_case c;
    c.n = n;
    c.real = fftwf_alloc_real(n);
    c.spectrum = fftwf_alloc_complex(n / 2 + 1);
    c.forward = fftwf_plan_dft_r2c_1d(n, c.real, c.spectrum, FFTW_MEASURE);
    c.inverse = fftwf_plan_dft_c2r_1d(n, c.spectrum, c.real, FFTW_MEASURE);
    const std::vector<float> x = test_signal(n);  // planning with MEASURE overwrote the buffers
    std::copy(x.begin(), x.end(), c.real);
    fftwf_execute(c.forward);
    cases.push_back(c);
    return cases.back();
}

// Our transforms work in place, so each call starts from a fresh copy of its input; the copy is
// counted in our time (FFTW's out-of-place plans need none).
struct our_case {
    std::vector<float> input, work;
};

our_case our_for(int n, bool inverse) {
    our_case c;
    c.input = test_signal(n);
    if (inverse) fast(c.input.data(), n);
    c.work = c.input;
    return c;
}

inline void run_ours(our_case& c, bool inverse) {
    const int n = static_cast<int>(c.input.size());
    std::memcpy(c.work.data(), c.input.data(), sizeof(float) * c.input.size());
    if (inverse) {
        fsst(c.work.data(), n);
    } else {
        fast(c.work.data(), n);
    }
    benchmark::DoNotOptimize(c.work.data());
    benchmark::ClobberMemory();
}

inline void run_fftw(fftw_case& c, bool inverse) {
    fftwf_execute(inverse ? c.inverse : c.forward);
    benchmark::ClobberMemory();
}

// Best time per call of f over several rounds of about half a millisecond each.
template <class F>
double round_ns(F&& f, int calls) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < calls; ++i)
        f();
    const auto stop = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::nano>(stop - start).count() / calls;
}

double ratio_to_fftw(our_case& ours, fftw_case& theirs, bool inverse) {
    const int calls = std::max(1, 4000000 / (theirs.n * 8));
    double best_ours = 1e300, best_theirs = 1e300;
    for (int round = 0; round < 21; ++round) {
        best_ours = std::min(best_ours, round_ns([&] { run_ours(ours, inverse); }, calls));
        best_theirs = std::min(best_theirs, round_ns([&] { run_fftw(theirs, inverse); }, calls));
    }
    return best_ours / best_theirs;
}

void bm_ours(benchmark::State& state, bool inverse, bool portable) {
    const int n = static_cast<int>(state.range(0));
    fft_select_code(portable);
    our_case ours = our_for(n, inverse);
    fftw_case& theirs = fftw_for(n);
    for (auto _ : state)
        run_ours(ours, inverse);
    state.counters["vs_fftw"] = ratio_to_fftw(ours, theirs, inverse);
    fft_select_code(false);
}

void bm_fftw(benchmark::State& state, bool inverse) {
    fftw_case& theirs = fftw_for(static_cast<int>(state.range(0)));
    for (auto _ : state)
        run_fftw(theirs, inverse);
}

// The code the processor gets by default (AVX2 where present), and the portable code.
void BM_fast(benchmark::State& state) {
    bm_ours(state, false, false);
}
void BM_fsst(benchmark::State& state) {
    bm_ours(state, true, false);
}
void BM_fast_portable(benchmark::State& state) {
    bm_ours(state, false, true);
}
void BM_fsst_portable(benchmark::State& state) {
    bm_ours(state, true, true);
}
void BM_fftw_r2c(benchmark::State& state) {
    bm_fftw(state, false);
}
void BM_fftw_c2r(benchmark::State& state) {
    bm_fftw(state, true);
}

// The copy our in-place runs include, for reference.
void BM_copy(benchmark::State& state) {
    our_case c = our_for(static_cast<int>(state.range(0)), false);
    for (auto _ : state) {
        std::memcpy(c.work.data(), c.input.data(), sizeof(float) * c.input.size());
        benchmark::DoNotOptimize(c.work.data());
        benchmark::ClobberMemory();
    }
}

}  // namespace

BENCHMARK(BM_fast)->RangeMultiplier(2)->Range(256, 16384);
BENCHMARK(BM_fftw_r2c)->RangeMultiplier(2)->Range(256, 16384);
BENCHMARK(BM_fsst)->RangeMultiplier(2)->Range(256, 16384);
BENCHMARK(BM_fftw_c2r)->RangeMultiplier(2)->Range(256, 16384);
BENCHMARK(BM_fast_portable)->RangeMultiplier(2)->Range(256, 16384);
BENCHMARK(BM_fsst_portable)->RangeMultiplier(2)->Range(256, 16384);
BENCHMARK(BM_copy)->RangeMultiplier(2)->Range(256, 16384);
