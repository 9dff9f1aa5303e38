// The inside of the ASIO-type host: what one kind of driver (JACK server, simulated driver)
// provides, and the driver list the host's names refer to.
#pragma once

#include "platform/asio_host.h"

// One kind of driver. Only one driver is loaded at a time, so an implementation keeps the
// loaded driver's state itself; load hands it the listed context. The host has checked that a
// driver is loaded before any other call.
struct asio_driver_ops {
    int (*load)(void* context);  // 0, or asio_not_present
    int (*init)(asio_driver_info* info);
    void (*exit)();
    int (*get_channels)(long* inputs, long* outputs);
    int (*get_channel_info)(asio_channel_info* info);
    int (*can_sample_rate)(double rate);
    int (*set_sample_rate)(double rate);
    int (*get_sample_rate)(double* rate);
    int (*get_buffer_size)(long* minimum, long* maximum, long* preferred, long* granularity);
    int (*output_ready)();
    int (*create_buffers)(asio_buffer_info* infos, long count, long size,
                          const asio_callbacks* callbacks);
    int (*dispose_buffers)();
    int (*get_latencies)(long* input, long* output);
    int (*start)();
    int (*stop)();
    int (*get_sample_position)(int64_t* samples, int64_t* time_ns);
};

// A driver as listed.
struct asio_driver_entry {
    char name[64];         // what asio_load_driver takes
    char description[64];  // shown to the operator
    const asio_driver_ops* ops;
    void* context;
};

// The driver list: filled on first use with the JACK servers that answer. Tests install their
// own (copied; count may be 0); asio_host_reset returns to the enumerated list. Both only while
// no driver is loaded (a loaded driver is shut down first).
void asio_host_install(const asio_driver_entry* drivers, int count);
void asio_host_reset();

// The bytes of one sample of a type (4 for the 32-bit types, 3 for packed 24-bit).
int asio_sample_bytes(long type);
