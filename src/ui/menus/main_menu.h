// The program's menu bar with its File and Test menus, and the slots of the routines they start.
// UI thread only.
#pragma once

#include "ui/menu.h"

// The routines the Test menu and the main loop start. Their modules install them; until then
// each slot holds a routine that does nothing, so callers never test for nullptr.
struct program_routines {
    void (*exit_program)();        // File "E&xit": shut down and end the main loop
    void (*abr_test_entry)();      // "&ABR": one test, or a stimulus list
    void (*cavity_calibration)();  // "&Cavity" and each main-loop pass in calibration mode
    void (*tone_mode)();           // "&TONE"
};
extern program_routines routines;
// Puts the do-nothing routines back (for tests).
void routines_reset();

// The bar "&File", "&Info", "&Options", "&Edit", "&Test". Info and Options open the patient
// dialog and the Options menu (options_menu.h); Edit leads nowhere yet; File holds "E&xit ( ^C )".
extern const menu_bar_item main_bar[];

// Installs main_bar (start-up step 8).
void main_menu_install();
// The File menu at (0, row_height), returning its menu_run's result (Left and Right open the
// neighbouring menus), and the Test menu at (menu_x, menu_y), returning 0 (they do not).
int file_menu();
int test_menu();
