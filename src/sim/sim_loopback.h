// The loopback world of the simulated card: each input records an output, scaled, plus a little
// noise, sample-aligned (input channel c hears output channel c, or the only output).
#pragma once

#include "platform/sim_world.h"

inline constexpr int32_t sim_loopback_gain_divisor = 2;  // input = output / 2 (-6.02 dB) + noise
inline constexpr int32_t sim_loopback_noise = 256;       // noise in -256..256, one count or less

extern const sim_world sim_loopback_world;  // named "loopback"
