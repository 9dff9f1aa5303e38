// The wave layer over ALSA: one device per card that can both play and record.
#pragma once

#include "platform/wave_device.h"

// Fills at most max entries with the ALSA cards ("plughw:N") that open for playback and
// capture, in card order; returns how many.
int wave_alsa_cards(wave_card* cards, int max);

// A device over any ALSA PCM name (such as "null"), listed under the given product name.
wave_card wave_alsa_card(const char* pcm_name, const char* product);
