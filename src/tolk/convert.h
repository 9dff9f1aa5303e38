// The sample-format converters between device buffers (2- or 4-byte words, interleaved or one
// buffer per channel) and the caller's buffers (int16, int32, float or double, either layout):
// 64 per direction, one function per combination, chosen once when a device is prepared.
// Thread: the library caller's thread; converters allocate nothing.
#pragma once

#include <array>

#include "tolk/io_device.h"

inline constexpr int io_conv_count = 64;

// Position of a combination in either table:
// 32 x (requested != active channels) + 16 x (device not interleaved) + 8 x (caller interleaved)
// + 4 x (device words of 4 bytes) + (caller sample type - 1).
// -1 when there is no converter (device words other than 2 or 4 bytes, type outside 1 .. 4).
int io_conv_index(int requested, int active, int device_interleaved, int caller_interleaved,
                  int device_bytes, int caller_type);

extern const std::array<io_in_conv, io_conv_count> io_in_table;
extern const std::array<io_out_conv, io_conv_count> io_out_table;
