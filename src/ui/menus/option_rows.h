// Dialog rows bound to their fields: a table of option_row records becomes the menu_item rows
// of the menu engine, each with an edit slot loaded from its field when the dialog opens. When
// the operator leaves a row with a value, the row's own rule (a clamp, a snap, a limit) and then
// the field's key in the settings' key table decide: a value they take is stored and shown, a
// value they refuse is named with the reason in the message panel and the field keeps what it
// held. UI thread only.
#pragma once

#include <cstddef>
#include <string>

#include "base/settings.h"
#include "ui/menu.h"

inline constexpr int option_row_limit = menu_row_limit;

// A row's own rule, before the key table: may change the value (a clamp, a snap) and returns
// true, or returns false with the reason (naming the limit) to refuse it.
using option_check = bool (*)(double& value, std::string& why);
// What a row does: for an action row what it opens (its result travels outwards); for a value
// row the effect after the value was stored, given the value the field held before.
using option_effect = int (*)(double before);

struct option_row {
    const char* label;  // exactly as shown, "&" before the accelerator
    int kind;           // menu_kind
    int16_t width;
    int8_t precision;
    setting_field field;       // what the row edits; monostate for an action
    const char* const* names;  // a choice row's entries, nullptr-ended; nullptr: the key's names
    option_check check;        // nullptr: the key table alone
    option_effect effect;      // nullptr: none
};

// A dialog or menu: its rows, what runs before it opens and after it closes, and the engine's
// rows and edit slots built from them.
struct option_dialog {
    const option_row* rows;
    int count;
    void (*before)();  // nullptr: nothing
    void (*after)();   // nullptr: nothing
    // Filled by option_open.
    struct slot {
        int16_t short_value;
        int32_t int_value;
        long long_value;
        float float_value;
        choice_list choice;
        char text[edit_buffer_size + 1];
    } slots[option_row_limit];
    menu_item items[option_row_limit + 1];
};

template <std::size_t N>
constexpr option_dialog option_table(const option_row (&rows)[N], void (*before)() = nullptr,
                                     void (*after)() = nullptr) {
    static_assert(N <= option_row_limit);
    return {rows, static_cast<int>(N), before, after, {}, {}};
}

// Runs before, builds the rows from the fields, opens them with menu_run at (menu_x, menu_y),
// runs after once the box has closed, and returns menu_run's result.
int option_open(option_dialog& dialog);
// As option_open at (x, y).
int option_open_at(option_dialog& dialog, int x, int y);

// The dialog opened last (nullptr after option_message_reset).
const option_dialog* option_last_opened();

// The key of a field in the settings' key table; nullptr for a field without one.
const setting_key* option_key_of(const setting_field& field);

// Shows a line in the message panel (when the panel has been laid out) and keeps it.
void option_message(const char* line);
// The line shown last; "" after option_message_reset.
const char* option_message_text();
void option_message_reset();
