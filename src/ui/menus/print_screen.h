// Printing the screen: the picture of the surface written in the printer's language to the port
// or handed to the print command, the label stamp over the menu bar, the printer dialog, and
// the File-menu actions of printing, the screen picture and the report. UI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/menu.h"

// The surface as palette indices, row after row (empty while the screen is closed).
std::vector<uint8_t> screen_indices();

// Prints the current screen as `printer` says: stamps `Label` over the menu bar, writes the
// picture in the language of `Type` and orientation `Orient` to the file or device `Port` (a
// file is written under a temporary name and renamed, so it is whole or absent), or, when `Port`
// holds "!", to a new temporary file that the command after the "!" gets as its last argument
// (run by the command interpreter, the file removed afterwards). Removes the stamp and redraws
// the menu bar. A file that cannot be made or a command that fails is reported with its name or
// command line. Does nothing when the screen is closed or a print is under way.
// While the command runs the window answers; Esc leaves the command running (a viewer kept
// open), and print_collect finishes it later.
void print_screen();

// Collects the print commands left running that have ended since: removes their temporary files
// and reports those that failed. Called by print_screen and at the program's end. The number
// still running.
int print_collect();

// Where print failures are reported: one line each. The default shows the line in the message
// panel and waits for a key or a click, or writes it on standard error in a printing batch
// (nullptr puts the default back).
using print_reporter = void (*)(const char* line);
void print_set_reporter(print_reporter reporter);

// Installs print_screen as the routine of Ctrl-W and Ctrl-P (start-up).
void print_install();

// The printer dialog: port, language and orientation, at (bar_cell_x(3), 4 * row_height).
// Returns its menu_run's result.
int printer_dialog();

// The File menu's rows call these (row handlers of the menu engine). Print and the picture are
// deferred until the menu has gone, so that the picture shows the screen without it.
int file_print_screen(void** value, int event);   // "&Print Screen ( ^W )"
int file_printer_setup(void** value, int event);  // "P&rinter Setup..."
int file_save_picture(void** value, int event);   // the screen as a PNG file
int file_write_report(void** value, int event);   // the PDF report of the current file

// The PNG file the File menu writes the screen to: the current data file's name with ".png" in
// place of its extension, or "screen.png" when there is none. The report of the current file
// goes to its name with ".pdf".
std::string screen_picture_name();
// The name with its extension (the part from the last "." after the last "/") replaced.
std::string with_extension(const char* name, const char* extension);
