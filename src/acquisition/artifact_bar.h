// The artifact bar beside the averages: the level of the latest set and the rejection threshold
// as two horizontal bars labelled "Artifact" and "Limit" in artifact_panel. UI thread only.
#pragma once

#include <cstddef>

// The threshold (mV at the analogue input, as `limit`) as the bar prints it, in millivolts: no
// decimal from 100 mV, one from 10 mV, two below ("1500 mV", "13.3 mV", "5.32 mV").
void threshold_text(double threshold, char* out, std::size_t size);

// The full scale of both bars: the larger of the threshold and the level, both in mV, divided
// by 5, truncated, plus 1, times 5.
double artifact_bar_scale(double threshold, double level_mv);

// Draws both rows of artifact_panel from the averaging's level and the settings' `limit` and
// AD_sensitivity. Nothing while the screen is closed or the panel is empty.
void artifact_bar_draw();

// Makes the averaging show its level and threshold on the bar.
void artifact_bar_attach();
