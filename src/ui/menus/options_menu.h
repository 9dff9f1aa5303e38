// The Options menu and its dialogs, the patient dialog of the Info item and the tone menu: the
// tables of rows bound to their settings, and the openers the bar calls. UI thread only.
#pragma once

#include <span>

#include "ui/menus/option_rows.h"

// What the dialogs hand to parts that are not here. Each slot holds a routine that says in the
// message panel that the part is not available, until its module installs one.
struct option_routines {
    // "&Reset Opti-Amp": sends the gain, high-pass, low-pass and notch indices to the outside
    // amplifier.
    void (*amp_send)(int gain, int high_pass, int low_pass, int notch);
    // "&Start Tone" of the tone menu.
    void (*start_tone)();
};
extern option_routines option_calls;
void option_routines_reset();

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
// The tone menu of tone mode, at (menu_x, menu_y).
int tone_menu();

// The cavity calibration's patient: last name "Calibration", first name "Daily", today's date of
// birth as "DD-Mon-YY", the ID from the environment variable ID when set; the Info dialog's
// Comment row becomes a plain row for the rest of the run.
void calibration_patient();

// Writes the settings as an INI file of that name (never the file the program was started
// with); 0, or 1 with the reason in the message panel.
int save_settings_as(const char* name);

// Puts the Comment row back and forgets the dialogs' state (for tests).
void options_reset();
