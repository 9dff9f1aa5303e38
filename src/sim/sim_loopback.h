// The loopback world of the simulated card: each input records an output, scaled, plus a little
// noise, sample-aligned (input channel c hears output channel c, or the only output).
#pragma once

#include "platform/card_counts.h"
#include "platform/sim_world.h"

inline constexpr int32_t sim_loopback_gain_divisor = 2;  // input = output / 2 (-6.02 dB) + noise
// Noise in -256..256 sample units: one count or less.
inline constexpr int32_t sim_loopback_noise = static_cast<int32_t>(card_input_sample_per_count);

extern const sim_world sim_loopback_world;  // named "loopback"
