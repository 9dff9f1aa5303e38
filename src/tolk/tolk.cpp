// The audio library's core: its one-time state, backend registration, the device operations,
// buffer set-up and the segment engine. Every function runs on the library caller's thread.
#include "tolk/tolk.h"

#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "base/text_field.h"
#include "tolk/card_db.h"
#include "tolk/convert.h"
#include "tolk/io_backend.h"

const uint32_t rate_table[io_rate_count] = {4000,  5512,   6000,   8000,   8269,   10000, 11025,
                                            12000, 16000,  16538,  20000,  22050,  24000, 25000,
                                            32000, 33075,  44100,  48000,  50000,  64000, 88200,
                                            96000, 100000, 128000, 176400, 192000, 200000};

namespace {

// [SECTION] Library state

struct io_library {
    int initialised;                     // io_init has run
    int n_backends;                      // registered backends
    int n_devices;                       // devices of all backends
    int kind[io_max_backends];           // io_kind_wave or io_kind_asio per backend
    io_backend ops[io_max_backends];     // operation tables, every slot filled
    int backend_of[io_max_devices];      // backend index of each device number
    io_device* dev[io_max_devices];      // the open record of each device, or nullptr
    io_device records[io_max_devices];   // storage of the records
    io_format fmt[io_max_devices];       // caller's format per device number
    io_in_conv in_conv[io_max_devices];  // chosen at buffer set-up; nullptr: none
    io_out_conv out_conv[io_max_devices];
    const io_bootstrap* const* list;  // tests: backends to register instead of the list
};

io_library lib;  // touched only from the library caller's thread

// [SECTION] Stubs for the slots a backend leaves empty

const char* stub_dev_name(int) {
    return "";
}
int stub_dev_count() {
    return 0;
}
void stub_device(int) {}
int stub_result(int) {
    return 0;
}
int stub_segment(int, int) {
    return 0;
}
uint32_t stub_rate_mask(int) {
    return 0;
}
void stub_reserved() {}

void fill_stubs(io_backend& b) {
    if (!b.dev_name) b.dev_name = stub_dev_name;
    if (!b.dev_count) b.dev_count = stub_dev_count;
    if (!b.stop) b.stop = stub_device;
    if (!b.close) b.close = stub_device;
    if (!b.open) b.open = stub_result;
    if (!b.prepare) b.prepare = stub_result;
    if (!b.start) b.start = stub_device;
    if (!b.xfer) b.xfer = stub_segment;
    if (!b.seg_done) b.seg_done = stub_segment;
    if (!b.latency) b.latency = stub_segment;
    if (!b.rate_mask) b.rate_mask = stub_rate_mask;
    if (!b.reserved) b.reserved = stub_reserved;
}

// [SECTION] Initialisation

void io_init() {
    auto& g = lib;
    g.n_devices = 0;
    g.n_backends = 0;
    card_load();
    const io_bootstrap* const* list = g.list ? g.list : io_bootstrap_list;
    for (; *list && g.n_backends < io_max_backends && g.n_devices < io_max_devices; ++list) {
        int b = g.n_backends;
        g.ops[b] = io_backend{};
        int n = (*list)->init(b, g.n_devices, g.ops[b]);
        if (n <= 0) {
            g.ops[b] = io_backend{};
            continue;
        }
        fill_stubs(g.ops[b]);
        g.kind[b] = (*list)->kind;
        for (int i = 0; i < n && g.n_devices < io_max_devices; ++i)
            g.backend_of[g.n_devices++] = b;
        g.n_backends = b + 1;
    }
    g.initialised = 1;
}

void ensure_init() {
    if (!lib.initialised) io_init();
}

bool in_range(int device) {
    return device >= 0 && device < lib.n_devices;
}

const io_backend& ops_of(int device) {
    return lib.ops[lib.backend_of[device]];
}

const char* name_of(int device) {
    const char* name = ops_of(device).dev_name(device);
    return name ? name : "";
}

bool contains_nocase(const char* text, const char* part) {
    for (; *text; ++text) {
        if (starts_with_nocase(text, part)) return true;
    }
    return false;
}

// Channel mask of count channels from first; bits beyond the 32-bit mask are left out.
int channel_mask(int first, int count) {
    uint32_t mask = 0;
    for (int c = first; c < first + count; ++c) {
        if (c >= 0 && c < 32) mask |= uint32_t{1} << c;
    }
    return static_cast<int>(mask);
}

// [SECTION] Buffer set-up

void free_buffers(io_device& d) {
    std::free(d.own_in);
    std::free(d.own_out);
    d.own_in = d.own_out = nullptr;
    d.in_buf = d.out_buf = nullptr;
    d.n_in_buf = d.n_out_buf = 0;
    lib.in_conv[d.device] = nullptr;
    lib.out_conv[d.device] = nullptr;
}

void discard_record(int device) {
    if (io_device* d = lib.dev[device]) {
        free_buffers(*d);
        *d = io_device{};
        lib.dev[device] = nullptr;
    }
}

bool all_present(void* const* buffers, int count) {
    if (!buffers) return false;
    for (int i = 0; i < count; ++i) {
        if (!buffers[i]) return false;
    }
    return true;
}

// Device buffers of one direction in one zeroed block: the pointer array, then each buffer on a
// 64-byte boundary. Returns the block (nullptr when out of memory).
void* make_buffers(const io_device& d, int channels, void* const*& array, int& count) {
    constexpr std::size_t align = 64;
    auto round_up = [](std::size_t n) { return (n + align - 1) / align * align; };
    const bool inter = d.interleaved != 0;
    count = inter ? d.n_seg : d.n_seg * channels;
    std::size_t bytes = round_up(sizeof(void*) * static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        int k = inter ? i : i / channels;
        bytes += round_up(static_cast<std::size_t>(d.sizes[k]) * (inter ? channels : 1) *
                          static_cast<std::size_t>(d.bytes_per_sample));
    }
    auto* block = static_cast<unsigned char*>(std::calloc(1, bytes));
    if (!block) {
        count = 0;
        return nullptr;
    }
    auto** pointers = reinterpret_cast<void**>(block);
    std::size_t at = round_up(sizeof(void*) * static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        int k = inter ? i : i / channels;
        pointers[i] = block + at;
        at += round_up(static_cast<std::size_t>(d.sizes[k]) * (inter ? channels : 1) *
                       static_cast<std::size_t>(d.bytes_per_sample));
    }
    array = pointers;
    return block;
}

// Gives the device its buffers for the stored ring: the caller's own when they fit the device
// exactly, else zeroed device buffers and a converter per direction the caller uses.
// 0, or 1 when there is no such conversion or no memory.
int set_up_buffers(int device) {
    auto& g = lib;
    io_device& d = *g.dev[device];
    const io_format& f = g.fmt[device];
    free_buffers(d);

    const bool need_in = d.in_count > 0;
    const bool need_out = d.out_count > 0;
    const int in_per_seg = f.interleaved ? 1 : d.in_count_req;
    const int out_per_seg = f.interleaved ? 1 : d.out_count_req;
    const bool direct = f.code == d.bytes_per_sample && f.interleaved == d.interleaved &&
                        d.in_count_req == d.in_count && d.out_count_req == d.out_count &&
                        (!need_in || all_present(d.user_in, d.n_seg * in_per_seg)) &&
                        (!need_out || all_present(d.user_out, d.n_seg * out_per_seg));
    if (direct) {
        if (need_in) {
            d.in_buf = d.user_in;
            d.n_in_buf = d.n_seg * in_per_seg;
        }
        if (need_out) {
            d.out_buf = d.user_out;
            d.n_out_buf = d.n_seg * out_per_seg;
        }
        return 0;
    }

    if (d.bytes_per_sample != 2 && d.bytes_per_sample != 4) return 1;
    int in_index = -1;
    int out_index = -1;
    if (d.user_in && need_in) {
        in_index = io_conv_index(d.in_count_req, d.in_count, d.interleaved, f.interleaved,
                                 d.bytes_per_sample, f.type);
        if (in_index < 0) return 1;
    }
    if (d.user_out && need_out) {
        out_index = io_conv_index(d.out_count_req, d.out_count, d.interleaved, f.interleaved,
                                  d.bytes_per_sample, f.type);
        if (out_index < 0) return 1;
    }
    if (need_in && !(d.own_in = make_buffers(d, d.in_count, d.in_buf, d.n_in_buf))) return 1;
    if (need_out && !(d.own_out = make_buffers(d, d.out_count, d.out_buf, d.n_out_buf))) {
        free_buffers(d);
        return 1;
    }
    g.in_conv[device] = in_index >= 0 ? io_in_table[in_index] : nullptr;
    g.out_conv[device] = out_index >= 0 ? io_out_table[out_index] : nullptr;
    return 0;
}

// io_prepare after its argument checks, on an open record.
int prepare_ring(int device, void** in, void** out, const int* sizes, int n_seg, int total) {
    io_stop(device);
    io_device& d = *lib.dev[device];
    d.total = total;
    d.n_seg = n_seg;
    d.sizes = sizes;
    d.user_in = d.in_count_req != 0 ? in : nullptr;
    d.user_out = d.out_count_req != 0 ? out : nullptr;
    if (set_up_buffers(device) != 0) return IO_PREP_CONVERSION;
    if (ops_of(device).prepare(device) < 0) {
        d.open = 0;
        return IO_PREP_LOW_LEVEL;
    }
    d.current_seg = d.next_seg = 0;
    d.prepared = 1;  // so that a failed priming is undone by io_stop below
    if (io_advance(device, 0, 1) < 0) {
        io_stop(device);
        return -1;
    }
    d.started = 0;
    return 0;
}

int map_open_error(int kind, int r) {
    if (kind == io_kind_wave) {
        if (r >= 1 && r <= 7) return IO_OPEN_WAVE_BASE + r;
        if (r == 32) return IO_OPEN_BAD_FORMAT;
        if (r == -1) return IO_OPEN_WAVE_UNKNOWN;
        return IO_OPEN_WAVE_ERROR;
    }
    if (kind == io_kind_asio) return IO_OPEN_ASIO_ERROR;
    return r;
}

// [SECTION] Messages

struct io_message {
    int code;
    const char* text;
};

constexpr io_message messages[] = {
    {-1, "unknown error code"},
    {0, "no errors"},
    {1, "device identifier out of range"},
    {2, "device not open"},
    {101, "io_open - MMSYSERR = unspecified error"},
    {102, "io_open - MMSYSERR = device ID out of range"},
    {103, "io_open - MMSYSERR = driver enable failed"},
    {104, "io_open - MMSYSERR = device already allocated"},
    {105, "io_open - MMSYSERR = unknown error"},
    {106, "io_open - MMSYSERR = no device driver present"},
    {107, "io_open - MMSYSERR = memory allocation error"},
    {108, "io_open - WAVERR = unsupported wave format"},
    {109, "io_open - WIND unknown device identifier"},
    {110, "io_open - WIND open error"},
    {120, "io_open - ASIO open error"},
    {140, "io_open - ALSA open error"},
    {160, "io_open - OS X open error"},
    {201, "io_prepare - device not opened"},
    {202, "io_prepare - unsupported data format conversion"},
    {203, "io_prepare - size matters"},
    {204, "io_prepare - too many segments per sweep"},
    {205, "io_prepare - too many sweeps"},
    {206, "io_prepare - failed low level prepare"},
    {301, "io_start - device not prepared"},
    {401, "io_set_fmt - NULL format"},
    {402, "io_set_fmt - unsupported bytes per sample"},
    {403, "io_set_fmt - unsupported interleave"},
    {404, "io_set_fmt - unsupported format conversion"},
};

}  // namespace

// [SECTION] Backend services

io_device* io_device_of(int device) {
    return in_range(device) ? lib.dev[device] : nullptr;
}

void io_use_backends(const io_bootstrap* const* list) {
    lib.list = list;
}

int io_card_type(int device) {
    if (lib.n_devices == 0) return 0;
    card_fill_channels();
    if (!in_range(device)) return 0;
    return card_match(name_of(device));
}

void io_reset() {
    auto& g = lib;
    for (int i = 0; i < g.n_devices; ++i) {
        io_close(i);
        discard_record(i);
    }
    g = io_library{};
    card_reset();
}

// [SECTION] Devices

int io_num_dev() {
    ensure_init();
    return lib.n_devices;
}

int io_dev_name(int device, char* dest, int length) {
    ensure_init();
    if (!in_range(device)) return IO_BAD_DEVICE;
    if (dest && length > 0) copy_text(dest, static_cast<std::size_t>(length), name_of(device));
    return 0;
}

int io_find_dev(int kind) {
    ensure_init();
    auto& g = lib;
    if (g.n_devices == 0) return -1;
    for (int dev = 0; dev < g.n_devices; ++dev) {
        int b = g.backend_of[dev];
        if (kind != io_kind_any && kind != g.kind[b]) continue;
        const char* name = name_of(dev);
        for (int t = 0; t < card_max_types && card_table[t].bits != 0; ++t) {
            if (card_table[t].bits >= 24 && starts_with_nocase(name, card_table[t].Name))
                return dev;
        }
    }
    return 0;
}

int io_find_name(const char* text) {
    ensure_init();
    if (lib.n_devices == 0) return -1;
    if (!text || !text[0]) return 0;
    for (int dev = 0; dev < lib.n_devices; ++dev) {
        if (contains_nocase(name_of(dev), text)) return dev;
    }
    return -1;
}

int io_set_fmt(int device, const io_fmt* fmt) {
    ensure_init();
    if (!in_range(device)) return IO_BAD_DEVICE;
    if (!fmt) {
        io_stop(device);
        return IO_FMT_NULL;
    }
    if (fmt->code != 2 && fmt->code != 4 && fmt->code != 6 && fmt->code != 8) {
        io_stop(device);
        return IO_FMT_BYTES;
    }
    if (fmt->interleaved != 0 && fmt->interleaved != 1) {
        io_stop(device);
        return IO_FMT_INTERLEAVE;
    }
    io_format& f = lib.fmt[device];
    if (f.code == fmt->code && f.interleaved == fmt->interleaved) return 0;
    f.code = fmt->code;
    f.type = fmt->code / 2;
    f.size = fmt->code == 6 ? 4 : fmt->code;
    f.interleaved = fmt->interleaved;

    // A prepared device gets its ring set up again for the new format. The backend holds the
    // old buffers, so this is a full prepare (the device is left prepared, not started).
    io_device* d = lib.dev[device];
    if (d && d->open && d->prepared) {
        void** in = const_cast<void**>(d->user_in);
        void** out = const_cast<void**>(d->user_out);
        if (prepare_ring(device, in, out, d->sizes, d->n_seg, d->total) != 0) {
            io_stop(device);
            return IO_FMT_CONVERSION;
        }
    }
    return 0;
}

int io_open(int device, double rate, int n_in, int n_out, int first_in, int first_out) {
    ensure_init();
    auto& g = lib;
    if (!in_range(device)) return IO_BAD_DEVICE;
    if (g.dev[device]) io_close(device);
    discard_record(device);  // a record left by a failed prepare

    io_device& d = g.records[device];
    d = io_device{};
    n_in = n_in > 0 ? n_in : 0;
    n_out = n_out > 0 ? n_out : 0;
    d.rate = rate > 1000 ? rate : 44100;
    d.in_mask_req = channel_mask(first_in, n_in);
    d.out_mask_req = channel_mask(first_out, n_out);
    d.in_count_req = n_in;
    d.out_count_req = n_out;
    d.current_seg = d.next_seg = -1;
    d.open = 1;
    d.device = device;

    const card_info& card = card_table[io_card_type(device)];
    d.bits = card.bits;
    d.bytes_per_sample = card.nbps;
    for (int c = 0; c < io_max_channels; ++c) {
        d.ad_fs[c] = card.ad_mv_fs[c];
        d.da_fs[c] = card.da_mv_fs[c];
    }
    d.in_mask = d.in_mask_req;
    d.out_mask = d.out_mask_req;
    d.in_count = d.in_count_req;
    d.out_count = d.out_count_req;
    g.dev[device] = &d;

    int r = ops_of(device).open(device);
    if (r != 0) {
        discard_record(device);
        return map_open_error(g.kind[g.backend_of[device]], r);
    }
    return 0;
}

int io_set_xfer(int device, io_xfer_fn in, io_xfer_fn out) {
    ensure_init();
    if (!in_range(device)) return IO_BAD_DEVICE;
    io_device* d = lib.dev[device];
    if (!d || !d->open) return IO_NOT_OPEN;
    d->in_xfer = in;
    d->out_xfer = out;
    return 0;
}

int io_prepare(int device, void** in, void** out, const int* sizes, int n_seg, int total) {
    ensure_init();
    if (!in_range(device)) return IO_BAD_DEVICE;
    io_device* d = lib.dev[device];
    if (!d || !d->open) return IO_PREP_NOT_OPEN;
    if (!sizes || n_seg < 1) return IO_PREP_SIZE;
    if (n_seg > io_max_segments) return IO_PREP_SEGMENTS;
    if (total < 0 || total > io_max_total) return IO_PREP_TOTAL;
    for (int k = 0; k < n_seg; ++k) {
        if (sizes[k] < 0) return IO_PREP_SIZE;
    }
    return prepare_ring(device, in, out, sizes, n_seg, total);
}

int io_start(int device) {
    if (!in_range(device)) return IO_BAD_DEVICE;
    io_device* d = lib.dev[device];
    if (!d || !d->open) return IO_NOT_OPEN;
    if (!d->prepared || d->started) return IO_START_NOT_PREPARED;
    ops_of(device).start(device);
    d->started = 1;
    d->xrun_count = 0;
    return 0;
}

int io_advance(int device, int done, int queue) {
    if (!in_range(device) || !lib.dev[device]) return 0;
    io_device& d = *lib.dev[device];
    const io_format& f = lib.fmt[device];
    if (d.current_seg < 0) return 0;
    const auto finished = [&d](int segment) { return d.total != 0 && segment >= d.total; };

    if (done) {
        int k = d.current_seg % d.n_seg;
        if (!finished(d.current_seg) && d.user_in) {
            if (io_in_conv conv = lib.in_conv[device]) conv(d, f, k);
            if (d.in_xfer) d.in_xfer(d.current_seg);
        }
        d.current_seg += 1;
        if (finished(d.current_seg)) queue = 0;
    }
    while (d.next_seg < d.current_seg + d.n_seg) {
        int k = d.next_seg % d.n_seg;
        bool skip = finished(d.next_seg) || !d.user_out;
        if (!skip && d.out_xfer) d.out_xfer(d.next_seg);
        if (io_out_conv conv = lib.out_conv[device]) conv(d, f, k, skip ? 1 : 0);
        d.next_seg += 1;
        if (queue && ops_of(device).xfer(device, k) < 0) return -1;
    }
    return 0;
}

int io_cur_seg(int device) {
    ensure_init();
    if (!in_range(device)) return -2;
    io_device* d = lib.dev[device];
    if (!d || !d->open || !d->started) return -1;
    const io_backend& ops = ops_of(device);
    // The run is over once its last segment completed; segments after it are never queued.
    const auto over = [d] { return d->total != 0 && d->current_seg >= d->total; };
    if (!over()) {
        int checked = 0;
        while (checked < d->n_seg && !over()) {
            const int done = ops.seg_done(device, d->current_seg % d->n_seg);
            if (done < 0) {
                d->started = 0;  // the driver went away: the run cannot go on
                return -1;
            }
            if (!done) break;
            io_advance(device, 1, 1);
            ++checked;
        }
        if (checked == d->n_seg) d->xrun_count += 1;  // the caller fell a whole ring behind
    }
    return d->current_seg;
}

int io_xruns(int device) {
    if (!in_range(device)) return 0;
    io_device* d = lib.dev[device];
    return d && d->open ? d->xrun_count : 0;
}

int io_stop(int device) {
    ensure_init();
    if (!in_range(device)) return IO_BAD_DEVICE;
    io_device* d = lib.dev[device];
    if (d && d->open) {
        d->started = 0;
        if (d->prepared) {
            ops_of(device).stop(device);
            free_buffers(*d);
            d->prepared = 0;
        }
    }
    return 0;
}

int io_close(int device) {
    ensure_init();
    if (!in_range(device)) return IO_BAD_DEVICE;
    io_device* d = lib.dev[device];
    if (d && d->open) {
        io_stop(device);
        ops_of(device).close(device);
        discard_record(device);
    }
    return 0;
}

double io_get_rate(int device) {
    ensure_init();
    if (!in_range(device)) return 0.0;
    io_device* d = lib.dev[device];
    return d && d->open ? static_cast<double>(d->actual_rate) : 0.0;
}

namespace {

// The rates a device is known to offer: an open record's mask; for an ASIO-type device not open,
// its backend's mask (read from the driver at enumeration, so asking costs nothing); else every
// rate (a wave device's mask takes query-only opens of the card, made when it opens).
uint32_t known_rates(int device) {
    const io_device* d = lib.dev[device];
    if (d && d->open && d->rate_mask) return d->rate_mask;
    if (lib.kind[lib.backend_of[device]] == io_kind_asio) {
        if (const uint32_t mask = ops_of(device).rate_mask(device)) return mask;
    }
    return ~uint32_t{0};
}

}  // namespace

double io_near_rate(int device, double rate) {
    if (!in_range(device)) return 0;
    const uint32_t mask = known_rates(device);
    // A device that runs at one rate only (a JACK server's clock) opens at nothing else, so that
    // rate is the nearest whatever was asked; the choice below would answer 44100 Hz, which the
    // device then refuses.
    if (std::has_single_bit(mask)) return rate_table[std::countr_zero(mask)];
    int best = io_default_rate_index;
    double best_distance = std::fabs(std::log10(rate / rate_table[best]));
    for (int i = 0; i < io_rate_count; ++i) {
        if (!(mask & (uint32_t{1} << i))) continue;
        double distance = std::fabs(std::log10(rate / rate_table[i]));
        if (distance < best_distance) {
            best = i;
            best_distance = distance;
        }
    }
    return rate_table[best];
}

int io_get_cal(int device, double da[io_max_channels], double ad[io_max_channels]) {
    ensure_init();
    if (!in_range(device)) return IO_BAD_DEVICE;
    const card_info& card = card_table[io_card_type(device)];
    for (int c = 0; c < io_max_channels; ++c) {
        if (da) da[c] = card.da_mv_fs[c];
        if (ad) ad[c] = card.ad_mv_fs[c];
    }
    return 0;
}

int io_err_msg(int code, char* dest, int length) {
    const char* text = messages[0].text;
    for (const io_message& m : messages) {
        if (m.code == code) text = m.text;
    }
    if (dest && length > 0) copy_text(dest, static_cast<std::size_t>(length), text);
    return 0;
}

const char* io_version() {
    return "TOLK version 0.59, 16-Mar-20";
}
