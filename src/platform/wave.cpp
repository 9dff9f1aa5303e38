// The wave layer's device list and the operations common to every kind of device: argument
// checks, header bookkeeping and the still-playing answer.
#include "platform/wave.h"

#include <new>

#include "base/text_field.h"
#include "platform/sim_card.h"
#include "platform/wave_alsa.h"
#include "platform/wave_device.h"

struct wave_stream {
    const wave_card* card;
    wave_direction direction;
    void* port;
};

namespace {

// The device list. Touched only by the wave caller's thread.
struct wave_list {
    bool listed;                      // cards[] is filled
    int count;                        // devices listed
    wave_card cards[wave_max_cards];  // device number = index
    int still_playing;                // unprepare answers wave_still_playing
};
wave_list list;

wave_list& listed_cards() {
    auto& l = list;
    if (!l.listed) {
        l.count = wave_alsa_cards(l.cards, wave_max_cards - 1);
        l.cards[l.count++] = sim_card_entry(sim_main_card());
        l.listed = true;
    }
    return l;
}

int open_stream(wave_stream** stream, int device, wave_direction direction,
                const wave_format& format, unsigned flags) {
    auto& l = listed_cards();
    if (device < 0 || device >= l.count) return wave_bad_device;
    const bool query = (flags & wave_query_only) != 0;
    if (!query && !stream) return wave_error;
    const wave_card* card = &l.cards[device];
    void* port = nullptr;
    if (int r = card->ops->open(card->context, direction, format, query, &port)) return r;
    if (query) return wave_ok;
    auto* s = new (std::nothrow) wave_stream{card, direction, port};
    if (!s) {
        card->ops->reset(port);
        card->ops->close(port);
        return wave_no_memory;
    }
    *stream = s;
    return wave_ok;
}

bool bad(const wave_stream* stream, wave_direction direction) {
    return !stream || stream->direction != direction;
}

int prepare_header(wave_stream* stream, wave_direction direction, wave_header* header) {
    if (bad(stream, direction)) return wave_bad_handle;
    if (!header || (!header->data && header->length)) return wave_error;
    header->prepared = true;
    return wave_ok;
}

int unprepare_header(wave_stream* stream, wave_direction direction, wave_header* header) {
    if (bad(stream, direction)) return wave_bad_handle;
    if (!header) return wave_error;
    if (wave_header_queued(*header)) {
        ++list.still_playing;
        return wave_still_playing;
    }
    header->prepared = false;
    return wave_ok;
}

int queue_buffer(wave_stream* stream, wave_direction direction, wave_header* header) {
    if (bad(stream, direction)) return wave_bad_handle;
    if (!header || !header->prepared || wave_header_queued(*header)) return wave_error;
    header->bytes_recorded = 0;
    header->queued_on = stream;
    header->flags.store(wave_flag_in_queue, std::memory_order_release);
    stream->card->ops->queue(stream->port, header);
    return wave_ok;
}

int run_stream(wave_stream* stream, wave_direction direction, bool running) {
    if (bad(stream, direction)) return wave_bad_handle;
    stream->card->ops->run(stream->port, running);
    return wave_ok;
}

int reset_stream(wave_stream* stream, wave_direction direction) {
    if (bad(stream, direction)) return wave_bad_handle;
    stream->card->ops->reset(stream->port);
    return wave_ok;
}

int close_stream(wave_stream* stream, wave_direction direction) {
    if (bad(stream, direction)) return wave_bad_handle;
    stream->card->ops->reset(stream->port);
    stream->card->ops->close(stream->port);
    delete stream;
    return wave_ok;
}

}  // namespace

void wave_release(wave_header* header, uint32_t bytes_recorded) {
    header->bytes_recorded = bytes_recorded;
    header->flags.store(wave_flag_done, std::memory_order_release);
}

bool wave_header_done(const wave_header& h) {
    // A queued header's stream stays open until the device has let go of it (close resets).
    if (wave_header_queued(h) && h.queued_on) {
        const wave_stream& s = *h.queued_on;
        if (s.card->ops->ask) s.card->ops->ask(s.port, &h);
    }
    return (h.flags.load(std::memory_order_acquire) & wave_flag_done) != 0;
}

void wave_install_cards(const wave_card* cards, int count) {
    auto& l = list;
    l.count = 0;
    for (int i = 0; i < count && i < wave_max_cards; ++i)
        l.cards[l.count++] = cards[i];
    l.listed = true;
}

void wave_reset() {
    list = wave_list{};
}

int wave_still_playing_count() {
    return list.still_playing;
}

int wave_out_count() {
    return listed_cards().count;
}

int wave_out_product_name(int device, char* name, std::size_t capacity) {
    auto& l = listed_cards();
    if (device < 0 || device >= l.count) return wave_bad_device;
    if (!name) return wave_error;
    copy_text(name, capacity, l.cards[device].product);
    return wave_ok;
}

int wave_in_open(wave_stream** stream, int device, const wave_format& format, unsigned flags) {
    return open_stream(stream, device, wave_input, format, flags);
}
int wave_out_open(wave_stream** stream, int device, const wave_format& format, unsigned flags) {
    return open_stream(stream, device, wave_output, format, flags);
}

int wave_in_prepare_header(wave_stream* stream, wave_header* header) {
    return prepare_header(stream, wave_input, header);
}
int wave_in_unprepare_header(wave_stream* stream, wave_header* header) {
    return unprepare_header(stream, wave_input, header);
}
int wave_out_prepare_header(wave_stream* stream, wave_header* header) {
    return prepare_header(stream, wave_output, header);
}
int wave_out_unprepare_header(wave_stream* stream, wave_header* header) {
    return unprepare_header(stream, wave_output, header);
}

int wave_in_add_buffer(wave_stream* stream, wave_header* header) {
    return queue_buffer(stream, wave_input, header);
}
int wave_out_write(wave_stream* stream, wave_header* header) {
    return queue_buffer(stream, wave_output, header);
}

int wave_in_start(wave_stream* stream) {
    return run_stream(stream, wave_input, true);
}
int wave_in_stop(wave_stream* stream) {
    return run_stream(stream, wave_input, false);
}
int wave_in_reset(wave_stream* stream) {
    return reset_stream(stream, wave_input);
}
int wave_out_pause(wave_stream* stream) {
    return run_stream(stream, wave_output, false);
}
int wave_out_restart(wave_stream* stream) {
    return run_stream(stream, wave_output, true);
}
int wave_out_reset(wave_stream* stream) {
    return reset_stream(stream, wave_output);
}

int wave_out_set_volume(wave_stream* stream, uint32_t volume) {
    if (bad(stream, wave_output)) return wave_bad_handle;
    auto* set = stream->card->ops->set_volume;
    return set ? set(stream->port, volume) : wave_ok;
}

int wave_in_close(wave_stream* stream) {
    return close_stream(stream, wave_input);
}
int wave_out_close(wave_stream* stream) {
    return close_stream(stream, wave_output);
}
