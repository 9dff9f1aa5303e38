// The File menu: the Open File dialog with its browser and the platform's file chooser, the open
// actions of the four file types, saving the shown result's patient details, "&New", the About
// box and Exit. UI thread only.
#pragma once

#include <cstddef>

#include "ui/menu.h"

// The file types of the Open File dialog, in the order of its choice.
enum file_kind { FILE_ABR = 0, FILE_BIN = 1, FILE_CAL = 2, FILE_SWP = 3, file_kind_count = 4 };

inline constexpr int file_name_max = 127;    // characters of the dialog's file name
inline constexpr int browse_dir_max = 256;   // characters of the browse directory
inline constexpr int browser_rows = 15;      // names the browser shows at a time
inline constexpr int browser_slot = 24;      // characters of one name's slot
inline constexpr int browser_idle_ms = 333;  // the info box fills after this long without an event
inline constexpr int info_lines = 5;
inline constexpr int info_columns = 26;

// The dialog's and the browser's state; written only by this module (and reset for tests).
struct file_menu_state {
    choice_list type;                          // "ABR", "BIN", "CAL", "SWP"
    char file_name[file_name_max + 1];         // a pattern, or the chosen file
    char browse_dir[browse_dir_max + 1];       // directory part of the last chosen or typed name
    char previous_pattern[file_name_max + 1];  // the pattern whose list position is kept
    int first_visible, selected;               // the kept list position (entry indices)
    int shown_kind;  // the type of the shown result: FILE_CAL after opening one, else FILE_ABR
};
extern file_menu_state files;

// The File menu's rows as the bar opens them; the row enabled flags follow the rules below.
menu_item* file_menu_rows();
// An ABR or CAL result is shown (after a test or an opened file): enables "&Save File", and
// "&Write Log File" when the result has a file.
void file_menu_result_shown();
// A BIN file was read or peaks were marked: enables "S&elect Param" and "Write &Dat File".
void file_menu_marks_ready();
// "&New" and the start of a calibration: disables "&Save File" and "&Write Log File".
void file_menu_result_cleared();
// 1 while "&Save File" is enabled (a result is shown): the bar's Edit item acts only then.
int file_menu_save_enabled();

// The pattern of a type ("*.ABR" ...), nullptr outside the types.
const char* file_kind_pattern(int kind);
// The type a file name's extension names (any case), or -1.
int file_kind_of(const char* name);
// The accepted typed name's rule: an extension longer than three characters is cut to three
// (after the last "." that is not the first character, with no "/" after it).
void cut_extension(char* name);
// The drive and directory part of a name (with its separator) into out.
void directory_part(const char* name, char* out, std::size_t size);

// The Open File dialog at (bar_cell_x(2), 2 row_height); returns its menu_run's result.
int open_file_dialog();
// The browser over the dialog's file name. 27 when a name was accepted (its open action is
// deferred), 78 to go on to the name field (nothing matched, or Tab), 0 when closed.
int file_browser();
// Defers the open action of the current type for the dialog's file name.
void file_menu_defer_open();
// The five info lines of a file of a type, each info_columns characters padded with spaces.
void file_info_lines(int kind, const char* name, char (*lines)[info_columns + 1]);

// Opens a file as its type's open action does, the type taken from the extension (an unknown
// one is opened as ABR): ABR, BIN and CAL are loaded and shown, SWP arms playback for the next
// test. 0, or 1 when the file was refused (the reason was shown).
int open_result_file(const char* path);
// The same for a given type.
int open_file_of_kind(int kind, const char* path);

// "&Save File": writes the patient details into the shown result's file, a fresh result first
// getting its new name. 1 when saved, 0 when not ("Can't save the file" and the name are shown).
int save_result_file();
// "&New": forgets the shown result and the patient, closes the bar for a full redraw. 27.
int file_new();

// Back to the start-up state: the dialog's state and the enabled flags.
void file_menu_reset();
