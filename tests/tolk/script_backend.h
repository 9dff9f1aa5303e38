// A scripted backend for the audio library's tests: devices with given names and rate masks,
// results chosen by the test, done flags the test sets, and a log of every call.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tolk/io_backend.h"

struct script_state {
    std::vector<std::string> names;  // one device per name
    uint32_t rate_mask = 0;          // answer of rate_mask and the mask set at open; 0: none
    int open_result = 0;             // result of open
    int prepare_result = 0;          // result of prepare
    int xfer_fail_at = -1;           // the xfer call (counting from 0) that fails; -1: none
    int bytes_per_sample = 4;        // set by open
    int interleaved = 1;             // set by open
    bool widen_mono = false;         // open runs one channel as two (masks 3)
    bool fix_rate = true;            // open sets actual_rate = io_near_rate(rate)

    // Run state
    int first_device = -1;
    int xfer_calls = 0;
    bool done[io_max_segments] = {};          // per ring index: the device has finished it
    std::vector<std::pair<int, int>> queued;  // (device, ring index) handed over, not finished
    std::vector<std::string> calls;           // "open 0", "xfer 0 1", "seg_done 0 1", ...
    bool log_seg_done = true;
    // Called when a queued segment finishes, before its done flag is set (fills input).
    std::function<void(io_device& d, int k)> on_finish;
};

// Two scripted backends: index 0 registers as a wave backend, index 1 as an ASIO-type backend.
extern script_state script[2];
extern const io_bootstrap script_wave_bootstrap;
extern const io_bootstrap script_asio_bootstrap;

// Clears both scripts and the library, and makes the next initialisation register the scripted
// backends that have names (wave first). The card database is read from config (a file that
// does not exist when nullptr, so that the built-in table applies).
void script_reset(const char* config = nullptr);

// The device finishes the oldest n queued segments of backend b (all when n < 0).
void script_finish(int b, int n = -1);

// The calls of backend b logged so far, joined by ", ", then cleared.
std::string script_take_calls(int b);
