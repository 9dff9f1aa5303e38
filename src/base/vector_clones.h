// Loops the compiler vectorises well only with AVX2. A function marked EVOKA_VECTOR_CLONES is
// built twice on x86-64 (GCC), for AVX2 and for the baseline, and the loader picks the one for
// the processor the program runs on; elsewhere it is built once, for the target. Code with AVX2
// intrinsics of its own (EVOKA_AVX2_KERNELS) asks cpu_has_avx2() before it runs them.
#pragma once

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define EVOKA_VECTOR_CLONES [[gnu::target_clones("avx2", "default")]]
#else
#define EVOKA_VECTOR_CLONES
#endif

#if defined(__x86_64__) && defined(__GNUC__)
#define EVOKA_AVX2_KERNELS 1
#include <immintrin.h>

inline bool cpu_has_avx2() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
}

// AVX2 with fused multiply-add: two flags, though every processor with the one has the other.
inline bool cpu_has_avx2_fma() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0 && __builtin_cpu_supports("fma") != 0;
    }();
    return has;
}
#endif
