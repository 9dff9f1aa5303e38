// TOLK, the audio input/output library: numbered devices gathered from the backends, opened at a
// rate, prepared with a ring of segments and the caller's buffers, and streamed by polling.
// Thread: every function runs on the caller's thread (one thread); the transfer callbacks run only
// inside io_prepare and io_cur_seg. Results: 0 or a code of the message table (io_err_msg).
#pragma once

#include <cstdint>

#include "tolk/io_device.h"

inline constexpr int io_rate_count = 27;
inline constexpr int io_default_rate_index = 16;  // 44100 Hz
extern const uint32_t rate_table[io_rate_count];  // Hz, ascending

inline constexpr int io_max_segments = 1024;     // per ring
inline constexpr int io_max_total = 1073741824;  // per run (2^30)

// The caller's format: code 2 (16-bit integers), 4 (32-bit integers), 6 (32-bit floats) or
// 8 (64-bit floats); interleaved 1 for one buffer per segment, 0 for one buffer per channel.
struct io_fmt {
    int code;
    int interleaved;
};

// Error codes (messages in io_err_msg).
enum io_error {
    IO_UNKNOWN = -1,
    IO_OK = 0,
    IO_BAD_DEVICE = 1,
    IO_NOT_OPEN = 2,
    IO_OPEN_WAVE_BASE = 100,  // + the wave system's error 1 .. 7
    IO_OPEN_BAD_FORMAT = 108,
    IO_OPEN_WAVE_UNKNOWN = 109,
    IO_OPEN_WAVE_ERROR = 110,
    IO_OPEN_ASIO_ERROR = 120,
    IO_PREP_NOT_OPEN = 201,
    IO_PREP_CONVERSION = 202,
    IO_PREP_SIZE = 203,
    IO_PREP_SEGMENTS = 204,
    IO_PREP_TOTAL = 205,
    IO_PREP_LOW_LEVEL = 206,
    IO_START_NOT_PREPARED = 301,
    IO_FMT_NULL = 401,
    IO_FMT_BYTES = 402,
    IO_FMT_INTERLEAVE = 403,
    IO_FMT_CONVERSION = 404,
};

int io_num_dev();
// Copies the device's name into dest (bounded by length, always terminated). 0, or 1.
int io_dev_name(int device, char* dest, int length);
// First device of that kind (1 any, 2 ASIO, 3 wave) whose name starts with a card type of 24 bits
// or more; 0 when none matches; -1 when there are no devices.
int io_find_dev(int kind);
// First device whose name contains text (case-insensitive); -1 when none; 0 for an empty text.
int io_find_name(const char* text);
int io_set_fmt(int device, const io_fmt* fmt);
int io_open(int device, double rate, int n_in, int n_out, int first_in, int first_out);
int io_set_xfer(int device, io_xfer_fn in, io_xfer_fn out);
// in/out: the caller's buffers (segment x channel, or one per segment when interleaved); sizes:
// n_seg samples-per-channel counts; total: segments of the run, 0 = until stopped. The arrays
// are the caller's and must stay valid until io_stop.
int io_prepare(int device, void** in, void** out, const int* sizes, int n_seg, int total);
int io_start(int device);
// Polls the device and runs the segment engine; completed segments, -1 when not started (or
// when the device's driver went away, which ends the start), -2 for a device number out of range.
int io_cur_seg(int device);
// Polls since io_start that found the whole ring done, with what the backend added; 0 when
// the device is not open.
int io_xruns(int device);
int io_stop(int device);
int io_close(int device);
double io_get_rate(int device);  // actual rate, 0.0 when out of range or not open
double io_near_rate(int device, double rate);
// The card type's full-scale values in volts, outputs first. 0, or 1.
int io_get_cal(int device, double da[io_max_channels], double ad[io_max_channels]);
// Copies the message of code into dest (bounded by length, always terminated). Returns 0.
int io_err_msg(int code, char* dest, int length);
const char* io_version();

// The segment engine, run by io_prepare (priming) and io_cur_seg: with done, the oldest
// segment is complete; queue hands refilled segments to the backend. 0, or -1 when a hand-over
// failed.
int io_advance(int device, int done, int queue);

// Tests: closes every device and forgets every backend, format and the card database; the next
// call initialises the library again.
void io_reset();
