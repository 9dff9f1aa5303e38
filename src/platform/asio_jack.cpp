// The ASIO-type drivers over libjack: one client per loaded driver, one port per used channel,
// the process callback converting between JACK's floats and the 32-bit integer halves around
// the host's buffer switch, and JACK's notifications turned into the host's messages.
#include "platform/asio_jack.h"

#include <jack/jack.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "base/text_field.h"

namespace {

// [SECTION] State

inline constexpr int jk_max_servers = 8;
inline constexpr int jk_max_channels = 32;
inline constexpr int jk_port_name = 128;

// Server names of the list entries (the entries' contexts point here).
struct jk_names {
    char server[jk_max_servers][64];
};
jk_names names;

struct jk_channel {
    char port[jk_port_name];  // the physical port's full name
};

// One of our ports: registered on first use and kept, with the connection it has.
struct jk_slot {
    std::atomic<jack_port_t*> port;
    int wired;  // 0 none, 1 to its physical port, 2 output to input inside the server
};

// The loaded driver, over a client that stays open (and active, its ports registered and
// connected) from one load to the next of the same server: a JACK graph change can itself cost
// the server a cycle, which a run must not start with. The caller's thread owns every field; the
// process thread reads the buffer records, ports and callbacks only while started, and owns
// half and the halves then. The hand-over: the process thread raises in_process and then reads
// started; stop clears started and waits until in_process is down (both sequentially consistent,
// so one of them sees the other), which takes at most one callback.
struct jk_driver {
    const char* server;  // nullptr when none is loaded
    char resident[64];   // the server the open client belongs to
    jack_client_t* client;
    bool active;
    int n_in, n_out;
    jk_channel in[jk_max_channels], out[jk_max_channels];
    jk_slot in_slot[jk_max_channels], out_slot[jk_max_channels];
    jack_nframes_t size;  // the period the buffers were made for
    std::vector<asio_buffer_info> infos;
    std::vector<jack_port_t*> ports;  // one per buffer record
    std::vector<int32_t> storage;
    bool time_info;
    std::atomic<const asio_callbacks*> callbacks;
    std::atomic<bool> started;     // the switch runs
    std::atomic<bool> in_process;  // the process callback is running
    std::atomic<bool> gone;        // the server shut the client down
    std::atomic<bool> rewire;      // a connection of ours went away between runs
    std::atomic<int64_t> position;
    long half;
};
jk_driver jk;

bool loopback = false;
bool loopback_read = false;

bool loopback_on() {
    if (!loopback_read) {
        const char* v = std::getenv("EVOKA_JACK_LOOPBACK");
        if (v && v[0] == '1') loopback = true;
        loopback_read = true;
    }
    return loopback;
}

void quiet(const char*) {}

void silence_library() {
    static bool done = false;
    if (done) return;
    jack_set_error_function(quiet);
    jack_set_info_function(quiet);
    done = true;
}

// A server that is there but answers with a communication error (it may still be busy with a
// client that just left) is asked again a few times; an absent server fails at once.
jack_client_t* open_client(const char* server, const char* client_name) {
    silence_library();
    const auto options = jack_options_t(JackNoStartServer | JackServerName);
    for (int attempt = 0; attempt < 5; ++attempt) {
        jack_status_t status{};
        if (jack_client_t* c = jack_client_open(client_name, options, &status, server)) return c;
        if (!(status & JackServerError)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return nullptr;
}

// [SECTION] Notifications (JACK's threads)

long send(long selector, long value) {
    const asio_callbacks* cb = jk.callbacks.load(std::memory_order_acquire);
    return cb && cb->message ? cb->message(selector, value, nullptr, nullptr) : 0;
}

void on_shutdown(jack_status_t, const char*, void*) {
    jk.gone.store(true, std::memory_order_release);
    send(asio_reset_request, 0);
}

int on_xrun(void*) {
    if (jk.started.load(std::memory_order_acquire)) send(asio_resync_request, 0);
    return 0;
}

int on_buffer_size(jack_nframes_t n, void*) {
    if (jk.callbacks.load(std::memory_order_acquire) && n != jk.size)
        send(asio_buffer_size_change, long(n));
    return 0;
}

int on_sample_rate(jack_nframes_t rate, void*) {
    const asio_callbacks* cb = jk.callbacks.load(std::memory_order_acquire);
    if (cb && cb->sample_rate_changed) cb->sample_rate_changed(double(rate));
    return 0;
}

bool ours(jack_port_id_t id) {
    const jack_port_t* p = jack_port_by_id(jk.client, id);
    return p && jack_port_is_mine(jk.client, p);
}

// A connection of one of our ports removed while the switch runs: a port went away (or someone
// took the cable out); the run cannot go on as it was set up. Between runs the ports are wired
// again at the next create_buffers.
void on_connect(jack_port_id_t a, jack_port_id_t b, int connect, void*) {
    if (connect || !(ours(a) || ours(b))) return;
    if (jk.started.load())
        send(asio_reset_request, 0);
    else
        jk.rewire.store(true);
}

// [SECTION] The process callback

void write_silence(jack_nframes_t n) {
    for (jk_slot& slot : jk.out_slot) {
        jack_port_t* p = slot.port.load(std::memory_order_acquire);
        auto* out = p ? static_cast<float*>(jack_port_get_buffer(p, n)) : nullptr;
        if (out) std::memset(out, 0, sizeof(float) * n);
    }
}

void run_switch(jack_nframes_t n) {
    auto& s = jk;
    const long h = s.half;
    // Inputs first: with a loopback connection the input port reads the output port's memory,
    // which still holds the period written in the cycle before.
    for (size_t i = 0; i < s.infos.size(); ++i) {
        if (!s.infos[i].is_input) continue;
        const auto* in = static_cast<const float*>(jack_port_get_buffer(s.ports[i], n));
        auto* half = static_cast<int32_t*>(s.infos[i].buffers[h]);
        for (jack_nframes_t k = 0; k < n; ++k)
            half[k] = in ? asio_jack_to_int(in[k]) : 0;
    }
    const int64_t pos = s.position.load(std::memory_order_relaxed);
    const asio_callbacks* cb = s.callbacks.load(std::memory_order_acquire);
    if (s.time_info) {
        asio_time time{pos, int64_t(jack_get_time()) * 1000, 3};
        cb->buffer_switch_time_info(&time, h, 1);
    } else {
        cb->buffer_switch(h, 1);
    }
    for (size_t i = 0; i < s.infos.size(); ++i) {
        if (s.infos[i].is_input) continue;
        auto* out = static_cast<float*>(jack_port_get_buffer(s.ports[i], n));
        const auto* half = static_cast<const int32_t*>(s.infos[i].buffers[h]);
        for (jack_nframes_t k = 0; out && k < n; ++k)
            out[k] = asio_jack_to_float(half[k]);
    }
    s.half = 1 - h;
    s.position.store(pos + n, std::memory_order_relaxed);
}

int on_process(jack_nframes_t n, void*) {
    auto& s = jk;
    s.in_process.store(true);
    if (s.started.load() && n == s.size)
        run_switch(n);
    else
        write_silence(n);
    s.in_process.store(false);
    return 0;
}

// [SECTION] The call set

int read_ports(unsigned long flags, jk_channel* channels) {
    const char** list =
        jack_get_ports(jk.client, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsPhysical | flags);
    int n = 0;
    for (; list && list[n] && n < jk_max_channels; ++n)
        copy_text(channels[n].port, list[n]);
    if (list) jack_free(list);
    return n;
}

int jk_load(void* context) {
    jk.server = static_cast<const char*>(context);
    return asio_ok;
}

void close_client() {
    auto& s = jk;
    if (s.client) jack_client_close(s.client);
    s.client = nullptr;
    s.active = false;
    s.resident[0] = 0;
    for (int c = 0; c < jk_max_channels; ++c) {
        s.in_slot[c].port.store(nullptr);
        s.out_slot[c].port.store(nullptr);
        s.in_slot[c].wired = s.out_slot[c].wired = 0;
    }
}

// The client of the loaded server: the resident one when it belongs to that server and the
// server is still there, else a new one, active at once (it plays silence until a start).
int jk_init(asio_driver_info* info) {
    auto& s = jk;
    if (s.client && (s.gone.load() || std::strcmp(s.resident, s.server) != 0)) close_client();
    if (!s.client) {
        s.gone.store(false);
        s.client = open_client(s.server, "evoka");
        if (!s.client) {
            if (info) std::snprintf(info->error, sizeof info->error, "no JACK server %s", s.server);
            return asio_hw_malfunction;
        }
        copy_text(s.resident, s.server);
        jack_set_process_callback(s.client, on_process, nullptr);
        jack_set_xrun_callback(s.client, on_xrun, nullptr);
        jack_set_buffer_size_callback(s.client, on_buffer_size, nullptr);
        jack_set_sample_rate_callback(s.client, on_sample_rate, nullptr);
        jack_set_port_connect_callback(s.client, on_connect, nullptr);
        jack_on_info_shutdown(s.client, on_shutdown, nullptr);
        if (jack_activate(s.client) != 0) {
            close_client();
            return asio_hw_malfunction;
        }
        s.active = true;
    }
    // Physical playback ports take our output (they are inputs of the graph), and the reverse.
    s.n_out = read_ports(JackPortIsInput, s.out);
    s.n_in = read_ports(JackPortIsOutput, s.in);
    if (info) {
        info->driver_version = 1;
        std::snprintf(info->name, sizeof info->name, "JACK %s", s.server);
    }
    return asio_ok;
}

int jk_stop();
int jk_dispose_buffers();

// The client stays with its server for the next load (asio_jack_release closes it).
void jk_exit() {
    auto& s = jk;
    jk_stop();
    jk_dispose_buffers();
    s.server = nullptr;
    s.n_in = s.n_out = 0;
}

bool usable() {
    return jk.client && !jk.gone.load(std::memory_order_acquire);
}

int jk_get_channels(long* inputs, long* outputs) {
    if (!usable()) return asio_not_present;
    if (inputs) *inputs = jk.n_in;
    if (outputs) *outputs = jk.n_out;
    return asio_ok;
}

int jk_get_channel_info(asio_channel_info* info) {
    const int count = info->is_input ? jk.n_in : jk.n_out;
    if (!usable() || info->channel < 0 || info->channel >= count) return asio_not_present;
    const jk_channel& c = info->is_input ? jk.in[info->channel] : jk.out[info->channel];
    copy_text(info->name, c.port);
    info->type = asio_int32_lsb;
    info->group = 0;
    info->is_active = 0;
    for (const asio_buffer_info& b : jk.infos)
        if (b.is_input == info->is_input && b.channel == info->channel) info->is_active = 1;
    return asio_ok;
}

int jk_can_sample_rate(double rate) {
    if (!usable()) return asio_not_present;
    return rate == double(jack_get_sample_rate(jk.client)) ? asio_ok : asio_no_clock;
}

int jk_set_sample_rate(double rate) {
    return jk_can_sample_rate(rate);  // the server runs at one rate, which a client cannot set
}

int jk_get_sample_rate(double* rate) {
    if (!usable()) return asio_not_present;
    *rate = double(jack_get_sample_rate(jk.client));
    return asio_ok;
}

int jk_get_buffer_size(long* minimum, long* maximum, long* preferred, long* granularity) {
    if (!usable()) return asio_not_present;
    const long b = long(jack_get_buffer_size(jk.client));
    if (minimum) *minimum = b;
    if (maximum) *maximum = b;
    if (preferred) *preferred = b;
    if (granularity) *granularity = 0;
    return asio_ok;
}

int jk_output_ready() {
    return asio_not_present;  // the outputs are taken right after the switch returns
}

// Our port of a channel, registered on first use; nullptr when JACK refuses.
jack_port_t* port_of(long is_input, long channel) {
    jk_slot& slot = is_input ? jk.in_slot[channel] : jk.out_slot[channel];
    if (jack_port_t* p = slot.port.load()) return p;
    char name[32];
    std::snprintf(name, sizeof name, "%s_%ld", is_input ? "in" : "out", channel + 1);
    jack_port_t* p = jack_port_register(jk.client, name, JACK_DEFAULT_AUDIO_TYPE,
                                        is_input ? JackPortIsInput : JackPortIsOutput, 0);
    slot.port.store(p, std::memory_order_release);
    return p;
}

bool linked(int r) {
    return r == 0 || r == EEXIST;
}

// Wires channel c of a direction as the loopback setting asks, undoing the other wiring first;
// false when JACK refuses. Loopback wiring is made from the output side.
bool wire(long is_input, long c) {
    auto& s = jk;
    jk_slot& slot = is_input ? s.in_slot[c] : s.out_slot[c];
    const int want = loopback_on() ? 2 : 1;
    if (slot.wired == want) return true;
    const char* ours = jack_port_name(slot.port.load());
    const jk_channel& phys = is_input ? s.in[c] : s.out[c];
    jack_port_t* partner = is_input ? nullptr : s.in_slot[c].port.load();
    if (slot.wired == 1) {
        if (is_input)
            jack_disconnect(s.client, phys.port, ours);
        else
            jack_disconnect(s.client, ours, phys.port);
    } else if (slot.wired == 2 && partner) {
        jack_disconnect(s.client, ours, jack_port_name(partner));
    }
    slot.wired = 0;
    bool ok = true;
    if (want == 1)
        ok = is_input ? linked(jack_connect(s.client, phys.port, ours))
                      : linked(jack_connect(s.client, ours, phys.port));
    else if (!is_input && partner)
        ok = linked(jack_connect(s.client, ours, jack_port_name(partner)));
    if (ok) slot.wired = want;
    return ok;
}

int jk_create_buffers(asio_buffer_info* infos, long count, long size,
                      const asio_callbacks* callbacks) {
    auto& s = jk;
    if (!usable() || !s.infos.empty() || s.started) return asio_invalid_mode;
    if (jack_nframes_t(size) != jack_get_buffer_size(s.client)) return asio_invalid_parameter;
    for (long i = 0; i < count; ++i) {
        const int n = infos[i].is_input ? s.n_in : s.n_out;
        if (infos[i].channel < 0 || infos[i].channel >= n) return asio_invalid_parameter;
    }
    s.size = jack_nframes_t(size);
    s.storage.assign(size_t(count) * 2 * size_t(size), 0);
    s.ports.assign(size_t(count), nullptr);
    s.infos.assign(infos, infos + count);
    for (long i = 0; i < count; ++i) {
        asio_buffer_info& b = s.infos[size_t(i)];
        b.buffers[0] = s.storage.data() + size_t(i) * 2 * size_t(size);
        b.buffers[1] = static_cast<int32_t*>(b.buffers[0]) + size;
        infos[i].buffers[0] = b.buffers[0];
        infos[i].buffers[1] = b.buffers[1];
        s.ports[size_t(i)] = port_of(b.is_input, b.channel);
        if (!s.ports[size_t(i)]) {
            jk_dispose_buffers();
            return asio_hw_malfunction;
        }
    }
    if (s.rewire.exchange(false)) {
        for (int c = 0; c < jk_max_channels; ++c)
            s.in_slot[c].wired = s.out_slot[c].wired = 0;
    }
    // Inputs first, so that a loopback finds its input port registered.
    for (int pass = 1; pass >= 0; --pass)
        for (const asio_buffer_info& b : s.infos)
            if (b.is_input == pass && !wire(b.is_input, b.channel)) {
                jk_dispose_buffers();
                return asio_hw_malfunction;
            }
    s.time_info = callbacks->message &&
                  callbacks->message(asio_supports_time_info, 0, nullptr, nullptr) == 1 &&
                  callbacks->buffer_switch_time_info;
    s.callbacks.store(callbacks, std::memory_order_release);
    return asio_ok;
}

int jk_dispose_buffers() {
    auto& s = jk;
    if (s.started) return asio_invalid_mode;
    s.callbacks.store(nullptr, std::memory_order_release);
    s.ports.clear();
    s.infos.clear();
    s.storage.clear();
    return asio_ok;
}

// The latency of the physical port of the first used channel of a direction, samples.
long port_latency(bool input) {
    for (const asio_buffer_info& b : jk.infos) {
        if ((b.is_input != 0) != input) continue;
        const jk_channel& c = input ? jk.in[b.channel] : jk.out[b.channel];
        jack_port_t* p = jack_port_by_name(jk.client, c.port);
        if (!p) return 0;
        jack_latency_range_t r{};
        jack_port_get_latency_range(p, input ? JackCaptureLatency : JackPlaybackLatency, &r);
        return long(r.max);
    }
    return 0;
}

int jk_get_latencies(long* input, long* output) {
    if (!usable() || jk.infos.empty()) return asio_not_present;
    // Through a loopback connection a period written in one cycle is read in the next.
    const long in = loopback_on() ? long(jk.size) : port_latency(true);
    const long out = loopback_on() ? 0 : port_latency(false);
    if (input) *input = in;
    if (output) *output = out;
    return asio_ok;
}

int jk_start() {
    auto& s = jk;
    if (s.infos.empty() || s.started) return asio_invalid_mode;
    if (!usable() || !s.active) return asio_hw_malfunction;
    s.half = 0;
    s.position.store(0, std::memory_order_relaxed);
    s.started.store(true);  // publishes the buffer records to the process thread
    return asio_ok;
}

// After started is down the process callback touches nothing of the run; one that had already
// seen it up is waited out (it never blocks, so this takes at most one callback).
int jk_stop() {
    auto& s = jk;
    if (!s.started) return asio_ok;
    s.started.store(false);
    while (s.in_process.load())
        std::this_thread::yield();
    return asio_ok;
}

int jk_get_sample_position(int64_t* samples, int64_t* time_ns) {
    if (samples) *samples = jk.position.load(std::memory_order_relaxed);
    if (time_ns) *time_ns = jk.client ? int64_t(jack_get_time()) * 1000 : 0;
    return asio_ok;
}

const asio_driver_ops jk_ops = {
    jk_load,
    jk_init,
    jk_exit,
    jk_get_channels,
    jk_get_channel_info,
    jk_can_sample_rate,
    jk_set_sample_rate,
    jk_get_sample_rate,
    jk_get_buffer_size,
    jk_output_ready,
    jk_create_buffers,
    jk_dispose_buffers,
    jk_get_latencies,
    jk_start,
    jk_stop,
    jk_get_sample_position,
};

void add_server(asio_driver_entry* drivers, int max, int& n, int& named, const char* server) {
    if (n >= max || named >= jk_max_servers || !server[0]) return;
    for (int i = 0; i < named; ++i)
        if (std::strcmp(names.server[i], server) == 0) return;
    if (!asio_jack_server_answers(server)) return;
    copy_text(names.server[named], server);
    asio_driver_entry& e = drivers[n++];
    e = asio_driver_entry{};
    copy_text(e.name, server);
    std::snprintf(e.description, sizeof e.description, "JACK server %s", server);
    e.ops = &jk_ops;
    e.context = names.server[named++];
}

}  // namespace

int asio_jack_drivers(asio_driver_entry* drivers, int max) {
    int n = 0;
    int named = 0;
    const char* def = std::getenv("JACK_DEFAULT_SERVER");
    add_server(drivers, max, n, named, def && def[0] ? def : "default");
    if (const char* more = std::getenv("EVOKA_JACK_SERVERS")) {
        char server[64];
        while (*more) {
            size_t len = std::strcspn(more, ",");
            copy_text(server, std::string_view(more, len));
            add_server(drivers, max, n, named, server);
            more += len;
            if (*more == ',') ++more;
        }
    }
    return n;
}

void asio_jack_release() {
    jk_exit();
    close_client();
}

void asio_jack_set_loopback(bool on) {
    loopback = on;
    loopback_read = true;
}

bool asio_jack_server_answers(const char* server) {
    jack_client_t* c = open_client(server, "evoka_probe");
    if (!c) return false;
    jack_client_close(c);
    return true;
}

int32_t asio_jack_to_int(float x) {
    const double v = std::nearbyint(double(x) * 2147483648.0);
    if (std::isnan(v)) return 0;
    if (v <= double(INT32_MIN)) return INT32_MIN;
    if (v >= double(INT32_MAX)) return INT32_MAX;
    return int32_t(v);
}

float asio_jack_to_float(int32_t v) {
    return float(double(v) / 2147483648.0);
}
