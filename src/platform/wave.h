// Wave audio: numbered sound devices that play and record 32-bit interleaved buffers handed over
// one header at a time, with a done flag per header that the caller polls.
// The operations are those the wave backend of the audio library calls, with the same meanings.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

// Results of the wave operations. 1 to 7 are general failures, 32 and 33 wave-specific.
enum wave_result : int {
    wave_ok = 0,
    wave_error = 1,           // unspecified failure
    wave_bad_device = 2,      // device number out of range
    wave_not_enabled = 3,     // the driver could not be enabled
    wave_allocated = 4,       // the device is already in use
    wave_bad_handle = 5,      // no such open stream
    wave_no_driver = 6,       // no driver behind the device
    wave_no_memory = 7,       // out of memory
    wave_bad_format = 32,     // the device does not take this format
    wave_still_playing = 33,  // the device still holds the buffer
};

inline constexpr uint16_t wave_tag_pcm = 1;
inline constexpr uint16_t wave_tag_extensible = 65534;
inline constexpr uint16_t wave_extensible_extra = 22;  // bytes of the extensible part

// The integer-PCM sub-format of the extensible tag, in its stored byte order.
inline constexpr uint8_t wave_pcm_sub_format[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                                    0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71};

// A stream format. With the PCM tag only the fields up to bits count; the extensible tag adds
// valid bits, a channel mask and the sub-format.
struct wave_format {
    uint16_t tag;               // wave_tag_pcm or wave_tag_extensible
    uint16_t channels;          // interleaved channels per frame
    uint32_t rate;              // frames per second
    uint32_t bytes_per_second;  // block_align x rate (0 in a query)
    uint16_t block_align;       // bytes per frame
    uint16_t bits;              // bits of a sample's container
    uint16_t extra_size;        // wave_extensible_extra with the extensible tag
    uint16_t valid_bits;        // bits that carry signal, at the top of the container
    uint32_t channel_mask;      // which card channels the stream's channels are
    uint8_t sub_format[16];     // wave_pcm_sub_format
};

// Flags of a header. The device lets go of a buffer with one store that sets done and clears
// in_queue, its last touch of the header.
inline constexpr uint32_t wave_flag_done = 1;      // the device has let go of the buffer
inline constexpr uint32_t wave_flag_in_queue = 2;  // queued and not yet let go

struct wave_stream;  // an open input or output of a device

// One buffer handed to a device. The caller fills data and length, prepares the header, queues
// it and then leaves data and header alone until done is set: the device (possibly on its own
// thread) owns a queued buffer and sets done with release ordering when it has played or filled
// it. Samples are 32-bit, so data must be 4-byte aligned.
struct wave_header {
    char* data;                   // the caller's samples, interleaved frames
    uint32_t length;              // bytes in data, whole frames
    uint32_t bytes_recorded;      // input: bytes filled (the whole length unless reset early)
    bool prepared;                // set by prepare, cleared by unprepare (caller only)
    std::atomic<uint32_t> flags;  // wave_flag_done, wave_flag_in_queue
    wave_stream* queued_on;       // the stream it was last queued on (the layer's, caller only)
};

// True once the device has let go of the buffer (acquire: its samples are then visible).
// Asking is an operation of the layer: a device without a clock of its own (the simulated card
// in fast mode) plays a buffer in the time between two questions about it.
bool wave_header_done(const wave_header& h);
inline bool wave_header_queued(const wave_header& h) {
    return (h.flags.load(std::memory_order_acquire) & wave_flag_in_queue) != 0;
}

inline constexpr unsigned wave_query_only = 1;  // open flag: only ask whether the format opens
inline constexpr uint32_t wave_full_volume = 0xffffffffu;  // both channels at full scale

// Devices and names. Device numbers run from 0; every device plays and records.
// All wave operations are called from one thread, the audio library's caller.
int wave_out_count();
int wave_out_product_name(int device, char* name, std::size_t capacity);  // at most 31 chars

// Opening. With wave_query_only the stream argument may be null and nothing stays open.
int wave_in_open(wave_stream** stream, int device, const wave_format& format, unsigned flags);
int wave_out_open(wave_stream** stream, int device, const wave_format& format, unsigned flags);

// Headers: prepare before queueing; unprepare answers wave_still_playing while the device holds
// the buffer.
int wave_in_prepare_header(wave_stream* stream, wave_header* header);
int wave_in_unprepare_header(wave_stream* stream, wave_header* header);
int wave_out_prepare_header(wave_stream* stream, wave_header* header);
int wave_out_unprepare_header(wave_stream* stream, wave_header* header);

// Queueing: clears done and hands the buffer to the device, which takes buffers in order.
int wave_in_add_buffer(wave_stream* stream, wave_header* header);
int wave_out_write(wave_stream* stream, wave_header* header);

// Running. Input records only between start and stop. Output plays while not paused; restart
// resumes it (a device may hold output from open until the first restart). Reset stops the
// stream and returns every queued buffer marked done (a device may take a moment to let go of
// one; unprepare tells).
int wave_in_start(wave_stream* stream);
int wave_in_stop(wave_stream* stream);
int wave_in_reset(wave_stream* stream);
int wave_out_pause(wave_stream* stream);
int wave_out_restart(wave_stream* stream);
int wave_out_reset(wave_stream* stream);
int wave_out_set_volume(wave_stream* stream, uint32_t volume);  // low word left, high word right

// Closing resets the stream first.
int wave_in_close(wave_stream* stream);
int wave_out_close(wave_stream* stream);
