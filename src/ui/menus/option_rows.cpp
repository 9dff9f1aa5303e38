// The binding of dialog rows to their fields: loading the edit slots, taking an edited value
// through the row's rule and the settings' key table, and the message panel's line.
#include "ui/menus/option_rows.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/text_field.h"
#include "ui/display_layout.h"
#include "ui/screen.h"

namespace {

// The dialogs open now, innermost last: a handler finds its row among their items.
constexpr int open_limit = menu_depth_limit;
// A stack of borrowed pointers: option_open_at pushes before menu_run and pops after it, so
// entries from open_count upwards are stale.
option_dialog* open_dialogs[open_limit];
int open_count;
// Stays set after the dialog has closed.
const option_dialog* last_opened;

char message_line[160];

// Compares addresses, not contents: two settings that both hold 5 remain different fields. An
// action row's monostate matches nothing, so such a row has no key.
bool same_field(const setting_field& a, const setting_field& b) {
    if (const text_ref* t = std::get_if<text_ref>(&a)) {
        const text_ref* u = std::get_if<text_ref>(&b);
        return u && u->text == t->text;
    }
    // decltype(pointer) names the variant alternative, so b must hold the same pointer type before
    // the addresses are compared.
    const auto same = [&](auto* pointer) {
        auto* const* other = std::get_if<decltype(pointer)>(&b);
        return other && *other == pointer;
    };
    if (int* const* i = std::get_if<int*>(&a)) return same(*i);
    if (int16_t* const* h = std::get_if<int16_t*>(&a)) return same(*h);
    if (float* const* f = std::get_if<float*>(&a)) return same(*f);
    return false;
}

// The slot of a row shows its field.
void load_slot(const option_row& row, option_dialog::slot& s) {
    const double v = setting_number(row.field);
    switch (row.kind) {
        case KIND_SHORT: s.short_value = static_cast<int16_t>(v); break;
        case KIND_INT: s.int_value = static_cast<int32_t>(v); break;
        case KIND_LONG: s.long_value = static_cast<long>(v); break;
        case KIND_FLOAT: s.float_value = static_cast<float>(v); break;
        // Only the index is reloaded; the names that set_choices put in the list stay, so
        // accept_row can reload a slot while the box is open.
        case KIND_CHOICE: s.choice.index = static_cast<int32_t>(v); break;
        case KIND_TEXT:
            if (const text_ref* t = std::get_if<text_ref>(&row.field))
                copy_text(s.text, sizeof s.text, t->text);
            break;
        default: break;
    }
}

void set_choices(const option_row& row, choice_list& list) {
    // The slots outlive the box and are filled again at each opening, so names left from a longer
    // list must go first.
    for (const char*& c : list.choices)
        c = nullptr;
    int n = 0;
    if (row.names) {
        // Stopping at choice_slots - 1 keeps the last entry nullptr as the end mark.
        for (; n < choice_slots - 1 && row.names[n]; ++n)
            list.choices[n] = row.names[n];
    } else if (const setting_key* k = option_key_of(row.field)) {
        for (; n < choice_slots - 1 && n < static_cast<int>(k->names.size()); ++n)
            list.choices[n] = k->names[static_cast<std::size_t>(n)];
    }
}

// The address the menu engine edits. It points into the dialog itself, so the dialog must stay in
// place while it is open.
void* slot_value(int kind, option_dialog::slot& s) {
    switch (kind) {
        case KIND_TEXT: return s.text;
        case KIND_SHORT: return &s.short_value;
        case KIND_INT: return &s.int_value;
        case KIND_LONG: return &s.long_value;
        case KIND_FLOAT: return &s.float_value;
        case KIND_CHOICE: return &s.choice;
        default: return nullptr;
    }
}

// Text and action rows give 0; a text row's content travels separately as s.text.
double slot_number(int kind, const option_dialog::slot& s) {
    switch (kind) {
        case KIND_SHORT: return s.short_value;
        case KIND_INT: return s.int_value;
        case KIND_LONG: return static_cast<double>(s.long_value);
        case KIND_FLOAT: return s.float_value;
        case KIND_CHOICE: return s.choice.index;
        default: return 0;
    }
}

// Turns a row label into words for a message by dropping the first "&" and the trailing spaces,
// colons and equals signs: "&Sweeps per Set :" becomes "Sweeps per Set".
std::string shown_label(const char* label) {
    std::string text;
    bool amp = false;
    for (const char* p = label; *p; ++p) {
        if (*p == '&' && !amp) {
            amp = true;
            continue;
        }
        text += *p;
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == ':' || text.back() == '='))
        text.pop_back();
    return text;
}

// The value the key table takes, or false with the reason.
bool take(const option_row& row, double number, const char* text, std::string& why) {
    const setting_key* key = option_key_of(row.field);
    if (const text_ref* t = std::get_if<text_ref>(&row.field)) {
        // The terminator needs a place too, so a 24-byte buffer takes at most 23 characters.
        if (std::strlen(text) >= t->size) {
            why = "longer than " + std::to_string(t->size - 1) + " characters";
            return false;
        }
        // A text field without a key has no further rule than its length and is stored at once.
        if (!key) {
            copy_text(t->text, t->size, text);
            return true;
        }
    }
    if (!key) return false;
    char reason[160];
    setting_outcome outcome;
    if (row.kind == KIND_CHOICE) {
        // The list's own names may differ from the INI words: the index is what is kept.
        if (!setting_in_range(key->range, number)) {
            outcome = setting_outcome::out_of_range;
        } else {
            // setting_store is reached only after the range test above, since this path does not
            // go through setting_taking by word.
            setting_store(row.field, number);
            return true;
        }
    } else if (row.kind == KIND_TEXT) {
        outcome = setting_take(*key, 0, text);
    } else {
        char word[64];
        // Nine significant digits are enough to bring a float back unchanged.
        std::snprintf(word, sizeof word, "%.9g", number);
        outcome = setting_take(*key, number, word);
    }
    if (outcome == setting_outcome::taken) return true;
    setting_refusal_text(*key, outcome, reason, sizeof reason);
    why = reason;
    return false;
}

// What happens when the operator leaves row i with a value.
void accept_row(option_dialog& d, int i) {
    // Order matters from here on: the old value is read before anything is stored, the row's check
    // may change number, and take then judges the changed number. The slot keeps what was typed
    // until load_slot.
    const option_row& row = d.rows[i];
    option_dialog::slot& s = d.slots[i];
    const double before = setting_number(row.field);
    double number = slot_number(row.kind, s);
    std::string why;
    bool ok = !row.check || row.check(number, why);
    if (ok) ok = take(row, number, s.text, why);
    if (!ok) {
        char value[64];
        if (row.kind == KIND_TEXT)
            std::snprintf(value, sizeof value, "\"%.40s\"", s.text);
        else if (row.kind == KIND_CHOICE)
            std::snprintf(value, sizeof value, "%s",
                          s.choice.index >= 0 && s.choice.index < choice_slots &&
                                  s.choice.choices[s.choice.index]
                              ? s.choice.choices[s.choice.index]
                              : "?");
        else
            std::snprintf(value, sizeof value, "%.*f", row.precision, slot_number(row.kind, s));
        // The value is read from the slot, not from number, so the operator sees what was entered.
        // With a 20 ms sweep, 50 in the click's duration row gives "Click Duration (msec) 50.0
        // refused: above 0 and at most the sweep of 20.0 ms".
        const std::string line = shown_label(row.label) + " " + value + " refused: " + why;
        option_message(line.c_str());
    }
    // Runs in both cases: after a refusal it brings back the value the field held, after a success
    // it shows the clamped or snapped one. It must follow the message, which still reads the slot.
    load_slot(row, s);
    // The effect also runs when the operator confirms an unchanged value, so an effect that must
    // not repeat has to compare with before.
    if (ok && row.effect) row.effect(before);
}

int row_handler(void** value, int) {
    // The engine hands over the address of the row's value field.
    const auto* item = reinterpret_cast<const menu_item*>(reinterpret_cast<const char*>(value) -
                                                          offsetof(menu_item, value));
    for (int d = open_count; d-- > 0;) {
        option_dialog& dialog = *open_dialogs[d];
        const std::ptrdiff_t i = item - dialog.items;
        // The index is outside 0 .. count - 1 when the row belongs to another open dialog, and the
        // search goes on outwards.
        if (i < 0 || i >= dialog.count) continue;
        const option_row& row = dialog.rows[i];
        if (row.kind == KIND_ACTION) return row.effect ? row.effect(0) : 0;
        accept_row(dialog, static_cast<int>(i));
        return 0;
    }
    return 0;
}

// Runs at every opening, so a changed field or a replaced entry in the row table shows up the next
// time the dialog opens.
void build(option_dialog& d) {
    for (int i = 0; i < d.count; ++i) {
        const option_row& row = d.rows[i];
        option_dialog::slot& s = d.slots[i];
        if (row.kind == KIND_CHOICE) set_choices(row, s.choice);
        load_slot(row, s);
        d.items[i] = {row.label,  slot_value(row.kind, s), row.kind, row.width, row.precision, 1,
                      row_handler};
    }
    // The end row is why items has one place more than option_row_limit.
    d.items[d.count] = {nullptr, nullptr, 0, 0, 0, 0, nullptr};
}

}  // namespace

const setting_key* option_key_of(const setting_field& field) {
    for (const setting_key& k : setting_keys())
        if (same_field(k.field, field)) return &k;
    return nullptr;
}

int option_open(option_dialog& dialog) {
    return option_open_at(dialog, menu_x(), menu_y());
}

int option_open_at(option_dialog& dialog, int x, int y) {
    // Must precede build, because before may change fields the rows show, as patient_shown does
    // with the ear choice.
    if (dialog.before) dialog.before();
    build(dialog);
    last_opened = &dialog;
    const bool tracked = open_count < open_limit;
    if (tracked) open_dialogs[open_count++] = &dialog;
    // Dialogs opened by this one's action rows run inside this call, which keeps the stack in
    // order.
    const int result = menu_run(x, y, dialog.items);
    if (tracked) --open_count;
    if (dialog.after) dialog.after();
    return result;
}

void option_message(const char* line) {
    // The line is kept before the panel is looked at, so option_message_text has it even when
    // nothing can be drawn.
    copy_text(message_line, line ? line : "");
    const screen_box& box = message_panel;
    if (box.right <= box.left || box.bottom <= box.top) return;
    const panel_scope scope;
    const int x = box_draw(box);
    // Printing through "%s" keeps a percent sign in a file name or a typed text from being read as
    // a format.
    text_printf(x, box.top + line_height, "%s", message_line);
}

const char* option_message_text() {
    return message_line;
}

// Call it with no dialog open: it empties the stack, and an option_open_at still running would
// afterwards take one off a count of 0.
void option_message_reset() {
    message_line[0] = 0;
    open_count = 0;
    last_opened = nullptr;
}

const option_dialog* option_last_opened() {
    return last_opened;
}
