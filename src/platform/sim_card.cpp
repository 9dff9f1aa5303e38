// The simulated card: a frame clock that completes queued buffers when their time has come (or,
// in fast mode, one segment each time the caller comes back for it) and asks the world what the
// inputs record while the outputs play.
#include "platform/sim_card.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/text_field.h"

using sim_clock = std::chrono::steady_clock;

namespace {

struct sim_buffer {
    wave_header* header;
    bool asked;  // fast pacing: the caller found it not done once (it is playing)
};

struct sim_port {
    sim_card* card;
    wave_direction direction;
    bool open;
    bool running;  // input started, output not paused
    int channels;
    std::deque<sim_buffer> queue;  // buffers in the order they were queued
    uint32_t offset;               // frames of the head buffer already done
};

}  // namespace

// One card. Everything below is guarded by lock: the caller's thread queues and controls, the
// worker (real-time pacing only) completes buffers and calls the world.
struct sim_card {
    std::mutex lock;
    std::condition_variable wake;  // the worker waits on it for buffers, a start or the next due
    sim_port ports[2];
    int rate;
    bool overridden;  // use override_config instead of reading the settings
    sim_config override_config;
    sim_config config;                // read at the first open of a direction
    std::string settings_file;        // the simulator's INI file then ("" with override_config)
    const sim_world* override_world;  // used instead of the configured world when set
    const sim_world* world;
    bool fresh;  // the next start begins a run at frame 0
    bool clock_running;
    sim_clock::time_point t0;  // when frame 0 was (or would have been) due
    int64_t frame;             // frames completed in this run
    std::thread worker;
    bool quit;
    sim_card_counters counters;
    std::vector<int32_t> silence;  // output of a direction that has nothing queued
    std::vector<int32_t> discard;  // input of a direction that has nothing queued
};

namespace {

constexpr int64_t ns_per_s = 1000000000;

int64_t frames_at(const sim_card& c, sim_clock::time_point now) {
    int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now - c.t0).count();
    if (ns < 0) return 0;
    return ns / ns_per_s * c.rate + ns % ns_per_s * c.rate / ns_per_s;
}

// The time at which frame f is due, rounded up so that frames_at then reaches f.
sim_clock::time_point time_of(const sim_card& c, int64_t f) {
    int64_t ns = f / c.rate * ns_per_s + (f % c.rate * ns_per_s + c.rate - 1) / c.rate;
    return c.t0 + std::chrono::nanoseconds(ns);
}

int64_t frames_left(const sim_port& p, const wave_header* h) {
    return int64_t(h->length / (4u * unsigned(p.channels))) - p.offset;
}

bool pacing_fast(const sim_card& c) {
    return c.config.pacing == sim_fast;
}

void release_head(sim_port& p) {
    wave_header* h = p.queue.front().header;
    p.queue.pop_front();
    p.offset = 0;
    wave_release(h, h->length);
}

// Completes the buffers whose last frame is due by limit, whole buffers only, so the world
// hears each segment in one call. In fast mode a duplex card waits until both directions have a
// buffer, so input k always answers output k; in real time a direction with nothing queued
// plays silence or records into nothing meanwhile.
void advance(sim_card& c, int64_t limit) {
    sim_port& in = c.ports[wave_input];
    sim_port& out = c.ports[wave_output];
    const bool fast = pacing_fast(c);
    while (c.clock_running && c.frame < limit) {
        wave_header* hi = in.open && !in.queue.empty() ? in.queue.front().header : nullptr;
        wave_header* ho = out.open && !out.queue.empty() ? out.queue.front().header : nullptr;
        if (hi && frames_left(in, hi) <= 0) {
            release_head(in);
            continue;
        }
        if (ho && frames_left(out, ho) <= 0) {
            release_head(out);
            continue;
        }
        if (fast && ((in.open && !hi) || (out.open && !ho))) break;
        if (!hi && !ho) {  // nothing to play or fill: the time passes unrecorded
            c.frame = limit;
            break;
        }
        int64_t n = INT64_MAX;
        if (hi) n = std::min(n, frames_left(in, hi));
        if (ho) n = std::min(n, frames_left(out, ho));
        if (n > limit - c.frame) break;  // not yet due

        sim_segment s{};
        s.frames = int(n);
        s.first_frame = c.frame;
        s.rate = c.rate;
        s.output_channels = out.open ? out.channels : sim_channels;
        s.input_channels = in.open ? in.channels : sim_channels;
        if (ho) {
            s.output =
                reinterpret_cast<const int32_t*>(ho->data) + size_t(out.offset) * out.channels;
        } else {
            c.silence.assign(size_t(n) * s.output_channels, 0);
            s.output = c.silence.data();
            if (out.open) c.counters.underruns += n;
        }
        if (hi) {
            s.input = reinterpret_cast<int32_t*>(hi->data) + size_t(in.offset) * in.channels;
        } else {
            c.discard.resize(size_t(n) * s.input_channels);
            s.input = c.discard.data();
            if (in.open) c.counters.overruns += n;
        }
        c.world->process(c.world->context, s);

        c.frame += n;
        c.counters.frames = c.frame;
        if (hi && (in.offset += uint32_t(n), frames_left(in, hi) <= 0)) release_head(in);
        if (ho && (out.offset += uint32_t(n), frames_left(out, ho) <= 0)) release_head(out);
    }
}

// Real-time pacing: what is due by now.
void advance_now(sim_card& c) {
    advance(c, frames_at(c, sim_clock::now()));
}

// Fast pacing: the oldest segment, as long as the shortest head buffer of the open directions.
// A duplex card without a buffer in one direction waits for it.
void complete_oldest(sim_card& c) {
    int64_t n = INT64_MAX;
    for (const sim_port& p : c.ports) {
        if (!p.open) continue;
        if (p.queue.empty()) return;
        n = std::min(n, frames_left(p, p.queue.front().header));
    }
    if (n != INT64_MAX) advance(c, c.frame + std::max<int64_t>(n, 1));  // 1: empty heads go too
}

// The clock runs while every open direction runs; a fresh run waits for its first buffer.
void update_clock(sim_card& c) {
    bool any_open = false, all_running = true, any_queued = false;
    for (const sim_port& p : c.ports) {
        if (!p.open) continue;
        any_open = true;
        all_running = all_running && p.running;
        any_queued = any_queued || !p.queue.empty();
    }
    const bool run = any_open && all_running && (!c.fresh || any_queued);
    if (run && !c.clock_running) {
        if (c.fresh) {
            c.frame = 0;
            c.counters.frames = 0;
            const char* file = c.settings_file.empty() ? nullptr : c.settings_file.c_str();
            // A test's runs are numbered from its beginning: how often the card ran before it
            // (the probe check, for as long as the operator looked) does not change its noise.
            const uint64_t seed = sim_test_seed(c.config.seed, c.counters.tests - 1);
            c.world->start(c.world->context, {c.rate, sim_run_seed(seed, c.counters.test_runs),
                                              file, c.counters.test_runs});
            ++c.counters.runs;
            ++c.counters.test_runs;
            c.fresh = false;
        }
        c.t0 = sim_clock::now() - (time_of(c, c.frame) - c.t0);
        c.clock_running = true;
    } else if (!run && c.clock_running) {
        if (!pacing_fast(c)) advance_now(c);  // what was due before the stop still completes
        c.clock_running = false;
    }
    if (c.clock_running && !pacing_fast(c)) advance_now(c);
    c.wake.notify_all();
}

void worker_main(sim_card* card) {
    auto& c = *card;
    std::unique_lock<std::mutex> hold(c.lock);
    while (!c.quit) {
        if (!c.clock_running) {
            c.wake.wait(hold);
            continue;
        }
        advance_now(c);
        int64_t next = INT64_MAX;  // the frame at which the next buffer completes
        for (const sim_port& p : c.ports)
            if (p.open && !p.queue.empty())
                next = std::min(next, c.frame + frames_left(p, p.queue.front().header));
        if (next == INT64_MAX)
            c.wake.wait(hold);
        else
            c.wake.wait_until(hold, time_of(c, next));
    }
}

bool format_ok(const wave_format& f) {
    if (f.tag == wave_tag_extensible) {
        if (f.extra_size < wave_extensible_extra) return false;
        if (std::memcmp(f.sub_format, wave_pcm_sub_format, sizeof f.sub_format) != 0) return false;
        if (f.valid_bits == 0 || f.valid_bits > f.bits) return false;
        if (f.channel_mask & ~3u) return false;
        if (f.channel_mask && std::popcount(f.channel_mask) != f.channels) return false;
    } else if (f.tag != wave_tag_pcm) {
        return false;
    }
    return f.channels >= 1 && f.channels <= sim_channels && f.bits == 32 &&
           f.block_align == 4 * f.channels && f.rate >= sim_min_rate && f.rate <= sim_max_rate;
}

int sim_open(void* context, wave_direction d, const wave_format& f, bool query, void** port) {
    auto& c = *static_cast<sim_card*>(context);
    std::unique_lock<std::mutex> hold(c.lock);
    sim_port& p = c.ports[d];
    if (p.open && !query) return wave_allocated;
    const bool other_open = c.ports[1 - d].open;
    if (!format_ok(f) || (other_open && int(f.rate) != c.rate)) return wave_bad_format;
    if (query) return wave_ok;
    if (!other_open) {
        c.config = c.overridden ? c.override_config : sim_read_config();
        const char* file = c.overridden ? nullptr : sim_config_file();
        c.settings_file = file ? file : "";
        c.world = c.override_world ? c.override_world : sim_find_world(c.config.world);
        if (!c.world) c.world = sim_default_world();
        if (!c.world) return wave_no_driver;
        c.rate = int(f.rate);
        c.fresh = true;
        c.clock_running = false;
        c.frame = 0;
        c.quit = false;
        if (!pacing_fast(c)) c.worker = std::thread(worker_main, &c);
    }
    p.open = true;
    p.running = d == wave_output;  // output plays from open unless paused
    p.channels = f.channels;
    p.offset = 0;
    p.queue.clear();
    *port = &p;
    update_clock(c);
    return wave_ok;
}

void sim_close(void* port) {
    auto& p = *static_cast<sim_port*>(port);
    auto& c = *p.card;
    std::thread worker;
    {
        std::lock_guard<std::mutex> hold(c.lock);
        p.open = false;
        p.running = false;
        update_clock(c);
        if (!c.ports[1 - p.direction].open && c.worker.joinable()) {
            c.quit = true;
            c.wake.notify_all();
            worker = std::move(c.worker);
        }
    }
    if (worker.joinable()) worker.join();
}

void sim_queue(void* port, wave_header* h) {
    auto& p = *static_cast<sim_port*>(port);
    std::lock_guard<std::mutex> hold(p.card->lock);
    p.queue.push_back({h, false});
    update_clock(*p.card);
}

// Fast pacing plays a segment in the time between two looks at it: a buffer the caller finds
// not done once is done when it asks again (the card then completes its oldest segment, which
// is that buffer's for a caller that asks in order). A caller that polls so finds the segment it
// waits for done at each poll and never the one after it: never late, never a ring ahead.
void sim_ask(void* port, const wave_header* h) {
    auto& p = *static_cast<sim_port*>(port);
    auto& c = *p.card;
    if (!pacing_fast(c)) return;  // the settings change only at open, on this thread
    std::lock_guard<std::mutex> hold(c.lock);
    if (!c.clock_running) return;
    for (sim_buffer& b : p.queue) {
        if (b.header != h) continue;
        if (b.asked)
            complete_oldest(c);
        else
            b.asked = true;
        return;
    }
}

void sim_run_port(void* port, bool running) {
    auto& p = *static_cast<sim_port*>(port);
    std::lock_guard<std::mutex> hold(p.card->lock);
    p.running = running;
    update_clock(*p.card);
}

void sim_reset(void* port) {
    auto& p = *static_cast<sim_port*>(port);
    auto& c = *p.card;
    std::lock_guard<std::mutex> hold(c.lock);
    p.running = false;
    update_clock(c);
    const uint32_t block = 4u * unsigned(p.channels);
    bool head = true;
    for (const sim_buffer& b : p.queue) {
        wave_release(b.header, head && p.direction == wave_input ? p.offset * block : 0);
        head = false;
    }
    p.queue.clear();
    p.offset = 0;
    c.fresh = true;  // the next start is a new run
}

}  // namespace

const wave_device_ops sim_card_ops = {sim_open,  sim_close, sim_queue, sim_run_port,
                                      sim_reset, nullptr,   sim_ask};

sim_card* sim_new_card() {
    auto* c = new sim_card{};
    for (int d = 0; d < 2; ++d) {
        c->ports[d].card = c;
        c->ports[d].direction = wave_direction(d);
    }
    return c;
}

void sim_delete_card(sim_card* card) {
    delete card;
}

sim_card* sim_main_card() {
    static sim_card* const card = sim_new_card();  // lives for the whole process
    return card;
}

wave_card sim_card_entry(sim_card* card) {
    wave_card w{};
    copy_text(w.product, sim_card_name);
    w.ops = &sim_card_ops;
    w.context = card;
    return w;
}

sim_card_counters sim_counters(sim_card* card) {
    std::lock_guard<std::mutex> hold(card->lock);
    return card->counters;
}

void sim_card_reset(sim_card* card) {
    std::lock_guard<std::mutex> hold(card->lock);
    card->counters = sim_card_counters{};
}

void sim_card_begin_test(sim_card* card) {
    std::lock_guard<std::mutex> hold(card->lock);
    ++card->counters.tests;
    card->counters.test_runs = 0;
}

uint64_t sim_test_seed(uint64_t seed, int place) {
    return place == 0 ? seed : sim_run_seed(~seed, place);
}

uint64_t sim_run_seed(uint64_t seed, int run) {
    // splitmix64 of seed and run: neighbouring seeds and runs give unrelated streams
    uint64_t z = seed + 0x9e3779b97f4a7c15ull * uint64_t(run + 1);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

void sim_override_config(sim_card* card, const sim_config* config) {
    std::lock_guard<std::mutex> hold(card->lock);
    card->overridden = config != nullptr;
    if (config) card->override_config = *config;
}

void sim_override_world(sim_card* card, const sim_world* world) {
    std::lock_guard<std::mutex> hold(card->lock);
    card->override_world = world;
}
