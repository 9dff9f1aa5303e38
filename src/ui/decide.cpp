// The message box: a centred box of lines that asks Yes/No, waits for any event, or waits with
// a time limit.
#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <iterator>

#include "platform/path.h"
#include "ui/event_codes.h"
#include "ui/events.h"
#include "ui/menu.h"
#include "ui/menu_state.h"
#include "ui/screen.h"

namespace {

constexpr int decide_line_limit = 20;

int yes_no(int left, int right, int h, int separator, int bottom) {
    for (;;) {
        const int k = event_wait();
        if (k == 'Y' || k == 'y') return 1;
        if (k == 'N' || k == 'n' || k == EV_QUIT) return 0;
        if (k == EV_CLICK) {
            const mouse_point m = mouse_position();
            if (m.y >= separator && m.y <= bottom && m.x >= left && m.x <= right)
                return m.x < left + h ? 1 : 0;
        }
    }
}

}  // namespace

int decide_lines(int mode, int n, const char* const* lines) {
    if (quit_requested()) return 0;
    n = std::clamp(n, 0, decide_line_limit);
    auto line = [&](int i) { return lines && lines[i] ? lines[i] : ""; };
    int longest = n < 1 ? 8 : 0;
    for (int i = 0; i < n; ++i)
        longest = std::max(longest, static_cast<int>(std::strlen(line(i))));
    const int columns = std::clamp(longest, 8, 80) + 2;
    const int w = std::min(columns * char_width, screen_width - 1);
    const panel_scope scope;
    text_columns = w / char_width;
    const int h = w / 2;

    const int centre = std::max(screen_width / 2 + menu.decide_dx, h);
    const screen_box box{centre - h,
                         screen_height / 8 + menu.decide_dy,
                         centre - h + w,
                         screen_height / 8 + menu.decide_dy + (n + (mode > 0)) * row_height,
                         appearance.message_fg,
                         appearance.message_bg};
    const int saved = save_under(box.left, box.top, box.right, box.bottom);
    const int text_x = box_draw(box);
    for (int i = 0; i < n; ++i) {
        const char* t = line(i);
        const int x = centre - static_cast<int>(std::strlen(t)) * char_width / 2;
        text_printf(x, box.top + line_height + i * row_height, "%s", t);
    }

    int result;
    if (mode < 0) {
        if (environment_value("EVOKA_DEBUG")) {
            std::fputs("[DEBUG] decide: waiting for event\n", stderr);
            std::fflush(stderr);
        }
        result = event_wait_for(mode == INT_MIN ? INT_MAX : -mode);
    } else if (mode == 0) {
        result = event_wait();
    } else {
        const int separator = box.bottom - row_height;
        draw_line(box.left, separator, box.right, separator, appearance.frame);
        draw_line(box.left + h, separator, box.left + h, box.bottom, appearance.frame);
        flush_lines();
        const int y = box.top + line_height + n * row_height;
        text_printf(text_x, y, "Yes");
        text_printf(text_x + h, y, "No");
        result = yes_no(box.left, box.right, h, separator, box.bottom);
    }

    // After a quit request the box stays, like every open box: the program is ending.
    if (saved && !quit_requested()) restore_under();
    return result;
}

int decide(int mode, int n, ...) {
    const char* lines[decide_line_limit] = {};
    va_list args;
    va_start(args, n);
    for (int i = 0; i < n && i < decide_line_limit; ++i)
        lines[i] = va_arg(args, const char*);
    va_end(args);
    return decide_lines(mode, n, lines);
}

key_message press_any_key_lines(std::initializer_list<const char*> lines) {
    key_message m{};
    constexpr int room = static_cast<int>(std::size(m.lines)) - 1;
    for (const char* line : lines)
        if (line && m.count < room) m.lines[m.count++] = line;
    m.lines[m.count++] = press_any_key_line;
    return m;
}

int press_any_key(std::initializer_list<const char*> lines) {
    const key_message m = press_any_key_lines(lines);
    return decide_lines(0, m.count, m.lines);
}

void decide_offset(int dx, int dy) {
    menu.decide_dx = dx;
    menu.decide_dy = dy;
}
