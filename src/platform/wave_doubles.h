// Wave devices with the quirks some drivers have, for tests of the code above the layer. Each
// is a simulated card (same settings, same world) with one difference.
#pragma once

#include "platform/wave_device.h"

// Refuses the PCM tag (wave_bad_format) and opens only with the extensible tag.
wave_card wave_double_extensible_only();

// After a reset, keeps the oldest buffer it held for hold_ms more milliseconds before letting
// go of it (unprepare answers wave_still_playing meanwhile).
wave_card wave_double_held_after_reset(int hold_ms);

// Opens (not queries) of the extensible-only device since the process started, by tag.
struct wave_double_counts {
    int pcm_refused;
    int extensible_opened;
};
wave_double_counts wave_double_counters();
