// The artifact bar beside the averages: the level of the latest set and the rejection threshold
// as two horizontal bars labelled "Artifact" and "Limit" in artifact_panel. UI thread only.
#pragma once

#include <cstddef>

// The threshold (mV, as `limit`) as the bar prints it: "%5.*f nV" of threshold x 1000 below
// 0.01, "%5.*f uV" below 1000, else "%5.*f mV" of threshold / 1000; two decimals below 10000,
// one from there on.
void threshold_text(double threshold, char* out, std::size_t size);

// The full scale of both bars: the larger of the threshold and the level, both in mV, divided
// by 5, truncated, plus 1, times 5.
double artifact_bar_scale(double threshold, double level_mv);

// Draws both rows of artifact_panel from the averaging's level and the settings' `limit` and
// AD_sensitivity. Nothing while the screen is closed or the panel is empty.
void artifact_bar_draw();

// Makes the averaging show its level and threshold on the bar.
void artifact_bar_attach();
