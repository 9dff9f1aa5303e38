// The ASIO-type host: a list of drivers, one of which is loaded at a time, each with fixed-size
// double buffers per channel and a buffer-switch callback on the driver's own thread. Drivers
// are the JACK servers reachable (platform/asio_jack.h) and, for tests, simulated drivers
// (platform/asio_sim.h). Every call answers asio_ok (0) or a negative error.
// Thread: the list and the calls are for one thread, the audio library's caller; the callbacks
// run on the driver's threads (process thread for the switch, notification thread for messages).
#pragma once

#include <cstdint>

enum asio_result : int {
    asio_ok = 0,
    asio_not_present = -1000,       // no driver loaded, or no such channel
    asio_hw_malfunction = -999,     // the driver (server) is gone or refused
    asio_invalid_parameter = -998,  // an argument out of range
    asio_invalid_mode = -997,       // not in the state for this call
    asio_no_clock = -995,           // the rate is not available
    asio_no_memory = -994,          // out of memory
};

// Sample types of a channel's buffers.
inline constexpr int asio_int24_lsb = 17;  // 3-byte packed, little-endian
inline constexpr int asio_int32_lsb = 18;  // 4-byte little-endian integer
inline constexpr int asio_float32_lsb = 19;

// Message selectors the driver sends to the host's message callback.
enum asio_selector : long {
    asio_selector_supported = 1,  // value: the selector asked about
    asio_engine_version = 2,
    asio_reset_request = 3,       // the driver cannot go on as it is (server gone, port gone)
    asio_buffer_size_change = 4,  // value: the new buffer size
    asio_resync_request = 5,      // the driver lost samples (an xrun)
    asio_latencies_changed = 6,
    asio_supports_time_info = 7,
    asio_supports_time_code = 8,
    asio_supports_input_monitor = 10,
};

inline constexpr int asio_name_size = 32;  // channel names: 31 characters and the terminator

struct asio_driver_info {
    long version;         // in: 2
    void* sys_ref;        // in: the host's window (none on this platform)
    long driver_version;  // out
    char name[32];        // out: the driver's name
    char error[124];      // out: why init failed
};

struct asio_channel_info {
    long channel;               // in: channel number within its direction
    long is_input;              // in: 1 input, 0 output
    long is_active;             // out: 1 while it has buffers
    long group;                 // out
    long type;                  // out: sample type (asio_int32_lsb, ...)
    char name[asio_name_size];  // out
};

// One used channel: the host fills the two half buffers at create_buffers.
struct asio_buffer_info {
    long is_input;
    long channel;
    void* buffers[2];
};

struct asio_time {
    int64_t sample_position;  // samples since start at the start of this half
    int64_t system_time_ns;   // when that half started, process clock
    long flags;               // 1: position valid, 2: time valid
};

// The host's callbacks; the switch and messages come from the driver's threads.
struct asio_callbacks {
    void (*buffer_switch)(long half, long direct_process);
    void (*sample_rate_changed)(double rate);
    long (*message)(long selector, long value, void* message, double* opt);
    asio_time* (*buffer_switch_time_info)(asio_time* params, long half, long direct_process);
};

// [SECTION] Driver list

inline constexpr int asio_max_drivers = 32;
int asio_driver_count();
// The driver's name (what load takes) and description; "" outside the list.
const char* asio_driver_name(int index);
const char* asio_driver_description(int index);

// Loads the named driver (shutting down any other first); 0, or asio_not_present.
int asio_load_driver(const char* name);

// [SECTION] The call set of the loaded driver

int asio_init(asio_driver_info* info);
int asio_exit();  // shuts the loaded driver down; nothing is loaded afterwards
int asio_get_channels(long* inputs, long* outputs);
int asio_get_channel_info(asio_channel_info* info);
int asio_can_sample_rate(double rate);
int asio_set_sample_rate(double rate);
int asio_get_sample_rate(double* rate);
int asio_get_buffer_size(long* minimum, long* maximum, long* preferred, long* granularity);
int asio_output_ready();  // asio_ok when the driver wants to be told that outputs are ready
int asio_create_buffers(asio_buffer_info* infos, long count, long buffer_size,
                        const asio_callbacks* callbacks);
int asio_dispose_buffers();
int asio_get_latencies(long* input, long* output);
int asio_start();
int asio_stop();  // when it returns, the switch runs no more and the buffers are the host's
int asio_get_sample_position(int64_t* samples, int64_t* time_ns);
