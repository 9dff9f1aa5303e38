// Pull-down boxes: their geometry, row drawing by kind, selection, accelerators, activation,
// the handler protocol and the deferred action; also the engine's shared state and helpers.
#include "ui/menu.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "ui/event_codes.h"
#include "ui/events.h"
#include "ui/menu_state.h"
#include "ui/screen.h"

namespace {

void do_nothing() {}

menu_engine fresh_engine() {
    menu_engine m{};
    m.last_bar_x = -1;
    m.print = do_nothing;
    return m;
}

constexpr menu_appearance default_appearance = {
    BLACK,     WHITE,  // normal
    WHITE,     GREEN,  // selected
    LIGHTGRAY, WHITE,  // disabled
    DARKGRAY,          // frame
    YELLOW,    BLUE,   // edit
    LIGHTRED,          // cursor
    MAGENTA,   WHITE,  // message box
    BLUE,              // screen background
    KEY_ESC,           // exit key
};

// An open box: its rectangle and its rows.
struct open_box {
    screen_box box;
    menu_item* rows;
    int count;             // rows shown
    const menu_item* end;  // the terminating row
    int accelerator[menu_row_limit];
};

// Drawing states of a row.
enum { ROW_PLAIN = 0, ROW_SELECTED = 1, ROW_ADVANCE = 2 };

const char* choice_text(const choice_list& list) {
    const int i = list.index;
    if (i < 0 || i >= choice_slots || !list.choices[i]) return "";
    return list.choices[i];
}

void advance_choice(choice_list& list) {
    int next = list.index + 1;
    if (next < 0 || next >= choice_slots || !list.choices[next]) next = 0;
    list.index = next;
}

// Draws row i in the state and returns its accelerator.
int draw_row(open_box& b, int i, int state) {
    menu_item& row = b.rows[i];
    const menu_appearance& a = appearance;
    screen_box r{b.box.left,  b.box.top + 1 + i * row_height,
                 b.box.right, b.box.top + 1 + (i + 1) * row_height,
                 a.normal_fg, a.normal_bg};
    if (!row.enabled) {
        r.foreground = a.disabled_fg;
        r.background = a.disabled_bg;
    } else if (state != ROW_PLAIN) {
        r.foreground = a.selected_fg;
        r.background = a.selected_bg;
    }
    menu.current = {r.left, r.top, r.right, r.bottom};
    const int x = box_draw(r);
    const int y = r.top + line_height;
    const label_parts l = split_label(row.label);
    const char* label = row.label;
    const int kind = row.value ? row.kind : KIND_ACTION;
    const int w = row.width;
    const int pr = row.precision;
    void* v = row.value;
    switch (kind) {
        case KIND_TEXT:
            text_printf(x, y, "%.*s%s %s", l.before, label, l.after, static_cast<char*>(v));
            break;
        case KIND_SHORT:
            text_printf(x, y, "%.*s%s %-*d", l.before, label, l.after, w,
                        *static_cast<int16_t*>(v));
            break;
        case KIND_INT:
            text_printf(x, y, "%.*s%s %-*d", l.before, label, l.after, w,
                        *static_cast<int32_t*>(v));
            break;
        case KIND_CHAR:
            text_printf(x, y, "%.*s%s %c", l.before, label, l.after, *static_cast<char*>(v));
            break;
        case KIND_LONG:
            text_printf(x, y, "%.*s%s %-*ld", l.before, label, l.after, w, *static_cast<long*>(v));
            break;
        case KIND_FLOAT:
            text_printf(x, y, "%.*s%s %-*.*f", l.before, label, l.after, w, pr,
                        static_cast<double>(*static_cast<float*>(v)));
            break;
        case KIND_DOUBLE:
            text_printf(x, y, "%.*s%s %-*.*f", l.before, label, l.after, w, pr,
                        *static_cast<double*>(v));
            break;
        case KIND_CHOICE: {
            auto& list = *static_cast<choice_list*>(v);
            if (state == ROW_ADVANCE) advance_choice(list);
            text_printf(x, y, "%.*s%s %s", l.before, label, l.after, choice_text(list));
            break;
        }
        default: text_printf(x, y, "%.*s%s", l.before, label, l.after); break;
    }
    const int columns = text_columns;
    text_columns -= l.length;
    if (l.accelerator && l.column < columns) underline_column(x, y, l.column, r.foreground);
    return l.accelerator;
}

void draw_all(open_box& b, int selected) {
    for (int i = 0; i < b.count; ++i)
        if (i != selected) b.accelerator[i] = draw_row(b, i, ROW_PLAIN);
    b.accelerator[selected] = draw_row(b, selected, ROW_SELECTED);
}

int next_enabled(const open_box& b, int from, int step) {
    for (int n = 1; n <= b.count; ++n) {
        const int i = ((from + step * n) % b.count + b.count) % b.count;
        if (b.rows[i].enabled) return i;
    }
    return from;
}

int activation_state(const menu_item& row) {
    return row.kind == KIND_CHOICE ? ROW_ADVANCE : ROW_SELECTED;
}

bool inside(const screen_box& b, mouse_point m) {
    return m.x >= b.left && m.x <= b.right && m.y >= b.top && m.y <= b.bottom;
}

// Runs an open box until it closes; returns the box's result.
int run_box(open_box& b) {
    const int saved = save_under(b.box.left, b.box.top, b.box.right, b.box.bottom);
    auto close = [&](int result) {
        if (saved) restore_under();
        return result;
    };
    int selected = 0, chosen = 0, activation = ROW_PLAIN;
    draw_all(b, selected);
    for (;;) {
        if (chosen != selected) {
            draw_row(b, selected, ROW_PLAIN);
            draw_row(b, chosen, ROW_SELECTED);
            selected = chosen;
        }
        menu_item& row = b.rows[selected];
        if (activation != ROW_PLAIN && row.enabled) {
            int edit;
            if (row.kind == KIND_CHOICE && row.value) {
                edit = activation;
                draw_row(b, selected, activation);
            } else {
                const int x = menu.current.left + 4 + split_label(row.label).length * char_width;
                edit = field_edit(x, menu.current.top + line_height, row.width, row.precision,
                                  row.kind, row.value);
                draw_row(b, selected, ROW_SELECTED);
            }
            if (row.handler && edit >= 0) {
                event_post(row.handler(&row.value, 0));
                draw_all(b, selected);
            }
        }
        activation = ROW_PLAIN;

        const int event = event_wait();
        if (event == EV_QUIT) return 0;  // the program is ending: the box stays as it is
        const int k = event_upper(event);
        if (k == appearance.exit_key) return close(0);
        if (k == MENU_CLOSE_TWO) return close(1);

        int hit = -1;
        for (int i = 0; i < b.count && hit < 0; ++i)
            if (b.accelerator[i] && k == b.accelerator[i] && b.rows[i].enabled) hit = i;
        if (hit >= 0) {
            chosen = hit;
            activation = activation_state(b.rows[hit]);
            continue;
        }
        switch (k) {
            case KEY_DOWN:
            case 9: chosen = next_enabled(b, selected, 1); break;
            case KEY_UP:
            case KEY_SHIFT_TAB: chosen = next_enabled(b, selected, -1); break;
            case 13: activation = activation_state(row); break;
            case KEY_LEFT:
            case KEY_RIGHT: return close(k);
            case EV_CLICK: {
                const mouse_point m = mouse_position();
                if (!inside(b.box, m)) return close(0);
                const int i = (m.y - b.box.top) / row_height;
                if (i >= b.count || !b.rows[i].enabled) break;
                chosen = i;
                activation = i == selected ? activation_state(b.rows[i]) : ROW_SELECTED;
                break;
            }
            default:
                if (b.end && b.end->handler) event_post(b.end->handler(nullptr, k));
                break;
        }
    }
}

}  // namespace

menu_appearance appearance = default_appearance;
menu_engine menu = fresh_engine();

void menu_appearance_defaults() {
    appearance = default_appearance;
}

// [SECTION] Helpers shared by the engine

label_parts split_label(const char* label) {
    label_parts l{};
    if (!label) label = "";
    l.length = static_cast<int>(std::strlen(label));
    const char* amp = std::strchr(label, '&');
    if (amp) {
        l.has_amp = 1;
        l.before = static_cast<int>(amp - label);
        l.after = amp + 1;
        l.column = l.before;
        l.accelerator = event_upper(static_cast<unsigned char>(amp[1]));
    } else {
        l.before = l.length;
        l.after = "";
        l.column = 0;
        l.accelerator = event_upper(static_cast<unsigned char>(label[0]));
    }
    return l;
}

int event_upper(int code) {
    if (code >= 1 && code <= 255) return std::toupper(code);
    return code;
}

void underline_column(int x, int y, int column, int colour) {
    const int left = x + column * char_width;
    draw_line(left, y + 1, left + char_width, y + 1, colour);
    flush_lines();
}

// [SECTION] Boxes

int box_draw(const screen_box& box) {
    set_text_colours(box.foreground, box.background);
    fill_rect(box.left, box.top, box.right, box.bottom, box.background);
    draw_frame(box.left, box.top, box.right, box.bottom, appearance.frame);
    text_columns = (box.right - box.left - 7) / char_width;
    return box.left + 4;
}

panel_scope box_text(const screen_box& box) {
    return {box.foreground, box.background, std::max(1, (box.right - box.left - 7) / char_width)};
}

int menu_run(int x, int y, menu_item* rows) {
    if (quit_requested()) return EV_QUIT;
    auto& m = menu;
    open_box b{};
    b.rows = rows;
    int total = 0;
    int widest = 0;
    while (total < menu_scan_limit && rows[total].label) {
        const menu_item& r = rows[total];
        int value = r.width;
        if (r.kind == KIND_TEXT && r.value)
            value = std::max(value, static_cast<int>(std::strlen(static_cast<char*>(r.value))));
        if (total < menu_row_limit)
            widest = std::max(widest, static_cast<int>(std::strlen(r.label)) + std::min(24, value));
        ++total;
    }
    // A table without a terminating row within the scan limit has no menu handler.
    b.end = total < menu_scan_limit ? &rows[total] : nullptr;
    b.count = std::min(total, menu_row_limit);
    if (b.count == 0) return 0;
    b.box.left = x;
    b.box.right = std::min(x + char_width * (widest + 1), screen_width - 1);
    b.box.top = y;
    b.box.bottom = y + b.count * row_height + 1;

    menu_item* previous = m.rows;
    m.rows = rows;
    m.depth = std::min(m.depth + 1, menu_depth_limit);
    m.bottom[m.depth] = b.box.bottom;

    const int result = run_box(b);

    m.depth = std::max(m.depth - 1, 0);
    if (m.deferred_pending) {
        m.deferred_pending = 0;
        if (m.deferred) m.deferred();
    }
    m.rows = previous;
    return result;
}

int menu_x() {
    return menu.last_bar_x < 0 ? 320 : menu.last_bar_x;
}

int menu_y() {
    return menu.depth > 0 ? menu.bottom[menu.depth] : row_height;
}

void menu_defer(void (*action)()) {
    menu.deferred = action;
    menu.deferred_pending = 1;
}

void menu_set_print_routine(void (*routine)()) {
    menu.print = routine ? routine : do_nothing;
}

void menu_print_screen() {
    menu.print();
}

void menu_reset() {
    menu = fresh_engine();
    menu_appearance_defaults();
}
