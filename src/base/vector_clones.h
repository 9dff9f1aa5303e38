// A loop the compiler vectorises well only with AVX2: a function marked EVOKA_VECTOR_CLONES is
// built twice on x86-64 (GCC), for AVX2 and for the baseline, and the loader picks the one for
// the processor the program runs on. Elsewhere it is built once, for the target.
#pragma once

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define EVOKA_VECTOR_CLONES [[gnu::target_clones("avx2", "default")]]
#else
#define EVOKA_VECTOR_CLONES
#endif
