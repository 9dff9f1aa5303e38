// The main screen's fixed panels, recomputed from the screen size at every pass of the main loop,
// and the display-range indicator on the menu-bar row. UI thread only.
#pragma once

#include "ui/menu.h"

// The panels of the main screen (corners inclusive, colours foreground on background).
extern screen_box message_panel;    // pop-up text area; set but never drawn by the layout
extern screen_box parameter_panel;  // "Stim:" line and the quality history
extern screen_box stimulus_panel;   // stimulus read-out; also a spectrum panel
extern screen_box info_panel;       // the status panel
extern screen_box main_plot;        // waveforms
extern screen_box side_text_panel;  // parameter and progress lines of a test
extern screen_box side_plot_panel;  // live trace and spectra
extern screen_box artifact_panel;   // artifact meter, two stacked rows

// Computes every panel from screen_width, screen_height, row_height and line_height, draws each
// one except message_panel with box_draw, and makes main_plot the current plot panel. The text
// colours and text_columns are as they were before the call.
void screen_layout();

// Writes the current "Points Displayed" choice ("ALL", "128", "256" or "512") four columns wide
// at (490, line_height), in colour 11 on 1.
void display_range_draw();

// Zeroes the panels (for tests).
void display_layout_reset();
