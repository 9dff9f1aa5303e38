// A benchmark buffer that starts at a chosen offset within a 4 KiB page, so that a copy or a
// conversion between two of them at distinct offsets is not slowed by 4 KiB aliasing of its
// source and destination.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>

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
