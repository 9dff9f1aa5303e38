// The audio library's backend interface: the operation table a backend fills, the bootstrap
// record that registers it, and the contract between the core (tolk.cpp) and every backend.
//
// A backend is one file that defines one `io_bootstrap` record and fills one `io_backend` table.
// The core sees nothing else of it. Registration is one const list in preference order
// (tolk/backend_list.cpp): the wave backend first, then the ASIO-type backend.
//
// What the core guarantees before calling a slot:
// - Every slot is callable: slots a backend leaves empty are filled with stubs (name "",
//   count 0, results 0, rate mask 0), so the core never tests for null.
// - The device number passed is a global device number in range and belongs to this backend;
//   the backend subtracts the first device number it was given at registration.
// - For slots 2 to 8, io_device_of(device) is the device's record. Before open the
//   core has filled: requested rate, requested and active masks and counts (active = requested),
//   bits and bytes per sample from the card type, full-scale values, device number, open = 1,
//   current and next segment -1, rate mask 0 on a fresh record.
// - Before prepare: the device is stopped; n_seg (1 .. 1024), total, sizes and the device
//   buffers (in_buf/out_buf with n_in_buf/n_out_buf, laid out as io_device.h says, sized from the
//   active counts and bytes per sample) are set and stay valid until the core calls stop.
// - xfer(k) is called once per segment, in segment order, after the engine has written the
//   output buffers of ring index k (and before it reads the input of k again).
// - seg_done(k) is asked for the oldest segment not yet completed; the engine only touches the
//   buffers of k after seg_done(k) answered nonzero.
// - stop is called only on a prepared device, close only on an open one (after stop when it was
//   prepared). Every call comes from the library caller's thread.
//
// What each backend must do:
// - init: write its slots into the zeroed table it is given, remember its first device number,
//   and return its device count (0 or less when its system is absent: it is then not
//   registered and its table is dropped). The core maps at most 40 devices in all.
// - open: fix the actual rate (actual_rate = io_near_rate(device, rate), probing rate_mask first
//   when it is 0), set bytes_per_sample (2 or 4) and interleaved, and widen the active counts
//   and masks when the driver cannot open what was asked. Return 0, or its own nonzero error
//   value, which the core maps by the backend's kind (wave: 1..7 -> 101..107, 32 -> 108,
//   -1 -> 109, others 110; ASIO-type: 120) and then discards the record.
// - prepare: take hold of the device buffers for the ring; return a negative value on failure.
//   The device must not play or record before start; the core then primes the ring with xfer.
// - start: begin streaming; input and output as close together as the system allows.
// - xfer: hand segment k (input and output buffers) to the driver; negative on failure.
// - seg_done: nonzero when segment k is complete in every direction the device uses. A backend
//   that detects overruns itself may add to the record's xrun_count here. Negative when the
//   device has stopped for good (its driver went away): the device then counts as not started
//   and io_cur_seg answers -1.
// - stop: stop streaming and release every hold on the device buffers before returning; the
//   core frees them right after. close: release the driver side of the device.
// - dev_name: the name of a device (owned by the backend, valid until the next dev_name call);
//   "" or nullptr when unknown. dev_count: the number of devices.
// - rate_mask: the set of rate_table entries the device accepts, whether it is open or not.
// - dev_name, dev_count and rate_mask may be called at any time after init.
// - A driver thread, if any, touches only buffers of segments handed over by xfer and not yet
//   reported done, and the backend's own counters (made safe by the backend).
// Backends do not load the card database; the core does it at initialisation.
#pragma once

#include <cstdint>

#include "tolk/io_device.h"
#include "tolk/tolk.h"

inline constexpr int io_max_devices = 40;  // devices of all backends together
inline constexpr int io_max_backends = 2;

// Backend kinds as io_find_dev takes them.
inline constexpr int io_kind_any = 1;
inline constexpr int io_kind_asio = 2;
inline constexpr int io_kind_wave = 3;  // written "WIND" in the messages

// The operation table of one backend. The slot order is fixed.
struct io_backend {
    const char* (*dev_name)(int device);    // 0: name of a device
    int (*dev_count)();                     // 1: number of devices
    void (*stop)(int device);               // 2: stop streaming, release segment resources
    void (*close)(int device);              // 3: close the driver side
    int (*open)(int device);                // 4: 0 or the backend's error value
    int (*prepare)(int device);             // 5: negative on failure
    void (*start)(int device);              // 6: begin streaming
    int (*xfer)(int device, int k);         // 7: hand ring index k over; negative on failure
    int (*seg_done)(int device, int k);     // 8: nonzero when ring index k has completed
    int (*latency)(int device, int limit);  // 9: latency compensation, samples (unused)
    uint32_t (*rate_mask)(int device);      // 10: rates the device accepts
    void (*reserved)();                     // 11: no backend fills it
};

// One backend as the registration list holds it.
struct io_bootstrap {
    const char* name;  // short name for messages and tests
    int kind;          // io_kind_wave or io_kind_asio
    // Fills ops (zeroed), remembers first_device, returns the device count (<= 0: absent).
    int (*init)(int backend, int first_device, io_backend& ops);
};

// The backends of this build, one record each (defined in their own files under backends/).
extern const io_bootstrap winmm_bootstrap;
extern const io_bootstrap asio_bootstrap;

// The registration list in preference order, ended by nullptr (tolk/backend_list.cpp).
extern const io_bootstrap* const io_bootstrap_list[];

// The record of an open device, nullptr when the device number has none. For backends.
io_device* io_device_of(int device);

// Tests: the next initialisation registers the backends of `list` (nullptr-terminated) instead
// of io_bootstrap_list; nullptr restores the built-in list. Call io_reset first.
void io_use_backends(const io_bootstrap* const* list);
