// The audio library's records of one device: the open device (`io_device`) and the caller's
// sample format (`io_format`). The core, the converters and the backends read and write them.
// Thread: the library caller's thread; a backend's driver thread touches only the device buffers
// of segments the engine has handed over (see tolk/io_backend.h).
#pragma once

#include <cstdint>

inline constexpr int io_max_channels = 8;  // full-scale values kept per direction

// Called with a segment number (0 = the first segment since io_prepare); the result is ignored.
using io_xfer_fn = int (*)(int segment);

struct io_device;
struct io_format;

// Converters (tolk/convert.h). Input: the caller's input buffers of ring index k from the device
// input buffers of k. Output: the device output buffers of k from the caller's, or silence.
using io_in_conv = void (*)(const io_device& d, const io_format& f, int k);
using io_out_conv = void (*)(const io_device& d, const io_format& f, int k, int silence);

// The caller's sample format of one device number. All zero until io_set_fmt; kept across opens.
struct io_format {
    int code;          // as given: 2, 4, 6 or 8
    int type;          // 1 int16, 2 int32, 3 float, 4 double
    int size;          // bytes per sample: 2, 4, 4, 8
    int interleaved;   // 1: one buffer per segment, channels interleaved; 0: one per channel
    double in_scale;   // float converters: full scale of the caller's input; <= 0 counts as 1.0
    double out_scale;  // the same for the output
};

// One open device. Created by io_open, discarded by io_close; every field starts at zero.
// The fields marked "backend" are the ones a backend's open or prepare may set.
struct io_device {
    double rate;                      // requested rate, Hz (44100 when 1000 or less was asked)
    double ad_fs[io_max_channels];    // input full scale, volts, from the card type
    double da_fs[io_max_channels];    // output full scale, volts, from the card type
    int in_mask_req, out_mask_req;    // requested channel masks: first .. first + count - 1
    int in_count_req, out_count_req;  // requested channel counts, as given to io_open
    int in_mask, out_mask;            // active masks; backend may widen (mono opened as stereo)
    int in_count, out_count;          // active channel counts; backend may widen
    int device;                       // device number
    int bits;                         // valid bits per sample, from the card type
    int bytes_per_sample;             // device buffers; card type's nbps, then backend (2 or 4)
    int interleaved;                  // backend: 1 all channels in one buffer per segment
    int open, prepared, started;      // state flags
    int current_seg;                  // segments completed since io_prepare (-1 until prepared)
    int next_seg;                     // next segment to fill (-1 until prepared)
    int xrun_count;                   // polls that found the whole ring done; backend may add
    int n_seg;                        // segments per ring, 1 .. 1024
    int total;                        // segments of the run, 0 = until stopped
    uint32_t rate_mask;               // backend: bit i = rate_table[i] accepted; 0 = not known
    uint32_t actual_rate;             // backend: the rate the device runs at, Hz
    const int* sizes;                 // caller's n_seg segment sizes, samples per channel
    void* const* in_buf;              // device input buffers (interleaved: n_seg, else n_seg x
    int n_in_buf;                     //   in_count, at k x in_count + c), with their count
    void* const* out_buf;             // device output buffers, laid out the same way
    int n_out_buf;
    void* const* user_in;   // caller's input buffers; nullptr when none were given
    void* const* user_out;  // caller's output buffers; nullptr when none were given
    io_xfer_fn in_xfer;     // input callback (io_set_xfer)
    io_xfer_fn out_xfer;    // output callback (io_set_xfer)
    void* own_in;           // storage the library allocated for in_buf (freed by it)
    void* own_out;          // storage the library allocated for out_buf
};
