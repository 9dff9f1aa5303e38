// The menu bar along the top of the screen: its cells, accelerators, clicks, arrow keys and the
// opening of the neighbouring menu while one is open.
#include <algorithm>
#include <cstring>

#include "ui/event_codes.h"
#include "ui/events.h"
#include "ui/menu.h"
#include "ui/menu_state.h"
#include "ui/screen.h"

namespace {

// The accelerator of a bar item: the character after "&" as written; 0 without "&".
int bar_accelerator(const char* label) {
    const char* amp = label ? std::strchr(label, '&') : nullptr;
    return amp ? static_cast<unsigned char>(amp[1]) : 0;
}

void draw_item(int i, bool selected) {
    const menu_appearance& a = appearance;
    const auto& m = menu;
    screen_box b{i * m.cell_width,
                 0,
                 (i + 1) * m.cell_width - 1,
                 row_height,
                 selected ? a.selected_fg : a.normal_fg,
                 selected ? a.selected_bg : a.normal_bg};
    const int x = box_draw(b);
    const int y = line_height;
    const char* label = m.bar[i].label;
    const label_parts l = split_label(label);
    text_printf(x, y, "%.*s%s", l.before, label, l.after);
    if (l.has_amp && l.after[0]) underline_column(x, y, l.column, b.foreground);
}

}  // namespace

void menu_bar_set(const menu_bar_item* items) {
    auto& m = menu;
    m.bar = items;
    m.bar_count = 0;
    while (items && m.bar_count < bar_item_limit && items[m.bar_count].label)
        ++m.bar_count;
    m.bar_current = 0;
}

int menu_bar_draw(int* accelerators) {
    auto& m = menu;
    if (m.bar_count == 0) return 0;
    int longest = 0;
    for (int i = 0; i < m.bar_count; ++i)
        longest = std::max(longest, static_cast<int>(std::strlen(m.bar[i].label)));
    m.cell_width = std::max(1, std::min(screen_width / m.bar_count, longest * 8 + 8));
    const panel_scope scope;
    for (int i = 0; i < m.bar_count; ++i) {
        draw_item(i, i == m.bar_current);
        if (accelerators) accelerators[i] = bar_accelerator(m.bar[i].label);
    }
    return m.bar_count;
}

void menu_bar_run() {
    auto& m = menu;
    m.bar_current = 0;
    m.bar_open = 0;
    m.bar_close = 0;
    int accelerator[bar_item_limit] = {};
    const int count = menu_bar_draw(accelerator);
    if (count == 0) return;
    int wanted = 0;
    while (!quit_requested()) {
        if (wanted < 0) wanted = count - 1;
        if (wanted >= count) wanted = 0;
        if (wanted != m.bar_current) {
            draw_item(m.bar_current, false);
            draw_item(wanted, true);
            m.bar_current = wanted;
        }
        if (m.bar_open) {
            m.last_bar_x = m.cell_width * m.bar_current;
            const menu_bar_item& item = m.bar[m.bar_current];
            const int result = item.handler ? item.handler() : 0;
            event_post(result);
            menu_bar_draw(nullptr);
            m.bar_open = result == KEY_LEFT || result == KEY_RIGHT;
        }
        if (m.bar_close) return;
        const int event = event_wait();
        if (m.bar_close) return;
        const int k = event_upper(event);
        int hit = -1;
        for (int i = 0; i < count && hit < 0; ++i)
            if (accelerator[i] && k == accelerator[i]) hit = i;
        if (hit >= 0) {
            wanted = hit;
            m.bar_open = 1;
            continue;
        }
        switch (k) {
            case EV_CLICK: {
                const mouse_point p = mouse_position();
                if (p.y > row_height) break;
                const int i = (p.x + 1) / m.cell_width;
                if (i < count) {
                    wanted = i;
                    m.bar_open = 1;
                }
                break;
            }
            case EV_QUIT: return;
            case 13:
            case KEY_DOWN: m.bar_open = 1; break;
            case 16:
            case 23: menu_print_screen(); break;
            case KEY_LEFT: wanted = m.bar_current - 1; break;
            case KEY_RIGHT: wanted = m.bar_current + 1; break;
            default: break;
        }
    }
}

void menu_bar_close() {
    menu.bar_close = 1;
}

int bar_cell_x(int i) {
    return i * menu.cell_width;
}

void menu_bar_clear() {
    fill_rect(0, 0, menu.cell_width * menu.bar_count, row_height, appearance.screen_background);
}
