// The Options menu and its dialogs, the patient dialog of the Info item and the tone dialog of
// tone mode: the tables of rows bound to their settings, and the openers. UI thread only.
#pragma once

#include <span>

#include "ui/menus/option_rows.h"

// A dialog of the tree and its name (for tests and for the Save settings as... notice).
struct named_dialog {
    const char* name;
    option_dialog* dialog;
};
// Every dialog and menu built from option rows, the Options menu first.
std::span<const named_dialog> option_dialogs();
// The dialog of that name; nullptr when there is none.
option_dialog* option_dialog_named(const char* name);

// The bar's "&Options" and "&Info": open the Options menu or the patient dialog at
// (menu_x, menu_y) and return menu_run's result.
int options_menu();
int info_menu();
// The tone dialog of tone mode at (x, y): "&Start Tone" (tone_start), the frequency snapped to
// the grid of the [TONE] size and rate, the level, the duration in whole sweeps and the output
// channel; menu_run's result.
int tone_menu(int x, int y);

// Once a cavity calibration has named the patient, the Info dialog's Comment row is a plain row
// for the rest of the run.
void patient_comment_plain();

// Writes the settings as an INI file of that name (never the file the program was started
// with); 0, or 1 with the reason in the message panel.
int save_settings_as(const char* name);

// Puts the Comment row back and forgets the dialogs' state (for tests).
void options_reset();
