// The simulated ASIO-type driver: buffers, the switch with its loopback or ramp input, and the
// driver thread of the paced mode.
#include "platform/asio_sim.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>
#include <thread>
#include <vector>

#include "base/text_field.h"

namespace {

// [SECTION] State of the loaded simulated driver

// The caller's thread owns everything but what the switch touches while started: the halves,
// half, position and history, which the driver thread owns from start until stop returns
// (start's thread launch and stop's join hand them over).
struct sim_driver {
    asio_sim_config* config;  // nullptr when none is loaded
    bool initialised;
    double rate;
    std::vector<asio_buffer_info> infos;
    std::vector<unsigned char> storage;  // every half of every buffer
    const asio_callbacks* callbacks;
    bool time_info;  // the host takes the switch with time information
    // The half, 0 or 1, that the next switch fills and hands to the host; it flips after every
    // switch and goes back to 0 at start.
    long half;
    // Samples since start, counted at the first sample of the next period. Atomic because the
    // caller may ask for it while the driver thread moves it on.
    std::atomic<int64_t> position;
    std::atomic<bool> started;
    std::thread thread;
    std::vector<int32_t> history;  // outputs x asio_sim_history
};
sim_driver sim;

// A zero in the config's type table means 32-bit. The channel indexes that table unchecked, so
// callers test its range first.
long sim_type(const asio_channel_info& info) {
    const asio_sim_config& c = *sim.config;
    const long t = info.is_input ? c.in_types[info.channel] : c.out_types[info.channel];
    return t ? t : asio_int32_lsb;
}

// Every type but the 24-bit one is copied as four raw bytes, by memcpy because 24-bit halves
// packed in the same storage can leave a later half unaligned.
int32_t read_sample(const void* half, long type, long i) {
    if (type != asio_int24_lsb) {
        int32_t v;
        std::memcpy(&v, static_cast<const char*>(half) + 4 * i, 4);
        return v;
    }
    const auto* p = static_cast<const unsigned char*>(half) + 3 * i;
    // The three bytes, lowest first, land in the top 24 bits, so both formats share one full
    // scale: 56 34 12 (hex) gives 0x12345600.
    return int32_t(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24);
}

// Inverse of read_sample, except that the 24-bit form drops the low eight bits: 0x12345678 is
// stored as 56 34 12 and reads back as 0x12345600.
void write_sample(void* half, long type, long i, int32_t v) {
    if (type != asio_int24_lsb) {
        std::memcpy(static_cast<char*>(half) + 4 * i, &v, 4);
        return;
    }
    auto* p = static_cast<unsigned char*>(half) + 3 * i;
    const auto u = uint32_t(v);
    p[0] = uint8_t(u >> 8);
    p[1] = uint8_t(u >> 16);
    p[2] = uint8_t(u >> 24);
}

// One ring per output: sample t shares its slot with t + asio_sim_history, which overwrites it. t
// must not be negative, or the remainder would index outside the ring.
int32_t& history_at(int channel, int64_t t) {
    return sim.history[size_t(channel) * asio_sim_history + size_t(t % asio_sim_history)];
}

// [SECTION] The switch

long type_of(const asio_buffer_info& b) {
    asio_channel_info info{};
    info.channel = b.channel;
    info.is_input = b.is_input;
    return sim_type(info);
}

// One period: fill half h of the inputs, let the host work on h, then record what it left in half
// h of the outputs. The callback runs on the calling thread, which is sim_thread when paced and
// the caller of asio_sim_run_switches otherwise.
void sim_switch() {
    auto& s = sim;
    const asio_sim_config& c = *s.config;
    const long n = c.buffer_size;
    const long h = s.half;
    const int64_t pos = s.position.load(std::memory_order_relaxed);
    for (const asio_buffer_info& b : s.infos) {
        if (!b.is_input) continue;
        for (long i = 0; i < n; ++i) {
            const int64_t t = pos + i;
            int32_t v = 0;
            // Without a delay the input is a ramp. With one, input c repeats output c: for a delay
            // of 100, samples 0 to 99 are silent and sample 100 is output sample 0. An input with
            // no output of its number stays silent.
            if (c.loop_delay <= 0)
                v = asio_sim_ramp(int(b.channel), t);
            else if (b.channel < c.outputs && t >= c.loop_delay)
                v = history_at(int(b.channel), t - c.loop_delay);
            write_sample(b.buffers[h], type_of(b), i, v);
        }
    }
    if (s.time_info) {
        asio_time time{pos, 0, 1};
        s.callbacks->buffer_switch_time_info(&time, h, 1);
    } else {
        s.callbacks->buffer_switch(h, 1);
    }
    // Read back from the buffer in its own format, so the history holds what a 24-bit channel
    // really kept. An output without a buffer keeps the zeros set by sim_create_buffers.
    for (const asio_buffer_info& b : s.infos) {
        if (b.is_input) continue;
        for (long i = 0; i < n; ++i)
            history_at(int(b.channel), pos + i) = read_sample(b.buffers[h], type_of(b), i);
    }
    s.half = 1 - h;
    // Moved on only now, so a host asking for the position inside its callback gets the first
    // sample of the current period.
    s.position.store(pos + n, std::memory_order_relaxed);
}

// Paced: one switch per buffer duration on the process clock.
void sim_thread() {
    auto& s = sim;
    // Computed once per run, for example 480 samples at 48000 give 10 ms.
    const auto period = std::chrono::duration<double>(double(s.config->buffer_size) / s.rate);
    auto next = std::chrono::steady_clock::now();
    while (s.started.load(std::memory_order_acquire)) {
        // Counted from the previous deadline, not from the wake-up, so late wake-ups do not add
        // up; after a long delay the missed switches follow without sleep.
        next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(period);
        std::this_thread::sleep_until(next);
        // The stop may have come during the sleep; no further switch may begin then.
        if (!s.started.load(std::memory_order_acquire)) break;
        sim_switch();
    }
}

// [SECTION] The call set

int sim_load(void* context) {
    // The config is borrowed, not copied, and is read until sim_exit, so it must outlive the load.
    sim.config = static_cast<asio_sim_config*>(context);
    sim.initialised = false;
    sim.rate = sim.config->n_rates > 0 ? sim.config->rates[0] : 48000;
    return asio_ok;
}

int sim_init(asio_driver_info* info) {
    if (sim.config->refuse_init) {
        if (info) copy_text(info->error, "refused");
        return asio_hw_malfunction;
    }
    sim.initialised = true;
    if (info) {
        info->driver_version = 1;
        copy_text(info->name, sim.config->name);
    }
    return asio_ok;
}

int sim_stop();
int sim_dispose_buffers();

// Stopping comes first: sim_dispose_buffers refuses while started, and the driver thread reads the
// config until it is joined.
void sim_exit() {
    sim_stop();
    sim_dispose_buffers();
    sim.config = nullptr;
    sim.initialised = false;
}

int sim_get_channels(long* inputs, long* outputs) {
    if (!sim.initialised) return asio_not_present;
    if (inputs) *inputs = sim.config->inputs;
    if (outputs) *outputs = sim.config->outputs;
    return asio_ok;
}

int sim_get_channel_info(asio_channel_info* info) {
    const asio_sim_config& c = *sim.config;
    const int count = info->is_input ? c.inputs : c.outputs;
    if (!sim.initialised || info->channel < 0 || info->channel >= count) return asio_not_present;
    const char* name = info->is_input ? c.in_names[info->channel] : c.out_names[info->channel];
    if (name[0])
        copy_text(info->name, name);
    else
        std::snprintf(info->name, sizeof info->name, "%s %ld", info->is_input ? "Input" : "Output",
                      info->channel + 1);
    info->type = sim_type(*info);
    info->group = 0;
    info->is_active = 0;
    for (const asio_buffer_info& b : sim.infos)
        if (b.is_input == info->is_input && b.channel == info->channel) info->is_active = 1;
    return asio_ok;
}

int sim_can_sample_rate(double rate) {
    // Compared exactly; a rate must equal a listed one to be accepted.
    for (int i = 0; i < sim.config->n_rates; ++i)
        if (sim.config->rates[i] == rate) return asio_ok;
    return asio_no_clock;
}

int sim_set_sample_rate(double rate) {
    if (sim_can_sample_rate(rate) != asio_ok) return asio_no_clock;
    sim.rate = rate;
    return asio_ok;
}

int sim_get_sample_rate(double* rate) {
    *rate = sim.rate;
    return asio_ok;
}

int sim_get_buffer_size(long* minimum, long* maximum, long* preferred, long* granularity) {
    if (!sim.initialised) return asio_not_present;
    const long b = sim.config->buffer_size;
    if (minimum) *minimum = b;
    if (maximum) *maximum = b;
    if (preferred) *preferred = b;
    if (granularity) *granularity = 0;
    return asio_ok;
}

int sim_output_ready() {
    return sim.config->output_ready ? asio_ok : asio_not_present;
}

// All channels are checked before any state changes, so a refused call leaves the driver as it
// was.
int sim_create_buffers(asio_buffer_info* infos, long count, long size,
                       const asio_callbacks* callbacks) {
    auto& s = sim;
    const asio_sim_config& c = *s.config;
    if (!s.initialised || !s.infos.empty() || s.started) return asio_invalid_mode;
    if (size != c.buffer_size) return asio_invalid_parameter;
    size_t bytes = 0;
    for (long i = 0; i < count; ++i) {
        const int n = infos[i].is_input ? c.inputs : c.outputs;
        if (infos[i].channel < 0 || infos[i].channel >= n) return asio_invalid_parameter;
        bytes += 2 * size_t(size) * size_t(asio_sample_bytes(type_of(infos[i])));
    }
    // Sized in full before pointers are taken, since growing it later would move the halves. With
    // 64 samples a 24-bit buffer has halves at 0 and 192, and the next buffer starts at 384.
    s.storage.assign(bytes, 0);
    s.history.assign(size_t(c.outputs) * asio_sim_history, 0);
    size_t at = 0;
    for (long i = 0; i < count; ++i) {
        const size_t half = size_t(size) * size_t(asio_sample_bytes(type_of(infos[i])));
        infos[i].buffers[0] = s.storage.data() + at;
        infos[i].buffers[1] = s.storage.data() + at + half;
        at += 2 * half;
    }
    // Copied after the pointers are filled in, because the switch works from this copy.
    s.infos.assign(infos, infos + count);
    s.callbacks = callbacks;
    s.time_info = callbacks->message &&
                  callbacks->message(asio_supports_time_info, 0, nullptr, nullptr) == 1 &&
                  callbacks->buffer_switch_time_info;
    return asio_ok;
}

// The history stays, so asio_sim_played still answers until sim_exit clears the config.
int sim_dispose_buffers() {
    if (sim.started) return asio_invalid_mode;
    sim.infos.clear();
    sim.storage.clear();
    sim.callbacks = nullptr;
    return asio_ok;
}

int sim_get_latencies(long* input, long* output) {
    if (sim.infos.empty()) return asio_not_present;
    if (input) *input = sim.config->input_latency;
    if (output) *output = sim.config->output_latency;
    return asio_ok;
}

int sim_start() {
    auto& s = sim;
    if (s.infos.empty() || s.started) return asio_invalid_mode;
    s.half = 0;
    s.position.store(0, std::memory_order_relaxed);
    s.started.store(true, std::memory_order_release);
    // Launched last, when half, position and started are set. Unpaced, the switches come from
    // asio_sim_run_switches.
    if (s.config->paced) s.thread = std::thread(sim_thread);
    return asio_ok;
}

// Once the join returns, no callback is running. In paced mode it must not be called from the
// host's callback, as the thread would join itself.
int sim_stop() {
    auto& s = sim;
    if (!s.started) return asio_ok;
    s.started.store(false, std::memory_order_release);
    if (s.thread.joinable()) s.thread.join();
    return asio_ok;
}

int sim_get_sample_position(int64_t* samples, int64_t* time_ns) {
    if (samples) *samples = sim.position.load(std::memory_order_relaxed);
    if (time_ns) *time_ns = 0;
    return asio_ok;
}

const asio_driver_ops sim_ops = {
    sim_load,
    sim_init,
    sim_exit,
    sim_get_channels,
    sim_get_channel_info,
    sim_can_sample_rate,
    sim_set_sample_rate,
    sim_get_sample_rate,
    sim_get_buffer_size,
    sim_output_ready,
    sim_create_buffers,
    sim_dispose_buffers,
    sim_get_latencies,
    sim_start,
    sim_stop,
    sim_get_sample_position,
};

}  // namespace

asio_driver_entry asio_sim_driver(asio_sim_config* config) {
    asio_driver_entry e{};
    copy_text(e.name, config->name);
    copy_text(e.description, config->name);
    e.ops = &sim_ops;
    e.context = config;
    return e;
}

// Runs on the caller's thread and returns the switches done: 0 when paced or stopped, fewer than
// count if the host stops the driver within a callback.
int asio_sim_run_switches(int count) {
    auto& s = sim;
    int ran = 0;
    for (; ran < count && s.config && !s.config->paced && s.started; ++ran)
        sim_switch();
    return ran;
}

// Meaningful for the last asio_sim_history samples played; an older t finds the newer sample that
// took its slot.
int32_t asio_sim_played(int channel, int64_t t) {
    if (!sim.config || channel < 0 || channel >= sim.config->outputs || t < 0 ||
        sim.history.empty())
        return 0;
    return history_at(channel, t);
}

int64_t asio_sim_position() {
    return sim.position.load(std::memory_order_relaxed);
}

// Sends the host a message as the driver would, on the caller's thread; 0 when no buffers exist or
// the host takes no messages.
long asio_sim_message(long selector, long value) {
    const asio_callbacks* cb = sim.callbacks;
    return cb && cb->message ? cb->message(selector, value, nullptr, nullptr) : 0;
}
