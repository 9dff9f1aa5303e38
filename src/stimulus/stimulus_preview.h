// What the operator sees of a generated stimulus: the preview of its first 5 ms and its
// spectrum, and the "Stim: %s" line. UI thread only.
#pragma once

#include "ui/plot.h"

// Draws the first 5 ms of the N samples of stim_buffer in stimulus_panel, its scale in the
// unit, and their spectrum in side_plot_panel (this replaces the spectrum workspace). The plot
// state is left as it was.
void stim_preview(plot_unit unit);

// The preview in the unit of "Display_Units", then the "stimulus A" (index 0) or "stimulus B"
// (index 1) box, 200 pixels left of and 100 pixels below its usual place, until a key.
void stim_check_signal(int index);

// "Stim: %s" with the stimulus name on the first row of parameter_panel.
void stim_show_name();
