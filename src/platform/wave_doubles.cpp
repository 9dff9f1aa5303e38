// Quirky wave devices for tests: a simulated card behind a thin layer that changes one thing.
#include "platform/wave_doubles.h"

#include <chrono>
#include <thread>
#include <vector>

#include "base/text_field.h"
#include "platform/sim_card.h"

namespace {

struct double_card {
    sim_card* sim;
    int hold_ms;  // 0: releases at reset like the simulated card
};

// A port of a double: the simulated port and the buffers it was given.
struct double_port {
    double_card* card;
    void* inner;
    std::vector<wave_header*> queued;  // in queue order, pruned at reset
    std::thread holder;                // lets go of the held buffer later
};

wave_double_counts counts;  // wave caller's thread only

int double_open(void* context, wave_direction d, const wave_format& f, bool query, void** port) {
    auto& card = *static_cast<double_card*>(context);
    void* inner = nullptr;
    if (int r = sim_card_ops.open(card.sim, d, f, query, &inner)) return r;
    if (!query) *port = new double_port{&card, inner, {}, {}};
    return wave_ok;
}

int extensible_open(void* context, wave_direction d, const wave_format& f, bool query,
                    void** port) {
    if (f.tag == wave_tag_pcm) {
        if (!query) ++counts.pcm_refused;
        return wave_bad_format;
    }
    const int r = double_open(context, d, f, query, port);
    if (r == wave_ok && !query) ++counts.extensible_opened;
    return r;
}

void join_holder(double_port& p) {
    if (p.holder.joinable()) p.holder.join();
}

void double_close(void* port) {
    auto* p = static_cast<double_port*>(port);
    join_holder(*p);
    sim_card_ops.close(p->inner);
    delete p;
}

void double_queue(void* port, wave_header* h) {
    auto& p = *static_cast<double_port*>(port);
    p.queued.push_back(h);
    sim_card_ops.queue(p.inner, h);
}

void double_run(void* port, bool running) {
    sim_card_ops.run(static_cast<double_port*>(port)->inner, running);
}

void double_reset(void* port) {
    auto& p = *static_cast<double_port*>(port);
    join_holder(p);
    wave_header* held = nullptr;
    for (wave_header* h : p.queued)
        if (wave_header_queued(*h)) {
            held = h;
            break;
        }
    p.queued.clear();
    sim_card_ops.reset(p.inner);
    if (!held || p.card->hold_ms <= 0) return;
    // Take the buffer back as if the driver had not yet returned it.
    held->flags.store(wave_flag_in_queue, std::memory_order_release);
    const int ms = p.card->hold_ms;
    p.holder = std::thread([held, ms] {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        wave_release(held, held->bytes_recorded);
    });
}

void double_ask(void* port, const wave_header* h) {
    sim_card_ops.ask(static_cast<double_port*>(port)->inner, h);
}

const wave_device_ops extensible_ops = {extensible_open, double_close, double_queue, double_run,
                                        double_reset,    nullptr,      double_ask};
const wave_device_ops held_ops = {double_open,  double_close, double_queue, double_run,
                                  double_reset, nullptr,      double_ask};

wave_card make_entry(const char* product, const wave_device_ops* ops, double_card* card) {
    wave_card w{};
    copy_text(w.product, product);
    w.ops = ops;
    w.context = card;
    return w;
}

}  // namespace

wave_card wave_double_extensible_only() {
    static double_card card{sim_new_card(), 0};
    return make_entry("Extensible Only", &extensible_ops, &card);
}

wave_card wave_double_held_after_reset(int hold_ms) {
    static double_card card{sim_new_card(), 0};
    card.hold_ms = hold_ms;
    return make_entry("Held After Reset", &held_ops, &card);
}

wave_double_counts wave_double_counters() {
    return counts;
}
