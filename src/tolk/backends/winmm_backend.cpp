// The wave backend: the library's devices over the wave layer (platform/wave.h), 32-bit samples
// with all channels interleaved, finished segments found by polling the headers' done flags.
#include <chrono>
#include <mutex>
#include <thread>

#include "platform/wave.h"
#include "tolk/card_db.h"
#include "tolk/io_backend.h"

namespace {

// [SECTION] Backend state

// One wave device: the input and output of the same wave device index.
struct win_device {
    wave_stream* in;       // input stream, nullptr when closed
    wave_stream* out;      // output stream, nullptr when closed
    wave_header* in_hdr;   // n_seg headers over the device input buffers, while prepared
    wave_header* out_hdr;  // n_seg headers over the device output buffers
    int n_in_hdr, n_out_hdr;
    bool extensible;  // only the extensible tag opened: try it first from now on
};

// Touched only by the library caller's thread.
struct win_backend {
    int first_device;                // global number of wave device 0
    win_device dev[io_max_devices];  // by wave device index
    char name[80];                   // the answer of the last dev_name
    std::mutex start_lock;           // keeps the input and output start calls together
};
win_backend win;

constexpr int win_bytes_per_sample = 4;

win_device& win_dev(int device) {
    return win.dev[device - win.first_device];
}
int win_index(int device) {
    return device - win.first_device;
}

wave_format win_format(int channels, int mask, uint32_t rate, int valid_bits, bool extensible,
                       bool query) {
    wave_format f{};
    f.tag = extensible ? wave_tag_extensible : wave_tag_pcm;
    f.channels = uint16_t(channels);
    f.rate = rate;
    f.block_align = uint16_t(win_bytes_per_sample * channels);
    f.bytes_per_second = query ? 0 : f.block_align * rate;
    f.bits = 8 * win_bytes_per_sample;
    f.extra_size = wave_extensible_extra;
    f.valid_bits = uint16_t(valid_bits);
    f.channel_mask = uint32_t(mask);
    for (int i = 0; i < 16; ++i)
        f.sub_format[i] = wave_pcm_sub_format[i];
    return f;
}

// [SECTION] Names, count, rates

const char* win_dev_name(int device) {
    if (wave_out_product_name(win_index(device), win.name, 32) != wave_ok) win.name[0] = 0;
    return win.name;
}

int win_dev_count() {
    return wave_out_count();
}

// Every rate of the table that the input side opens with the output's channels; asked in
// query-only opens, so nothing stays open. The probe asks for the 32-bit samples the open will
// use, not the card type's sample size: a device that takes only 32-bit samples would
// otherwise report no rate at all.
uint32_t win_rate_mask(int device) {
    const io_device* d = io_device_of(device);
    const card_info& card = card_table[io_card_type(device)];
    const int channels = d ? d->out_count : 2;
    const int mask = d ? d->out_mask : 3;
    const int bits = d ? d->bits : card.bits;
    const bool extensible = win_dev(device).extensible;
    uint32_t rates = 0;
    for (int i = 0; i < io_rate_count; ++i) {
        const wave_format f = win_format(channels, mask, rate_table[i], bits, extensible, true);
        if (wave_in_open(nullptr, win_index(device), f, wave_query_only) == wave_ok)
            rates |= uint32_t{1} << i;
    }
    return rates;
}

// [SECTION] Open and close

using win_open_fn = int (*)(wave_stream**, int, const wave_format&, unsigned);

// Opens one direction, PCM first unless the device took only the extensible tag before; a
// PCM refusal is retried once with the extensible tag.
int win_open_stream(win_open_fn open, wave_stream** stream, int device, int channels, int mask,
                    const io_device& d) {
    win_device& w = win_dev(device);
    const int index = win_index(device);
    int r = open(stream, index,
                 win_format(channels, mask, d.actual_rate, d.bits, w.extensible, false), 0);
    if (r != wave_ok && !w.extensible) {
        r = open(stream, index, win_format(channels, mask, d.actual_rate, d.bits, true, false), 0);
        w.extensible = r == wave_ok;
    }
    return r;
}

void win_close_streams(win_device& w) {
    if (w.in) {
        wave_in_reset(w.in);
        wave_in_close(w.in);
        w.in = nullptr;
    }
    if (w.out) {
        wave_out_reset(w.out);
        wave_out_close(w.out);
        w.out = nullptr;
    }
}

// Mono is opened as stereo (the converters pick the requested channel); samples are 32-bit.
int win_open_streams(int device, io_device& d) {
    win_device& w = win_dev(device);
    if (d.in_count == 1) {
        d.in_count = 2;
        d.in_mask = 3;
    }
    if (d.out_count == 1) {
        d.out_count = 2;
        d.out_mask = 3;
    }
    d.bytes_per_sample = win_bytes_per_sample;
    if (d.in_count > 0) {
        if (int r = win_open_stream(wave_in_open, &w.in, device, d.in_count, d.in_mask, d))
            return r;
    }
    if (d.out_count > 0) {
        if (int r = win_open_stream(wave_out_open, &w.out, device, d.out_count, d.out_mask, d)) {
            win_close_streams(w);
            return r;
        }
        wave_out_set_volume(w.out, wave_full_volume);
    }
    return 0;
}

// Waits out the device's hold on each header, then frees them.
void win_release_headers(wave_stream* s, wave_header*& headers, int& count,
                         int (*unprepare)(wave_stream*, wave_header*)) {
    for (int k = 0; k < count; ++k)
        while (unprepare(s, &headers[k]) == wave_still_playing)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    delete[] headers;
    headers = nullptr;
    count = 0;
}

void win_stop(int device) {
    win_device& w = win_dev(device);
    if (w.in) wave_in_reset(w.in);
    if (w.in_hdr) win_release_headers(w.in, w.in_hdr, w.n_in_hdr, wave_in_unprepare_header);
    if (w.out) wave_out_reset(w.out);
    if (w.out_hdr) win_release_headers(w.out, w.out_hdr, w.n_out_hdr, wave_out_unprepare_header);
}

void win_close(int device) {
    win_close_streams(win_dev(device));
}

int win_open(int device) {
    io_device& d = *io_device_of(device);
    if (d.rate_mask == 0) d.rate_mask = win_rate_mask(device);
    d.actual_rate = uint32_t(io_near_rate(device, d.rate));
    d.interleaved = 1;
    return win_open_streams(device, d);
}

// [SECTION] Prepare, start, transfer

// Headers over the device buffers of one direction, prepared; false when one fails.
bool win_make_headers(wave_stream* s, const io_device& d, void* const* buffers, int channels,
                      wave_header*& headers, int& count,
                      int (*prepare)(wave_stream*, wave_header*)) {
    headers = new wave_header[d.n_seg]{};
    count = d.n_seg;
    for (int k = 0; k < d.n_seg; ++k) {
        headers[k].data = static_cast<char*>(buffers[k]);
        headers[k].length = uint32_t(d.sizes[k]) * uint32_t(channels) * win_bytes_per_sample;
        if (prepare(s, &headers[k]) != wave_ok) return false;
    }
    return true;
}

// The input is reopened (its result is not examined: a failed reopen fails at the headers);
// input stays stopped and output paused while the library primes the ring.
int win_prepare_streams(int device, io_device& d) {
    win_device& w = win_dev(device);
    if (d.in_count > 0) {
        win_close_streams(w);
        win_open_streams(device, d);
        if (!win_make_headers(w.in, d, d.in_buf, d.in_count, w.in_hdr, w.n_in_hdr,
                              wave_in_prepare_header) ||
            wave_in_stop(w.in) != wave_ok)
            return -1;
    }
    if (d.out_count > 0) {
        if (!win_make_headers(w.out, d, d.out_buf, d.out_count, w.out_hdr, w.n_out_hdr,
                              wave_out_prepare_header) ||
            wave_out_pause(w.out) != wave_ok)
            return -1;
    }
    return 0;
}

int win_io_prepare(int device) {
    if (win_prepare_streams(device, *io_device_of(device)) == 0) return 0;
    win_stop(device);  // the library will neither stop nor close this device
    win_close(device);
    return -1;
}

void win_start(int device) {
    win_device& w = win_dev(device);
    if (!w.in && !w.out) return;
    std::lock_guard<std::mutex> hold(win.start_lock);
    if (w.in) wave_in_start(w.in);
    if (w.out) wave_out_restart(w.out);
}

int win_xfer(int device, int k) {
    win_device& w = win_dev(device);
    if (w.in && (k >= w.n_in_hdr || wave_in_add_buffer(w.in, &w.in_hdr[k]) != wave_ok)) return -1;
    if (w.out && (k >= w.n_out_hdr || wave_out_write(w.out, &w.out_hdr[k]) != wave_ok)) return -1;
    return 0;
}

int win_seg_done(int device, int k) {
    const win_device& w = win_dev(device);
    const bool in_done = !w.in || (k < w.n_in_hdr && wave_header_done(w.in_hdr[k]));
    const bool out_done = !w.out || (k < w.n_out_hdr && wave_header_done(w.out_hdr[k]));
    return in_done && out_done;
}

// [SECTION] Registration

int win_init(int, int first_device, io_backend& ops) {
    const int n = wave_out_count();
    if (n <= 0) return n;
    win.first_device = first_device;
    for (win_device& w : win.dev)
        w = win_device{};  // a new device list (tests re-initialise)
    ops.dev_name = win_dev_name;
    ops.dev_count = win_dev_count;
    ops.stop = win_stop;
    ops.close = win_close;
    ops.open = win_open;
    ops.prepare = win_io_prepare;
    ops.start = win_start;
    ops.xfer = win_xfer;
    ops.seg_done = win_seg_done;
    ops.rate_mask = win_rate_mask;
    return n;
}

}  // namespace

const io_bootstrap winmm_bootstrap = {"wave", io_kind_wave, win_init};
