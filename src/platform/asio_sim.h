// A simulated ASIO-type driver for tests: configurable channels (names and sample types),
// buffer size, reported latencies and rates, with its input either a loopback of its outputs or
// a counting ramp. Its buffer switches run on a driver thread paced in real time, or, unpaced,
// one by one when a test asks (asio_sim_run_switches), so tests can step through a run.
#pragma once

#include <cstdint>

#include "platform/asio_driver.h"

inline constexpr int asio_sim_max_channels = 8;
inline constexpr int asio_sim_max_rates = 8;
inline constexpr int asio_sim_history = 65536;  // output samples kept per channel

struct asio_sim_config {
    char name[64];  // the driver's name in the list
    int inputs, outputs;
    char in_names[asio_sim_max_channels][asio_name_size];   // "" -> "Input N"
    char out_names[asio_sim_max_channels][asio_name_size];  // "" -> "Output N"
    long in_types[asio_sim_max_channels];                   // 0 -> asio_int32_lsb
    long out_types[asio_sim_max_channels];
    long buffer_size;                    // the one size it offers
    long input_latency, output_latency;  // what it reports, samples
    // 0: input channel c at stream sample t records ramp(c, t). Else it records output channel c
    // (silence when there is none) played loop_delay samples earlier; at least buffer_size.
    long loop_delay;
    double rates[asio_sim_max_rates];  // rates it runs at; the first is the rate at load
    int n_rates;
    bool output_ready;  // asks to be told when the outputs are written
    bool paced;         // a driver thread in real time; else asio_sim_run_switches
    bool refuse_init;   // init fails (a driver that will not start)
};

// The value a ramp input records: distinct per channel and sample, never 0.
inline int32_t asio_sim_ramp(int channel, int64_t t) {
    return int32_t((t + 1) % 1000000 + int64_t(channel + 1) * 10000000);
}

// A list entry for the configuration, which must outlive its use.
asio_driver_entry asio_sim_driver(asio_sim_config* config);

// Unpaced: runs count buffer switches on the caller's thread while started. Returns how many ran.
int asio_sim_run_switches(int count);
// The sample output channel c played at stream sample t (kept for the last asio_sim_history).
int32_t asio_sim_played(int channel, int64_t t);
// Samples played since start.
int64_t asio_sim_position();
// Sends a message to the host's callback as the driver would; its answer, 0 without buffers.
long asio_sim_message(long selector, long value);
