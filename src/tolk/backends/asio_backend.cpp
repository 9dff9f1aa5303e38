// The ASIO-type backend: the output channels of the host's drivers as devices, one buffer per
// channel with 32-bit samples, and the walk of the segment descriptors on every buffer switch
// that plays the ring out and records it in, the input shifted by the driver's latency.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>

#include "base/text_field.h"
#include "platform/asio_host.h"
#include "tolk/io_backend.h"

namespace {

// [SECTION] Backend state

inline constexpr int as_max_drivers = 32;
inline constexpr int as_max_devices = 40;
inline constexpr int as_max_channels = 64;  // channel records of one driver

struct asio_driver {
    char name[64];         // what the host loads
    char description[64];  // the host's description, else the name
    bool loaded_once;      // init succeeded at enumeration
    int channels;          // listed channels (devices)
    long n_in, n_out;      // its channel counts at enumeration
};

struct asio_device {
    char name[41];  // "<channel> ASIO", at most 40 characters
    int driver;
    uint32_t rate_mask;
    int output;  // 1: the devices are output channels
};

// One segment of one channel, in segment-major order (segment 0 channel 0, segment 0 channel 1,
// ...), separately for outputs and inputs.
struct seg_desc {
    int32_t* buffer;
    int size;      // samples
    int position;  // samples done
    int channel;
    int segment;
    int skipped;    // input: samples dropped so far
    int skip_done;  // input: 0 for segment 0, 1 for all later segments
};

// Who touches what. The caller's thread owns every field but the switch's. The switch's fields
// (the descriptors, the current descriptors and the sample counter) are written by the caller's
// thread only while no switch can run (open, prepare), and by the driver thread only between
// the host's start and stop, which hand them over: the host publishes its start with release
// and its thread acquires it before the first switch, and stop returns after the last switch.
// So none of them needs a lock or an atomic. The device buffers are kept apart in time by the
// ring: the engine refills a segment only after seg_done reported it, while the switch works
// in the next one. What both threads use while running is atomic, and the switch never waits:
// - completed: segments finished by the switch, counting up; release in the switch after the
//   segment's samples are written, acquire in seg_done before the engine reads them. Only the
//   caller's thread reads it and keeps its own count of the segments it took (taken).
// - host_xruns, lost: a counter and a flag the message callback raises on the driver's
//   notification thread and seg_done takes (relaxed for the counter, which carries no data;
//   release/acquire for the flag).
// - running: set (release) before the host starts, so the first switch is already the run's.
struct asio_backend {
    int n_devices;  // 0 until enumerated
    bool enumerated;
    int first_device;
    int n_drivers;
    asio_driver drivers[as_max_drivers];
    asio_device devices[as_max_devices];
    int current_driver = -1;  // -1 when none is loaded
    long n_in, n_out;         // the current (last loaded) driver's channel counts
    asio_channel_info channels[as_max_channels];  // outputs first
    int n_channels;
    asio_buffer_info buffers[as_max_channels];  // the open device's: outputs first
    long types[as_max_channels];                // sample type of each buffer record
    int n_buffers, n_used_out, n_used_in;
    asio_callbacks callbacks;
    long in_latency, out_latency;
    long buffer_size;  // B
    bool output_ready;
    std::atomic<bool> running;
    bool buffers_created;
    int reduction;  // latency reduction, samples
    int64_t sample_counter;
    int n_seg;
    seg_desc* out_desc;   // n_seg x used outputs
    seg_desc* in_desc;    // n_seg x used inputs
    int cur_out, cur_in;  // index of the current output and input descriptor
    std::atomic<int64_t> completed;
    int64_t taken;  // segments seg_done has answered done for (caller's thread)
    std::atomic<int> host_xruns;
    std::atomic<bool> lost;
    char name[41];
};
asio_backend as;

// The host's results as 1 (OK) or 0 (anything else).
int ok(int result) {
    return result == asio_ok ? 1 : 0;
}

bool load_driver(int index) {
    asio_driver_info info{};
    info.version = 2;
    info.sys_ref = nullptr;  // no desktop window on this platform
    if (!ok(asio_load_driver(as.drivers[index].name))) return false;
    if (!ok(asio_init(&info))) {
        asio_exit();
        return false;
    }
    as.current_driver = index;
    return true;
}

void unload_driver() {
    if (as.current_driver >= 0) asio_exit();
    as.current_driver = -1;
}

// Channel counts and records of the current driver, outputs first; false when one is refused.
bool read_channels() {
    as.n_channels = 0;
    if (!ok(asio_get_channels(&as.n_in, &as.n_out))) return false;
    as.n_in = std::min<long>(as.n_in, as_max_channels / 2);
    as.n_out = std::min<long>(as.n_out, as_max_channels / 2);
    for (int dir = 0; dir < 2; ++dir) {
        const long count = dir == 0 ? as.n_out : as.n_in;
        for (long c = 0; c < count; ++c) {
            asio_channel_info& info = as.channels[as.n_channels];
            info = asio_channel_info{};
            info.channel = c;
            info.is_input = dir;
            if (!ok(asio_get_channel_info(&info))) return false;
            ++as.n_channels;
        }
    }
    return true;
}

// [SECTION] Enumeration

void enumerate() {
    auto& g = as;
    if (g.enumerated) return;
    g.enumerated = true;
    g.n_devices = 0;
    g.n_drivers = std::min(asio_driver_count(), as_max_drivers);
    for (int i = 0; i < g.n_drivers; ++i) {
        asio_driver& d = g.drivers[i];
        d = asio_driver{};
        copy_text(d.name, asio_driver_name(i));
        const char* description = asio_driver_description(i);
        copy_text(d.description, description[0] ? description : d.name);
    }
    for (int i = 0; i < g.n_drivers; ++i) {
        unload_driver();
        if (!load_driver(i)) continue;
        g.drivers[i].loaded_once = true;
        long n_in = 0;
        long n_out = 0;
        if (!ok(asio_get_channels(&n_in, &n_out))) continue;
        g.n_in = g.drivers[i].n_in = n_in;
        g.n_out = g.drivers[i].n_out = n_out;
        for (long c = 0; c < n_out && g.n_devices < as_max_devices; ++c) {
            asio_channel_info info{};
            info.channel = c;
            info.is_input = 0;
            if (!ok(asio_get_channel_info(&info))) break;
            asio_device& dev = g.devices[g.n_devices++];
            std::snprintf(dev.name, sizeof dev.name, "%s ASIO", info.name);
            dev.driver = i;
            dev.output = 1;
            dev.rate_mask = 0;
            for (int r = 0; r < io_rate_count; ++r)
                if (ok(asio_can_sample_rate(rate_table[r]))) dev.rate_mask |= uint32_t{1} << r;
            ++g.drivers[i].channels;
        }
    }
    unload_driver();
}

int index_of(int device) {
    return device - as.first_device;
}

// [SECTION] Names, count, rates, latency

const char* as_dev_name(int device) {
    enumerate();
    const int i = index_of(device);
    if (i < 0 || i >= as.n_devices) return nullptr;
    copy_text(as.name, as.devices[i].name);
    return as.name;
}

int as_dev_count() {
    enumerate();
    return as.n_devices;
}

uint32_t as_rate_mask(int device) {
    const int i = index_of(device);
    return i >= 0 && i < as.n_devices ? as.devices[i].rate_mask : 0;
}

int rounded_latency() {
    return int((as.in_latency + as.out_latency) / 256 * 256);
}

int as_latency(int, int limit) {
    if (limit == 9999) return as.reduction;
    as.reduction = std::min(limit, rounded_latency());
    return as.reduction;
}

// [SECTION] The buffer switch (driver thread)

// The descriptor of the same channel in the next segment (after the last, segment 0).
int next_desc(int index, int channels) {
    const int next = index + channels;
    return next < as.n_seg * channels ? next : index % channels;
}

// One output channel: B samples from the chain starting at descriptor `at` into the driver's
// half (nullptr: walk without copying, for a sample type the backend does not stream).
void output_copy(int at, int32_t* half) {
    auto& g = as;
    const int channels = g.n_used_out;
    int left = int(g.buffer_size);
    int done = 0;
    seg_desc* d = &g.out_desc[at];
    for (;;) {
        const int n = std::min(left, d->size - d->position);
        if (half && n > 0)
            std::memcpy(half + done, d->buffer + d->position, size_t(n) * sizeof(int32_t));
        d->position += n;
        done += n;
        left -= n;
        if (d->position < d->size) break;
        if (d->channel == channels - 1) {
            if (g.n_used_in == 0) g.completed.fetch_add(1, std::memory_order_release);
            g.cur_out = next_desc(int(d - g.out_desc) - d->channel, channels);
        }
        d = &g.out_desc[next_desc(int(d - g.out_desc), channels)];
        d->position = 0;
        if (left == 0) break;
    }
}

// One input channel: B samples of the driver's half into the chain starting at `at`, after the
// latency drop at the start of the run.
void input_copy(int at, const int32_t* half) {
    auto& g = as;
    const int channels = g.n_used_in;
    int left = int(g.buffer_size);
    int from = 0;
    seg_desc* d = &g.in_desc[at];
    if (!d->skip_done) {
        const int latency = rounded_latency() - g.reduction;
        const int drop = std::max(0, std::min(latency - d->skipped, left));
        from += drop;
        left -= drop;
        d->skipped += drop;
        if (d->skipped >= latency) d->skip_done = 1;
    }
    for (;;) {
        const int n = std::min(left, d->size - d->position);
        if (half && n > 0)
            std::memcpy(d->buffer + d->position, half + from, size_t(n) * sizeof(int32_t));
        d->position += n;
        from += n;
        left -= n;
        if (d->position < d->size) break;
        if (d->channel == channels - 1) {
            g.completed.fetch_add(1, std::memory_order_release);
            g.cur_in = next_desc(int(d - g.in_desc) - d->channel, channels);
        }
        d = &g.in_desc[next_desc(int(d - g.in_desc), channels)];
        d->position = 0;
        if (left == 0) break;
    }
}

asio_time* as_switch_time(asio_time* params, long half, long) {
    auto& g = as;
    if (!g.running.load(std::memory_order_acquire)) return params;
    const int h = half ? 1 : 0;
    int out_pos = 0;
    int in_pos = 0;
    for (int i = 0; i < g.n_buffers; ++i) {
        // Channels of any other sample type are walked but neither played nor recorded.
        const bool streamed = g.types[i] == asio_int32_lsb;
        auto* data = static_cast<int32_t*>(g.buffers[i].buffers[h]);
        if (!g.buffers[i].is_input)
            output_copy(g.cur_out + out_pos++, streamed ? data : nullptr);
        else
            input_copy(g.cur_in + in_pos++, streamed ? data : nullptr);
    }
    if (g.output_ready) asio_output_ready();
    g.sample_counter += g.buffer_size;
    return params;
}

void as_switch(long half, long direct) {
    asio_time t{};
    if (asio_get_sample_position(&t.sample_position, &t.system_time_ns) == asio_ok) t.flags = 3;
    as_switch_time(&t, half, direct);
}

void as_rate_changed(double) {}

// Reset requests and buffer-size changes end the run (the device counts as gone); a resync
// request is an xrun of the driver.
long as_message(long selector, long value, void*, double*) {
    switch (selector) {
        case asio_selector_supported:
            return value == 2 || value == 3 || value == 4 || value == 5 || value == 6 ||
                           value == 7 || value == 8 || value == 10
                       ? 1
                       : 0;
        case asio_engine_version: return 2;
        case asio_reset_request:
        case asio_buffer_size_change: as.lost.store(true, std::memory_order_release); return 1;
        case asio_resync_request: as.host_xruns.fetch_add(1, std::memory_order_relaxed); return 1;
        case asio_latencies_changed:
        case asio_supports_time_info: return 1;
        default: return 0;
    }
}

// [SECTION] Open, prepare, start, stop, close

void free_descriptors() {
    delete[] as.out_desc;
    delete[] as.in_desc;
    as.out_desc = as.in_desc = nullptr;
}

void as_close(int) {
    auto& g = as;
    if (g.running) {
        asio_stop();  // returns after the last switch
        g.running = false;
    }
    if (g.buffers_created) asio_dispose_buffers();
    g.buffers_created = false;
    g.n_channels = g.n_buffers = 0;
    free_descriptors();
    unload_driver();
}

long type_of(long is_input, long channel) {
    for (int i = 0; i < as.n_channels; ++i)
        if (as.channels[i].is_input == is_input && as.channels[i].channel == channel)
            return as.channels[i].type;
    return 0;
}

int open_device(int device) {
    auto& g = as;
    io_device& d = *io_device_of(device);
    const asio_device& dev = g.devices[index_of(device)];
    // The counts known from enumeration, of the device's own driver (the last driver loaded may
    // be another one), then the counts of the driver as loaded now.
    const asio_driver& known = g.drivers[dev.driver];
    if (d.out_count > known.n_out || d.in_count > known.n_in) return 1;
    unload_driver();
    if (!load_driver(dev.driver) || !read_channels()) return 1;
    if (d.out_count > g.n_out || d.in_count > g.n_in) return 1;
    d.bytes_per_sample = 4;
    d.interleaved = 0;
    if (d.rate_mask == 0) d.rate_mask = dev.rate_mask;
    d.actual_rate = uint32_t(io_near_rate(device, d.rate));
    if (!ok(asio_set_sample_rate(d.actual_rate))) return 1;
    g.output_ready = ok(asio_output_ready());
    long minimum = 0;
    long maximum = 0;
    long granularity = 0;
    if (!ok(asio_get_buffer_size(&minimum, &maximum, &g.buffer_size, &granularity))) return 1;
    if (g.buffer_size <= 0) return 1;
    g.n_used_out = d.out_count;
    g.n_used_in = d.in_count;
    g.n_buffers = 0;
    for (int dir = 0; dir < 2; ++dir) {
        const int count = dir == 0 ? d.out_count : d.in_count;
        for (int c = 0; c < count; ++c) {
            asio_buffer_info& b = g.buffers[g.n_buffers];
            b = asio_buffer_info{dir, c, {nullptr, nullptr}};
            g.types[g.n_buffers++] = type_of(dir, c);
        }
    }
    g.callbacks = asio_callbacks{as_switch, as_rate_changed, as_message, as_switch_time};
    if (!ok(asio_create_buffers(g.buffers, g.n_buffers, g.buffer_size, &g.callbacks))) return 1;
    g.buffers_created = true;
    if (!ok(asio_get_latencies(&g.in_latency, &g.out_latency))) return 1;
    for (int i = 0; i < g.n_buffers; ++i) {
        const size_t bytes = size_t(g.buffer_size) * 4;  // the backend's 4-byte samples
        if (g.types[i] != asio_int32_lsb) continue;      // other types: the host zeroed them
        std::memset(g.buffers[i].buffers[0], 0, bytes);
        std::memset(g.buffers[i].buffers[1], 0, bytes);
    }
    g.sample_counter = 0;
    g.reduction = 0;
    g.completed = 0;
    return 0;
}

int as_open(int device) {
    const int r = open_device(device);
    if (r != 0) as_close(device);
    return r;
}

int as_prepare(int device) {
    auto& g = as;
    const io_device& d = *io_device_of(device);
    free_descriptors();
    int total = 0;
    for (int k = 0; k < d.n_seg; ++k)
        total += d.sizes[k];
    if (total <= 0) return -1;  // the walk needs samples to move through
    g.n_seg = d.n_seg;
    g.out_desc = new (std::nothrow) seg_desc[size_t(d.n_seg) * size_t(g.n_used_out) + 1];
    g.in_desc = new (std::nothrow) seg_desc[size_t(d.n_seg) * size_t(g.n_used_in) + 1];
    if (!g.out_desc || !g.in_desc) {
        free_descriptors();
        return -1;
    }
    for (int k = 0; k < d.n_seg; ++k) {
        for (int c = 0; c < g.n_used_out; ++c)
            g.out_desc[k * g.n_used_out + c] = seg_desc{
                static_cast<int32_t*>(d.out_buf[k * d.out_count + c]), d.sizes[k], 0, c, k, 0, 1};
        for (int c = 0; c < g.n_used_in; ++c)
            g.in_desc[k * g.n_used_in + c] =
                seg_desc{static_cast<int32_t*>(d.in_buf[k * d.in_count + c]),
                         d.sizes[k],
                         0,
                         c,
                         k,
                         0,
                         k == 0 ? 0 : 1};
    }
    g.cur_out = g.cur_in = 0;
    g.completed = 0;
    g.taken = 0;
    g.host_xruns = 0;
    g.lost = false;
    return 0;
}

// A driver that will not start counts as gone, so the run ends instead of waiting.
void as_start(int) {
    auto& g = as;
    g.sample_counter = 0;
    g.running.store(true, std::memory_order_release);
    if (!ok(asio_start())) {
        g.running.store(false, std::memory_order_release);
        g.lost.store(true, std::memory_order_release);
    }
}

void as_stop(int) {
    auto& g = as;
    if (!g.running) return;
    asio_stop();
    g.running = false;
}

// Done when the switch finished a segment not yet reported. When more than one finished since
// the last check, the engine fell behind: each segment beyond the first is counted as an
// overrun, whole laps of the ring are dropped (the ring positions stay in step with the
// switch), and the segments that remain are reported one per check until the engine has
// caught up. A driver that went away answers -1.
int as_seg_done(int device, int) {
    auto& g = as;
    io_device& d = *io_device_of(device);
    if (g.lost.load(std::memory_order_acquire)) return -1;
    if (!g.running.load(std::memory_order_acquire)) return 1;
    d.xrun_count += g.host_xruns.exchange(0, std::memory_order_relaxed);
    const int64_t avail = g.completed.load(std::memory_order_acquire) - g.taken;
    if (avail <= 0) return 0;
    if (avail > 1) {
        d.xrun_count += int(std::min<int64_t>(avail - 1, 1 << 30));
        const int64_t laps = (avail - 1) / g.n_seg * g.n_seg;
        g.taken += laps;
    }
    g.taken += 1;
    return 1;
}

// [SECTION] Registration

// Enumerates at each initialisation of the library (once in the program; tests initialise it
// again with other drivers).
int as_init(int, int first_device, io_backend& ops) {
    auto& g = as;
    as_close(first_device);
    g.first_device = first_device;
    g.enumerated = false;
    g.n_devices = 0;
    const int n = as_dev_count();
    if (n <= 0) return n;
    ops.dev_name = as_dev_name;
    ops.dev_count = as_dev_count;
    ops.stop = as_stop;
    ops.close = as_close;
    ops.open = as_open;
    ops.prepare = as_prepare;
    ops.start = as_start;
    ops.seg_done = as_seg_done;
    ops.latency = as_latency;
    ops.rate_mask = as_rate_mask;
    return n;
}

}  // namespace

const io_bootstrap asio_bootstrap = {"asio", io_kind_asio, as_init};
