// Helpers for the wave layer's tests: formats, headers over owned buffers, waiting for done.
#pragma once

#include <chrono>
#include <thread>
#include <vector>

#include "platform/wave.h"

inline wave_format wave_test_format(int channels, int rate, uint16_t tag = wave_tag_pcm) {
    wave_format f{};
    f.tag = tag;
    f.channels = uint16_t(channels);
    f.rate = uint32_t(rate);
    f.block_align = uint16_t(4 * channels);
    f.bytes_per_second = f.block_align * f.rate;
    f.bits = 32;
    if (tag == wave_tag_extensible) {
        f.extra_size = wave_extensible_extra;
        f.valid_bits = 24;
        f.channel_mask = channels == 1 ? 1u : 3u;
        for (int i = 0; i < 16; ++i)
            f.sub_format[i] = wave_pcm_sub_format[i];
    }
    return f;
}

// A header over its own samples (frames x channels).
struct test_buffer {
    std::vector<int32_t> samples;
    wave_header header{};
    test_buffer(int frames, int channels) : samples(size_t(frames) * channels) {
        header.data = reinterpret_cast<char*>(samples.data());
        header.length = uint32_t(samples.size() * sizeof(int32_t));
    }
};

// Asks up to `looks` times, without waiting, whether the header is done; true when it is.
inline bool done_within(const wave_header& h, int looks) {
    for (int i = 0; i < looks; ++i)
        if (wave_header_done(h)) return true;
    return false;
}

// Waits until the header is done or the time is up; true when done.
inline bool wait_done(const wave_header& h, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!wave_header_done(h)) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}
