// The inside of the wave layer: what one kind of device (ALSA card, simulated card, test double)
// provides, and the device list the layer's numbers refer to.
#pragma once

#include "platform/wave.h"

enum wave_direction { wave_input = 0, wave_output = 1 };

// One kind of device. The layer has checked the stream and header arguments; the format is
// for the implementation to check. Calls come from the wave caller's thread.
struct wave_device_ops {
    // Checks the format; unless query_only, opens the direction and stores its state in *port.
    // Answers wave_allocated when the direction is already open.
    int (*open)(void* card, wave_direction direction, const wave_format& format, bool query_only,
                void** port);
    void (*close)(void* port);                       // after a reset; frees the port
    void (*queue)(void* port, wave_header* header);  // takes the buffer; wave_release when done
    void (*run)(void* port, bool running);           // input start/stop, output restart/pause
    void (*reset)(void* port);                       // stops; releases every queued buffer
    int (*set_volume)(void* port, uint32_t volume);  // null: volume is fixed at full scale
    // The caller asks whether a buffer queued on the port is done, before the flag is read.
    // Null for devices whose buffers complete by their own clock.
    void (*ask)(void* port, const wave_header* header);
};

// A device as listed: its product name and implementation.
struct wave_card {
    char product[32];  // at most 31 characters, terminated
    const wave_device_ops* ops;
    void* context;  // the implementation's card, handed to open
};

inline constexpr int wave_max_cards = 40;

// The device side lets go of a queued buffer: records the byte count (input), then sets done and
// clears in_queue in one store. After this the device never touches the buffer or header again.
void wave_release(wave_header* header, uint32_t bytes_recorded);

// The device list: filled on first use with the ALSA cards that can play and record, then the
// simulated card. Tests install their own list (copied; count may be 0) and wave_reset returns
// to the enumerated one. Both only while no stream is open.
void wave_install_cards(const wave_card* cards, int count);
void wave_reset();

// How often unprepare answered wave_still_playing since the last wave_reset.
int wave_still_playing_count();
