// ALSA implementation of the wave layer: interleaved S32_LE streams, a worker thread per open
// direction that moves each queued buffer through the PCM and then lets go of it. An output
// buffer is done once ALSA has taken all of it, up to one ALSA ring (about 100 ms) before it
// sounds. Pausing output only stops feeding it; a PCM that ran dry is recovered and counted.
#include "platform/wave_alsa.h"

#include <alsa/asoundlib.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <string_view>
#include <thread>

#include "base/text_field.h"

namespace {

constexpr int alsa_wait_ms = 20;             // a worker looks at its requests this often
constexpr unsigned alsa_buffer_us = 100000;  // ALSA ring: about 100 ms
constexpr unsigned alsa_period_us = 20000;

struct alsa_card;

// One open direction. The worker alone calls the PCM's transfer functions; the queue and the
// requests are guarded by lock.
struct alsa_port {
    alsa_card* card;
    wave_direction direction;
    snd_pcm_t* pcm;
    unsigned block;  // bytes per frame
    std::mutex lock;
    std::condition_variable wake;
    std::deque<wave_header*> queue;
    uint32_t offset;     // bytes of the head buffer already moved
    bool running;        // input started / output restarted
    bool reset_request;  // the caller waits until the worker has dropped and released
    bool quit;
    bool started;  // the PCM has been started (output is held until then)
    bool primed;   // output: frames written since the last prepare
    std::thread worker;
};

struct alsa_card {
    char pcm_name[32];
    std::atomic<alsa_port*> ports[2];  // open directions; changed only by the wave caller's thread
    std::atomic<bool> linked;          // capture and playback start together
};

std::mutex cards_lock;
std::deque<alsa_card> cards;  // every card ever listed; never shrinks, so pointers stay valid
void quiet(const char*, int, const char*, int, const char*, ...) {}

void silence_alsa() {
    static bool done = false;
    if (!done) snd_lib_error_set_handler(quiet);  // ALSA would print to stderr otherwise
    done = true;
}

alsa_card* card_named(const char* pcm_name) {
    std::lock_guard<std::mutex> hold(cards_lock);
    for (alsa_card& c : cards)
        if (std::string_view(c.pcm_name) == pcm_name) return &c;
    alsa_card& c = cards.emplace_back();
    copy_text(c.pcm_name, pcm_name);
    return &c;
}

snd_pcm_stream_t stream_of(wave_direction d) {
    return d == wave_input ? SND_PCM_STREAM_CAPTURE : SND_PCM_STREAM_PLAYBACK;
}

int open_error(int e) {
    if (e == -EBUSY) return wave_allocated;
    if (e == -ENOENT || e == -ENODEV || e == -ENXIO) return wave_no_driver;
    if (e == -ENOMEM) return wave_no_memory;
    return wave_error;
}

bool format_ok(const wave_format& f) {
    if (f.tag != wave_tag_pcm && f.tag != wave_tag_extensible) return false;
    if (f.tag == wave_tag_extensible &&
        (f.extra_size < wave_extensible_extra || f.valid_bits == 0 || f.valid_bits > 32))
        return false;
    return f.bits == 32 && f.channels >= 1 && f.block_align == 4 * f.channels && f.rate > 0;
}

// Sets the hardware parameters; with test_only it only asks whether they would be accepted.
int configure(snd_pcm_t* pcm, const wave_format& f, bool test_only) {
    snd_pcm_hw_params_t* hw;
    snd_pcm_hw_params_alloca(&hw);
    if (snd_pcm_hw_params_any(pcm, hw) < 0) return wave_error;
    if (snd_pcm_hw_params_set_rate_resample(pcm, hw, 0) < 0 ||
        snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED) < 0 ||
        snd_pcm_hw_params_set_format(pcm, hw, SND_PCM_FORMAT_S32_LE) < 0 ||
        snd_pcm_hw_params_set_channels(pcm, hw, f.channels) < 0 ||
        snd_pcm_hw_params_set_rate(pcm, hw, f.rate, 0) < 0)
        return wave_bad_format;
    if (test_only) return wave_ok;
    unsigned buffer = alsa_buffer_us, period = alsa_period_us;
    snd_pcm_hw_params_set_buffer_time_near(pcm, hw, &buffer, nullptr);
    snd_pcm_hw_params_set_period_time_near(pcm, hw, &period, nullptr);
    if (snd_pcm_hw_params(pcm, hw) < 0) return wave_bad_format;

    // Started by the workers, never by a write or read crossing a threshold.
    snd_pcm_sw_params_t* sw;
    snd_pcm_sw_params_alloca(&sw);
    snd_pcm_uframes_t boundary = 0;
    if (snd_pcm_sw_params_current(pcm, sw) < 0 ||
        snd_pcm_sw_params_get_boundary(sw, &boundary) < 0 ||
        snd_pcm_sw_params_set_start_threshold(pcm, sw, boundary) < 0 ||
        snd_pcm_sw_params(pcm, sw) < 0)
        return wave_error;
    return wave_ok;
}

void release_all(alsa_port& p) {
    bool head = true;
    for (wave_header* h : p.queue) {
        wave_release(h, head && p.direction == wave_input ? p.offset : 0);
        head = false;
    }
    p.queue.clear();
    p.offset = 0;
}

void start_pcm(alsa_port& p) {
    if (snd_pcm_state(p.pcm) == SND_PCM_STATE_PREPARED) snd_pcm_start(p.pcm);
    p.started = true;
}

// Moves what it can of the head buffer; called by the worker without the lock.
snd_pcm_sframes_t move_frames(alsa_port& p, char* data, snd_pcm_uframes_t frames) {
    const bool out = p.direction == wave_output;
    snd_pcm_sframes_t n =
        out ? snd_pcm_writei(p.pcm, data, frames) : snd_pcm_readi(p.pcm, data, frames);
    if (n == -EAGAIN) {
        if (out && !p.started) start_pcm(p);  // the ring is full: play it
        snd_pcm_wait(p.pcm, alsa_wait_ms);
        return 0;
    }
    if (n < 0) {
        if (snd_pcm_recover(p.pcm, int(n), 1) == 0) {
            p.started = p.primed = false;
            if (!out) start_pcm(p);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(alsa_wait_ms));
        }
        return 0;
    }
    p.primed = p.primed || (out && n > 0);
    return n;
}

void worker_main(alsa_port* port) {
    auto& p = *port;
    const bool out = p.direction == wave_output;
    std::unique_lock<std::mutex> hold(p.lock);
    while (!p.quit) {
        if (p.reset_request) {
            snd_pcm_drop(p.pcm);
            snd_pcm_prepare(p.pcm);
            p.started = p.primed = false;
            release_all(p);
            p.reset_request = false;
            p.wake.notify_all();
            continue;
        }
        if (!p.running || p.queue.empty()) {
            // A held output with buffers written into the ring plays once the queue runs dry.
            if (out && p.running && p.primed && !p.started) start_pcm(p);
            p.wake.wait_for(hold, std::chrono::milliseconds(alsa_wait_ms));
            continue;
        }
        // Capture starts on its own unless the playback it is linked to starts it.
        if (!out && !p.started) {
            if (!p.card->linked || !p.card->ports[wave_output])
                start_pcm(p);
            else if (snd_pcm_state(p.pcm) == SND_PCM_STATE_PREPARED) {
                p.wake.wait_for(hold, std::chrono::milliseconds(2));
                continue;
            }
        }
        wave_header* h = p.queue.front();
        char* data = h->data + p.offset;
        const snd_pcm_uframes_t frames = (h->length - p.offset) / p.block;
        hold.unlock();
        const snd_pcm_sframes_t n = frames ? move_frames(p, data, frames) : 0;
        hold.lock();
        p.offset += uint32_t(n) * p.block;
        if (h->length - p.offset < p.block) {
            p.queue.pop_front();
            const uint32_t moved = p.offset;
            p.offset = 0;
            wave_release(h, moved);
        }
    }
}

int alsa_open(void* context, wave_direction d, const wave_format& f, bool query, void** port) {
    auto& card = *static_cast<alsa_card*>(context);
    silence_alsa();
    if (!query && card.ports[d]) return wave_allocated;
    if (!format_ok(f)) return wave_bad_format;
    snd_pcm_t* pcm = nullptr;
    if (int e = snd_pcm_open(&pcm, card.pcm_name, stream_of(d), SND_PCM_NONBLOCK); e < 0)
        return open_error(e);
    if (int r = configure(pcm, f, query); r || query) {
        snd_pcm_close(pcm);
        return r;
    }
    snd_pcm_prepare(pcm);
    auto* p = new alsa_port{};
    p->card = &card;
    p->direction = d;
    p->pcm = pcm;
    p->block = f.block_align;
    card.ports[d] = p;
    if (card.ports[1 - d])
        card.linked = snd_pcm_link(card.ports[wave_input].load()->pcm,
                                   card.ports[wave_output].load()->pcm) == 0;
    p->worker = std::thread(worker_main, p);
    *port = p;
    return wave_ok;
}

void alsa_reset(void* port) {
    auto& p = *static_cast<alsa_port*>(port);
    std::unique_lock<std::mutex> hold(p.lock);
    p.running = false;
    p.reset_request = true;
    p.wake.notify_all();
    p.wake.wait(hold, [&] { return !p.reset_request; });
}

void alsa_close(void* port) {
    auto* p = static_cast<alsa_port*>(port);
    {
        std::lock_guard<std::mutex> hold(p->lock);
        p->quit = true;
        p->wake.notify_all();
    }
    p->worker.join();
    alsa_card& card = *p->card;
    if (card.linked) snd_pcm_unlink(p->pcm);
    card.linked = false;
    card.ports[p->direction] = nullptr;
    release_all(*p);
    snd_pcm_close(p->pcm);
    delete p;
}

void alsa_queue(void* port, wave_header* h) {
    auto& p = *static_cast<alsa_port*>(port);
    std::lock_guard<std::mutex> hold(p.lock);
    p.queue.push_back(h);
    p.wake.notify_all();
}

void alsa_run(void* port, bool running) {
    auto& p = *static_cast<alsa_port*>(port);
    std::lock_guard<std::mutex> hold(p.lock);
    p.running = running;
    p.wake.notify_all();
}

const wave_device_ops alsa_ops = {alsa_open,  alsa_close, alsa_queue, alsa_run,
                                  alsa_reset, nullptr,    nullptr};

bool can_open(const char* name, snd_pcm_stream_t stream) {
    snd_pcm_t* pcm = nullptr;
    if (snd_pcm_open(&pcm, name, stream, SND_PCM_NONBLOCK) < 0) return false;
    snd_pcm_close(pcm);
    return true;
}

}  // namespace

wave_card wave_alsa_card(const char* pcm_name, const char* product) {
    wave_card w{};
    copy_text(w.product, product);
    w.ops = &alsa_ops;
    w.context = card_named(pcm_name);
    return w;
}

int wave_alsa_cards(wave_card* list, int max) {
    silence_alsa();
    int n = 0;
    for (int card = -1; n < max && snd_card_next(&card) == 0 && card >= 0;) {
        char pcm_name[24];
        // The plug layer adapts the sample format to the card; rates stay exact (no resampling).
        std::snprintf(pcm_name, sizeof pcm_name, "plughw:%d", card);
        if (!can_open(pcm_name, SND_PCM_STREAM_PLAYBACK) ||
            !can_open(pcm_name, SND_PCM_STREAM_CAPTURE))
            continue;
        char* name = nullptr;
        if (snd_card_get_name(card, &name) < 0) name = nullptr;
        list[n++] = wave_alsa_card(pcm_name, name ? name : pcm_name);
        std::free(name);
    }
    return n;
}
