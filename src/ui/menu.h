// The menu and dialog-field engine: pull-down boxes of rows (actions and editable values), the
// in-place line editor, the menu bar along the top of the screen and the message box `decide`.
// Everything here runs on the UI thread, inside the waits of the screen layer (ui/events.h).
//
// Menus and dialogs are tables of menu_item rows ending with a row whose label is nullptr.
// Handlers steer the engine with the event code they return: it is posted into the mailbox as
// if it had been typed (0 posts nothing and empties it). 27 closes the box the handler was
// called from, 2161 closes that box and the one below it, KEY_LEFT / KEY_RIGHT close a submenu
// of the bar and open its neighbour; openers return the result of their menu_run so that these
// codes travel outwards.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "ui/screen.h"

// [SECTION] Tables

// Kinds of value a row shows and edits.
enum menu_kind {
    KIND_ACTION = 0,  // no value shown
    KIND_TEXT = 1,    // char[width + 1]
    KIND_SHORT = 2,   // int16_t
    KIND_INT = 3,     // int32_t
    KIND_CHAR = 4,    // one char
    KIND_LONG = 5,    // long
    KIND_FLOAT = 6,   // float, printed with `precision` decimals
    KIND_DOUBLE = 7,  // double, printed with `precision` decimals
    KIND_CHOICE = 8,  // choice_list
};

inline constexpr int MENU_CLOSE_TWO = 2161;  // posted: closes the box and the box below it
inline constexpr int menu_row_limit = 20;    // rows of one box (more are not shown)
inline constexpr int menu_scan_limit = 256;  // rows looked at to find the end of a table
inline constexpr int menu_depth_limit = 32;  // nesting of open boxes
inline constexpr int bar_item_limit = 32;
inline constexpr int edit_buffer_size = 256;  // characters the line editor holds
inline constexpr int choice_slots = 12;       // at most 11 choices; the first empty slot ends them

// A row's handler. For a row it is called after the row was activated, with the address of the
// row's `value` field and event 0; the terminating row's handler is the menu's handler for keys
// the menu does not use and is called with nullptr and the event code. Returns an event code.
using menu_handler = int (*)(void** value, int event);

struct menu_item {
    const char* label;  // the character after the first "&" is the accelerator; nullptr ends
    void* value;        // what the row shows and edits, of the row's kind; nullptr for none
    int kind;           // menu_kind
    int16_t width;      // print width in columns; also the most characters an edit keeps
    int8_t precision;   // decimals of KIND_FLOAT and KIND_DOUBLE
    uint8_t enabled;    // 0: drawn greyed, cannot be selected or activated
    menu_handler handler;
};

// The value of a KIND_CHOICE row: the current index and the choices, ended by the first empty
// slot.
struct choice_list {
    int32_t index;
    const char* choices[choice_slots];
};

struct menu_bar_item {
    const char* label;  // with "&"; nullptr ends the table
    int (*handler)();   // returns an event code; nullptr does nothing
};

// A box on the screen: inclusive pixel corners and its colour pair.
struct screen_box {
    int left, top, right, bottom;
    int foreground, background;
};

// [SECTION] Appearance

// Colours (palette indices) and keys of the engine; graphics start-up sets the defaults.
struct menu_appearance {
    int normal_fg, normal_bg;      // unselected rows and bar items [0, 15]
    int selected_fg, selected_bg;  // the selected row or bar item [15, 2]
    int disabled_fg, disabled_bg;  // rows that are not enabled [7, 15]
    int frame;                     // outline of boxes and rows, Yes/No separators [8]
    int edit_fg, edit_bg;          // the line editor [14, 1]
    int cursor;                    // the editor's cursor outline [12]
    int message_fg, message_bg;    // decide boxes [5, 15]
    int screen_background;         // the cleared screen and menu bar [1]
    int exit_key;                  // closes a menu [27]
};
extern menu_appearance appearance;  // UI thread only

// Sets the appearance defaults.
void menu_appearance_defaults();

// [SECTION] Boxes and menus

// Sets the text colours to the box's pair, fills it with its background, outlines it in the
// frame colour, sets text_columns to (right - left - 7) / char_width and returns the x of the
// box's text, left + 4.
int box_draw(const screen_box& box);
// For text written into a drawn box without drawing it again: a panel_scope with the box's
// colours and max(1, (right - left - 7) / char_width) columns.
panel_scope box_text(const screen_box& box);

// Opens a box with the rows at (x, y) and runs it until it closes. Returns 0 when closed by
// the exit key, a click outside the box or a quit request, 1 when closed by MENU_CLOSE_TWO,
// KEY_LEFT or KEY_RIGHT when closed by those keys, and 3 at once when the quit flag is set.
// A deferred action (menu_defer) runs after the box has gone, before this returns. A quit
// request leaves the box on the screen (and its entry on the save stack): the program is ending.
int menu_run(int x, int y, menu_item* rows);

// The x of the bar item opened last, or 320 before any was opened.
int menu_x();
// The bottom edge of the innermost open box, or row_height when none is open. Submenus and
// dialogs open at (menu_x(), menu_y()) so that each level hangs below the one that opened it.
int menu_y();

// Sets the action that runs when the innermost menu_run returns (nullptr cancels a pending
// one). A row starts something big this way: it defers the action and returns 27.
void menu_defer(void (*action)());

// Edits the value in place at text position (x, y), within the current text_columns. Returns
// width when accepted, -1 when cancelled (Esc, Ctrl-C posted, a click outside the current row),
// 0 when there is nothing to edit (width < 1, no value, KIND_ACTION, KIND_CHOICE or an unknown
// kind) or a quit request arrived. Accepting converts a leading number (0 when there is none);
// integers outside their type's range are clamped, reals that are not finite become 0, and a
// text keeps at most width characters (its storage holds width + 1).
int field_edit(int x, int y, int width, int precision, int kind, void* value);

// [SECTION] Menu bar

// Installs the bar table (at most 32 items) and selects item 0.
void menu_bar_set(const menu_bar_item* items);
// Draws every item, the current one selected, and returns the item count. The cell width is
// screen_width / count, but at most (longest label, "&" included) * 8 + 8. When accelerators
// is given it receives each item's accelerator (the character after "&" as written, 0 without).
int menu_bar_draw(int* accelerators);
// Runs the bar until the quit flag is set, Ctrl-C is typed, or menu_bar_close was called.
void menu_bar_run();
// Makes menu_bar_run return at its next check.
void menu_bar_close();
// The left edge of bar cell i.
int bar_cell_x(int i);
// Fills the bar strip (x 0 to cell width * count, y 0 to row_height) with the screen background.
void menu_bar_clear();

// The routine Ctrl-P and Ctrl-W call to print the screen; it does nothing until printing
// installs one (nullptr puts the do-nothing routine back).
void menu_set_print_routine(void (*routine)());
void menu_print_screen();

// [SECTION] Message box

// The message box of n lines (nullptr lines print empty; at most 20 are shown), centred at the
// top of the screen. mode > 0: a Yes/No question, 1 for Yes ("y", a click on the left button),
// 0 for No ("n", Ctrl-C, the right button). mode 0: waits for any event and returns it.
// mode < 0: waits at most -mode milliseconds and returns the event, or 0. Returns 0 at once
// when the quit flag is set. The pixels (unless a quit request came), text colours and
// text_columns are restored after.
int decide(int mode, int n, ...);
int decide_lines(int mode, int n, const char* const* lines);

// The last line of a message that waits for any event.
inline constexpr const char* press_any_key_line = "Press any key or mouse to continue";
// The lines of such a message: the ones given (nullptr ones left out, at most 7) and then
// press_any_key_line.
struct key_message {
    const char* lines[8];
    int count;
};
key_message press_any_key_lines(std::initializer_list<const char*> lines);
// Shows them in the message box and returns the event that closed it (decide mode 0).
int press_any_key(std::initializer_list<const char*> lines);
// Moves later message boxes by (dx, dy) pixels from their standard place.
void decide_offset(int dx, int dy);

// Forgets the bar, the open boxes, the deferred action, the message-box offset and the print
// routine, and restores the appearance defaults (for tests).
void menu_reset();
