// The bridge's interface: memory and parameter block, device choice, runs (set-up, polling,
// shut-down), rate and levels, and the report of a run that failed.
#include "dsp/bridge.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/text_field.h"
#include "dsp/bridge_state.h"
#include "platform/card_counts.h"
#include "platform/clock.h"
#include "platform/sim_card.h"
#include "tolk/tolk.h"

uint16_t dsp_memory[dsp_memory_words];

namespace {

constexpr io_fmt dsp_format = {4, 0};  // 32-bit integers, one buffer per channel
constexpr float dsp_in_scale = float(1.0 / card_input_sample_per_count);
constexpr float dsp_out_factor = float(card_output_sample_per_count);

dsp_bridge initial_bridge() {
    dsp_bridge b{};
    b.device = -1;
    b.stim_scale[0] = b.stim_scale[1] = 1.0f;
    b.in_scale = dsp_in_scale;
    b.last_segment = -1;
    return b;
}

}  // namespace

dsp_bridge bridge = initial_bridge();

// [SECTION] Memory and parameter block

void dsp_params_to_words(const dsp_param_block& p, uint16_t w[dsp_param_words]) {
    const uint16_t fields[dsp_param_words] = {
        p.output_mode, p.points, p.sweeps,        p.stimulus[0], p.stimulus[1], p.sum[0],
        p.sum[1],      p.map,    p.monitor_index, p.skip,        p.bridge_mode};
    std::copy(fields, fields + dsp_param_words, w);
}

dsp_param_block dsp_params_from_words(const uint16_t w[dsp_param_words]) {
    return dsp_param_block{w[0], w[1], w[2], {w[3], w[4]}, {w[5], w[6]}, w[7], w[8], w[9], w[10]};
}

int dsp_memory_map(int map) {
    return map == dsp_map_number ? dsp_map_number : 0;
}

namespace {

bool in_memory(long long address, long long count) {
    return address >= 0 && count >= 0 && address + count <= dsp_memory_words;
}

void reload_block() {
    bridge.block = dsp_params_from_words(dsp_memory + dsp_param_address);
}

}  // namespace

int dsp_write(int address, int count, const uint16_t* words) {
    auto& g = bridge;
    if (!in_memory(address, count) || (count > 0 && !words)) return 1;
    if (count > 0) {
        std::memcpy(dsp_memory + address, words, size_t(count) * sizeof(uint16_t));
        dsp_memory_written(dsp_memory + address, count);
    }
    if (address == dsp_param_address) {
        if (!g.running) reload_block();
    } else if (address == g.block.stimulus[0]) {
        g.stim_scale[0] = 1.0f;
    } else if (address == g.block.stimulus[1]) {
        g.stim_scale[1] = 1.0f;
    }
    return 0;
}

int dsp_read(int address, int count, uint16_t* words) {
    if (!in_memory(address, count) || (count > 0 && !words)) return 1;
    if (count > 0) std::memcpy(words, dsp_memory + address, size_t(count) * sizeof(uint16_t));
    return 0;
}

// [SECTION] Runs

namespace {

// The last run's ring, kept once the library has let go of it, so that the next run of the same
// size takes it back (zeroed) without allocating and faulting its pages in again. Freed by
// dsp_reset and when a run of another size starts.
struct spare_ring {
    int32_t* ring = nullptr;
    int points = 0;
} spare;
int ring_points = 0;  // the points of bridge.ring while it is allocated

void drop_spare() {
    std::free(spare.ring);
    spare = {};
}

void free_ring() {
    auto& g = bridge;
    if (g.ring) {
        drop_spare();
        spare = {g.ring, ring_points};
    }
    g.ring = nullptr;
    for (int i = 0; i < dsp_ring * dsp_channels; ++i)
        g.in_ptr[i] = g.out_ptr[i] = nullptr;
    for (dsp_kept_output& k : g.kept)
        k = {};
}

// Stops and closes the device and lets go of the ring; a second call finds nothing to do.
void shut_down() {
    auto& g = bridge;
    if (!g.running && !g.ring) return;
    if (g.running) g.xruns = io_xruns(g.device);
    io_stop(g.device);
    g.running = 0;
    io_close(g.device);
    free_ring();
}

void set_failure(int code, const char* words) {
    auto& f = bridge.failure;
    f.code = code;
    std::snprintf(f.line1, sizeof f.line1, "DSP error: %s.", words);
    std::snprintf(f.line2, sizeof f.line2, "error code = %d", code);
}

void set_library_failure(int code) {
    char words[80];
    io_err_msg(code, words, sizeof words);
    set_failure(code, words);
}

// A run that cannot go on: nothing remains to sum, so no loop waiting for the sweeps hangs.
void end_run() {
    bridge.sweeps = bridge.summed;
    shut_down();
}

// The library would not prepare or start the opened device: close it and report its code.
int refuse_start(int code) {
    io_close(bridge.device);
    free_ring();
    bridge.sweeps = 0;
    set_library_failure(code);
    return code;
}

// Clears the last run's report, reloads the block and checks that its stimuli and sums lie in
// memory; then points the run at them, zeroes the sums and empties the monitor. 0, DSP_NO_RUN
// or DSP_BAD_BLOCK.
int check_and_bind() {
    auto& g = bridge;
    g.failure = dsp_failure{};
    g.xruns = 0;
    g.sweeps = g.summed = 0;  // a failed set-up leaves nothing remaining
    g.new_sweeps = 0;
    reload_block();
    const dsp_param_block& b = g.block;
    if (b.points == 0 || b.sweeps == 0) {
        g.failure.code = DSP_NO_RUN;  // nothing to report to the operator
        return DSP_NO_RUN;
    }

    const int n = b.points;
    const bool fits = in_memory(b.stimulus[0], n) &&
                      (b.output_mode != 2 || in_memory(b.stimulus[1], n)) &&
                      in_memory(b.sum[0], 2LL * n) && in_memory(b.sum[1], 2LL * n);
    if (!fits) {
        set_failure(DSP_BAD_BLOCK, "buffer beyond DSP memory");
        return DSP_BAD_BLOCK;
    }
    for (int c = 0; c < dsp_channels; ++c) {
        g.stimulus[c] = reinterpret_cast<int16_t*>(dsp_memory + b.stimulus[c]);
        g.sum[c] = dsp_memory + b.sum[c];
    }
    g.record = dsp_memory + dsp_record_address;
    g.monitor = dsp_memory + dsp_monitor_address;
    for (uint16_t* sum : g.sum) {
        std::fill(sum, sum + 2 * n, uint16_t{0});
        dsp_memory_written(sum, 2 * n);
    }
    g.monitor_fill = 0;
    return 0;
}

// The ring of n-point buffers, each segment's input and output channels, then the kept output
// of each channel. A ring taken back has only its inputs zeroed, as a new one is: the priming
// writes every output word before the device sees it, and nothing is kept yet. 0 or
// DSP_NO_MEMORY.
int make_ring(int n) {
    auto& g = bridge;
    const size_t inputs = size_t(n) * dsp_ring * dsp_channels;
    const size_t buffers = 2 * inputs;
    const size_t words = buffers + size_t(n) * dsp_channels;
    if (spare.ring && spare.points == n) {
        g.ring = spare.ring;
        spare = {};
        std::memset(g.ring, 0, inputs * 4);
    } else {
        drop_spare();
        g.ring = static_cast<int32_t*>(std::calloc(words, 4));
    }
    ring_points = n;
    if (!g.ring) {
        set_failure(DSP_NO_MEMORY, "can't allocate memory");
        return DSP_NO_MEMORY;
    }
    for (int i = 0; i < dsp_ring * dsp_channels; ++i) {
        g.in_ptr[i] = g.ring + size_t(i) * n;
        g.out_ptr[i] = g.ring + size_t(i + dsp_ring * dsp_channels) * n;
    }
    for (int c = 0; c < dsp_channels; ++c)
        g.kept[c] = {g.ring + buffers + size_t(c) * n, nullptr, 0, 0.0f, false};
    return 0;
}

// The run's copies of the block, which the callbacks read.
void take_run(const dsp_param_block& b) {
    auto& g = bridge;
    g.points = b.points;
    g.mode = b.output_mode;
    g.skip = b.skip;
    g.monitor_index = b.monitor_index;
    g.sweeps = b.sweeps;
    g.stop_index = b.skip + b.sweeps;
    g.sizes[0] = g.sizes[1] = b.points;
    g.out_factor = dsp_out_factor;
}

// Opens the device in the bridge's format, takes the run's copies of the block and starts an
// endless run; priming fills segments 0 and 1 through the output callback. 0, DSP_NO_DEVICE
// (the ring freed) or the library's code (the device closed again, the ring freed).
int open_and_start() {
    auto& g = bridge;
    io_set_fmt(g.device, &dsp_format);  // a refused format shows as a failed prepare
    const int opened = io_open(g.device, g.rate, dsp_channels, dsp_channels, 0, 0);
    g.rate = io_get_rate(g.device);
    if (opened != 0) {
        free_ring();
        set_failure(DSP_NO_DEVICE, "can't open I/O device");
        return DSP_NO_DEVICE;
    }
    take_run(g.block);
    io_set_xfer(g.device, dsp_in_segment, dsp_out_segment);
    if (int e = io_prepare(g.device, g.in_ptr, g.out_ptr, g.sizes, dsp_ring, 0); e != 0)
        return refuse_start(e);
    g.new_sweeps = 0;
    g.summed = 0;
    if (int e = io_start(g.device); e != 0) return refuse_start(e);
    g.running = 1;
    g.last_segment = 0;
    g.last_progress = clock_ms();
    const double sweep_ms = 1000.0 * g.points / (g.rate > 0 ? g.rate : 44100.0);
    g.stall_limit_ms = std::max(dsp_stall_min_ms, (long long)(dsp_stall_sweeps * sweep_ms));
    return 0;
}

// The run set-up; 0, or the failure's code with nothing left open or allocated.
int setup() {
    if (int e = check_and_bind(); e != 0) return e;
    if (int e = make_ring(bridge.block.points); e != 0) return e;
    return open_and_start();
}

}  // namespace

int dsp_run(int stop) {
    auto& g = bridge;
    const int was_active = g.active;
    if (stop) {
        if (g.active) {
            shut_down();
            g.active = 0;
        }
    } else if (!g.active) {
        if (setup() == 0) g.active = 1;
    }
    return was_active;
}

int dsp_poll() {
    auto& g = bridge;
    if (!g.active || !g.running) return g.new_sweeps;
    const int s = io_cur_seg(g.device);  // both callbacks run in here
    if (s < 0) {
        end_run();
        set_failure(DSP_DEVICE_LOST, "I/O device stopped");
        return g.new_sweeps;
    }
    g.xruns = io_xruns(g.device);
    const long long now = clock_ms();
    if (s != g.last_segment) {
        g.last_segment = s;
        g.last_progress = now;
    } else if (now - g.last_progress > g.stall_limit_ms) {
        end_run();
        set_failure(DSP_STALLED, "I/O device stalled");
        return g.new_sweeps;
    }
    if (s > g.stop_index) end_run();
    return g.new_sweeps;
}

int dsp_remaining(uint16_t* count) {
    auto& g = bridge;
    if (count) *count = uint16_t(g.sweeps - g.summed);
    g.new_sweeps = 0;
    return 0;
}

const dsp_failure& dsp_last_error() {
    return bridge.failure;
}

int dsp_xruns() {
    return bridge.xruns;
}

// [SECTION] Device, rate and levels

int dsp_set_mode(int) {
    return io_num_dev() > 0 ? 0 : 1;
}

int dsp_select(const char* text) {
    auto& g = bridge;
    const dsp_device_choice choice = dsp_choose_device(text);
    copy_text(g.device_note, choice.note);
    if (choice.device < 0) return 1;
    if (g.running) end_run();  // the device is about to change under the run
    g.device = choice.device;
    g.in_scale = dsp_in_scale;
    g.stim_scale[0] = g.stim_scale[1] = 1.0f;
    return 0;
}

const char* dsp_device_note() {
    return bridge.device_note;
}

int dsp_near_rate(int rate) {
    return int(io_near_rate(bridge.device, rate));
}

int dsp_set_rate(int rate) {
    auto& g = bridge;
    if (rate == int(g.rate)) return rate;
    if (g.running) end_run();
    io_close(g.device);
    if (io_open(g.device, rate, dsp_channels, dsp_channels, 0, 0) != 0) {
        g.rate = 0;
        return 0;
    }
    g.rate = io_get_rate(g.device);
    return int(g.rate);
}

void dsp_set_level(double scale, int channel) {
    if (channel != 0 && channel != 1) return;
    const double v = scale >= 1e-9 ? std::min(scale, 1.0) : 1e-9;  // not a number: the floor
    bridge.stim_scale[channel] = float(v);
}

double dsp_out_gain() {
    return 1.0;
}

const char* dsp_version() {
    return io_version();
}

int dsp_device() {
    return bridge.device;
}

int dsp_active() {
    return bridge.active;
}

int dsp_streaming() {
    return bridge.running;
}

double dsp_level(int channel) {
    return channel == 0 || channel == 1 ? bridge.stim_scale[channel] : 0.0;
}

const char* dsp_dev_name() {
    auto& g = bridge;
    if (g.device < 0 || io_dev_name(g.device, g.name, int(sizeof g.name)) != 0) g.name[0] = 0;
    return g.name;
}

int dsp_simulated() {
    return std::strcmp(dsp_dev_name(), sim_card_name) == 0 ? 1 : 0;
}

void dsp_reset() {
    if (bridge.running) io_close(bridge.device);  // the library must let go of the ring first
    free_ring();
    drop_spare();
    bridge = initial_bridge();
    std::fill(std::begin(dsp_memory), std::end(dsp_memory), uint16_t{0});
}

// [SECTION] Sums

int dsp_read_sums(int address, int n, int32_t* out) {
    if (n < 0 || !in_memory(address, 2LL * n) || (n > 0 && !out)) return 1;
    const uint16_t* w = dsp_memory + address;
    for (int i = 0; i < n; ++i)
        out[i] = static_cast<int32_t>(uint32_t{w[2 * i]} | uint32_t{w[2 * i + 1]} << 16);
    return 0;
}
