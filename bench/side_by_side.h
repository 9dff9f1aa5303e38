// What the benchmarks need to measure a piece of work beside a reference in the same run:
// buffers at chosen offsets within their 4 KiB pages, so that a copy or a conversion between
// two of them at distinct offsets is not slowed by 4 KiB aliasing of its source and destination,
// and the two timed in turn within one benchmark loop.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <memory>

// A buffer that starts at a chosen offset within a 4 KiB page.
struct page_buffer {
    std::unique_ptr<unsigned char, decltype(&std::free)> storage{nullptr, &std::free};
    unsigned char* at = nullptr;
    page_buffer(std::size_t bytes, std::size_t offset) {
        void* p = nullptr;
        if (posix_memalign(&p, 4096, bytes + offset + 4096) != 0) std::abort();
        storage.reset(static_cast<unsigned char*>(p));
        at = storage.get() + offset;
    }
};

// The work and its reference timed in turn, iteration after iteration; ratio() is the work's
// time over the reference's (the "x_memcpy" counters).
struct side_by_side {
    using clock = std::chrono::steady_clock;
    clock::duration work{}, reference{};
    template <class Work, class Reference>
    void run(Work&& w, Reference&& r) {
        const auto t0 = clock::now();
        w();
        const auto t1 = clock::now();
        r();
        const auto t2 = clock::now();
        work += t1 - t0;
        reference += t2 - t1;
    }
    double ratio() const {
        return std::chrono::duration<double>(work) / std::chrono::duration<double>(reference);
    }
};
