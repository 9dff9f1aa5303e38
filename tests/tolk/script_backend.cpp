// The scripted backend: fills the operation table with functions that follow script[b].
#include "script_backend.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "tolk/tolk.h"

script_state script[2];

namespace {

template <int B>
void log(const char* what, int device, int k = -1) {
    char text[64];
    if (k < 0) {
        std::snprintf(text, sizeof text, "%s %d", what, device);
    } else {
        std::snprintf(text, sizeof text, "%s %d %d", what, device, k);
    }
    script[B].calls.emplace_back(text);
}

template <int B>
const char* dev_name(int device) {
    int w = device - script[B].first_device;
    if (w < 0 || w >= static_cast<int>(script[B].names.size())) return nullptr;
    return script[B].names[static_cast<std::size_t>(w)].c_str();
}

template <int B>
int dev_count() {
    return static_cast<int>(script[B].names.size());
}

template <int B>
int open(int device) {
    auto& s = script[B];
    log<B>("open", device);
    if (s.open_result != 0) return s.open_result;
    io_device& d = *io_device_of(device);
    if (d.rate_mask == 0) d.rate_mask = s.rate_mask;
    if (s.fix_rate) d.actual_rate = static_cast<uint32_t>(io_near_rate(device, d.rate));
    d.bytes_per_sample = s.bytes_per_sample;
    d.interleaved = s.interleaved;
    if (s.widen_mono) {
        if (d.in_count == 1) d.in_count = 2, d.in_mask = 3;
        if (d.out_count == 1) d.out_count = 2, d.out_mask = 3;
    }
    return 0;
}

template <int B>
int prepare(int device) {
    auto& s = script[B];
    log<B>("prepare", device);
    std::fill(std::begin(s.done), std::end(s.done), false);
    s.queued.clear();
    return s.prepare_result;
}

template <int B>
void start(int device) {
    log<B>("start", device);
}

template <int B>
void stop(int device) {
    log<B>("stop", device);
    script[B].queued.clear();
}

template <int B>
void close(int device) {
    log<B>("close", device);
}

template <int B>
int xfer(int device, int k) {
    auto& s = script[B];
    log<B>("xfer", device, k);
    if (s.xfer_calls++ == s.xfer_fail_at) return -1;
    s.done[k] = false;
    s.queued.emplace_back(device, k);
    return 0;
}

template <int B>
int seg_done(int device, int k) {
    auto& s = script[B];
    if (s.log_seg_done) {
        log<B>("seg_done", device, k);
    }
    return s.done[k] ? 1 : 0;
}

template <int B>
uint32_t rate_mask(int) {
    return script[B].rate_mask;
}

template <int B>
int init(int, int first_device, io_backend& ops) {
    auto& s = script[B];
    s.first_device = first_device;
    ops.dev_name = dev_name<B>;
    ops.dev_count = dev_count<B>;
    ops.stop = stop<B>;
    ops.close = close<B>;
    ops.open = open<B>;
    ops.prepare = prepare<B>;
    ops.start = start<B>;
    ops.xfer = xfer<B>;
    ops.seg_done = seg_done<B>;
    ops.rate_mask = rate_mask<B>;  // latency and the reserved slot stay empty: stubs
    return dev_count<B>();
}

}  // namespace

const io_bootstrap script_wave_bootstrap = {"script wave", io_kind_wave, init<0>};
const io_bootstrap script_asio_bootstrap = {"script asio", io_kind_asio, init<1>};

void script_reset(const char* config) {
    static const io_bootstrap* const list[] = {&script_wave_bootstrap, &script_asio_bootstrap,
                                               nullptr};
    io_reset();
    for (auto& s : script)
        s = script_state{};
    io_use_backends(list);
    setenv("TOLK.CFG", config ? config : "/nonexistent/tolk.cfg", 1);
}

void script_finish(int b, int n) {
    auto& s = script[b];
    while (!s.queued.empty() && n-- != 0) {
        auto [device, k] = s.queued.front();
        s.queued.erase(s.queued.begin());
        if (s.on_finish) {
            if (io_device* d = io_device_of(device)) s.on_finish(*d, k);
        }
        s.done[k] = true;
    }
}

std::string script_take_calls(int b) {
    std::string joined;
    for (const std::string& c : script[b].calls) {
        if (!joined.empty()) joined += ", ";
        joined += c;
    }
    script[b].calls.clear();
    return joined;
}
