// The line editor of dialog fields: a buffer of up to 256 characters shown through a window of
// text_columns cells that scrolls with the cursor, and the conversions that store it by kind.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/text_field.h"
#include "ui/event_codes.h"
#include "ui/events.h"
#include "ui/menu.h"
#include "ui/menu_state.h"
#include "ui/screen.h"

namespace {

struct line_editor {
    char text[edit_buffer_size + 1];
    int length;
    int p;        // cursor position in the buffer
    int c;        // cursor column in the window; the window shows the buffer from p - c
    int columns;  // width of the window
    int x, y;     // text position of the window's first column
};

void fill_from_value(line_editor& e, int width, int precision, int kind, const void* value) {
    const int w = std::min(width, edit_buffer_size);
    char* t = e.text;
    const std::size_t n = sizeof e.text;
    switch (kind) {
        case KIND_TEXT: copy_text(t, n, static_cast<const char*>(value)); break;
        case KIND_SHORT: std::snprintf(t, n, "%-*d", w, *static_cast<const int16_t*>(value)); break;
        case KIND_INT: std::snprintf(t, n, "%-*d", w, *static_cast<const int32_t*>(value)); break;
        case KIND_CHAR: std::snprintf(t, n, "%c", *static_cast<const char*>(value)); break;
        case KIND_LONG: std::snprintf(t, n, "%-*ld", w, *static_cast<const long*>(value)); break;
        case KIND_FLOAT:
            std::snprintf(t, n, "%-*.*f", w, precision,
                          static_cast<double>(*static_cast<const float*>(value)));
            break;
        case KIND_DOUBLE:
            std::snprintf(t, n, "%-*.*f", w, precision, *static_cast<const double*>(value));
            break;
        default: t[0] = 0; break;
    }
    e.length = static_cast<int>(std::strlen(t));
}

// A leading decimal integer, clamped to [lo, hi]; 0 when there is none.
long leading_integer(const char* text, long lo, long hi) {
    return std::clamp(static_cast<long>(leading_int(text)), lo, hi);
}

// A leading real number; 0 when there is none or it is not finite.
double leading_real(const char* text) {
    const double v = std::strtod(text, nullptr);
    return std::isfinite(v) ? v : 0.0;
}

void store(const line_editor& e, int width, int kind, void* value) {
    char t[edit_buffer_size + 1];
    copy_text(t, static_cast<std::size_t>(std::min(width, edit_buffer_size)) + 1, e.text);
    switch (kind) {
        case KIND_TEXT:
            copy_text(static_cast<char*>(value), static_cast<std::size_t>(width) + 1, t);
            break;
        case KIND_SHORT:
            *static_cast<int16_t*>(value) =
                static_cast<int16_t>(leading_integer(t, INT16_MIN, INT16_MAX));
            break;
        case KIND_INT:
            *static_cast<int32_t*>(value) =
                static_cast<int32_t>(leading_integer(t, INT32_MIN, INT32_MAX));
            break;
        case KIND_CHAR: *static_cast<char*>(value) = t[0]; break;
        case KIND_LONG: *static_cast<long*>(value) = leading_integer(t, LONG_MIN, LONG_MAX); break;
        case KIND_FLOAT: {
            const double v = leading_real(t);
            *static_cast<float*>(value) =
                std::fabs(v) <= 3.4028234663852886e38 ? static_cast<float>(v) : 0.0f;
            break;
        }
        case KIND_DOUBLE: *static_cast<double*>(value) = leading_real(t); break;
        default: break;
    }
}

int text_top(int y) {
    return std::min(y - line_height + 2, y - (font_ascent + 3));
}

void draw_window(const line_editor& e) {
    const int left = e.x, right = e.x + e.columns * char_width - 1;
    fill_rect(left, text_top(e.y), right, std::max(e.y, e.y - (font_ascent + 3) + font_height - 1),
              appearance.edit_bg);
    {
        const panel_scope scope;
        text_columns = e.columns;
        const char* visible = e.text + (e.p - e.c);
        if (*visible) text_printf(e.x, e.y, "%s", visible);
    }
    if (e.c < e.p)
        for (int dx = 2; dx <= 6; dx += 2)
            put_pixel(e.x + dx, e.y, appearance.edit_fg);
}

void draw_cursor(const line_editor& e, int colour) {
    if (e.c >= e.columns) return;
    const int left = e.x + e.c * char_width;
    draw_frame(left, e.y - line_height + 2, left + char_width, e.y, colour);
}

// After a step right: when the cursor reaches the window's right edge, the window scrolls so
// that the cursor stands just left of its middle.
void keep_in_window(line_editor& e) {
    if (e.c >= e.columns) e.c = std::max(0, e.columns / 2 - 1);
}

void move_left(line_editor& e, bool erase) {
    if (e.c == 0) e.c = std::min(e.p, e.columns - 1);
    if (e.p == 0) return;
    if (erase) {
        std::memmove(e.text + e.p - 1, e.text + e.p, static_cast<std::size_t>(e.length - e.p) + 1);
        --e.length;
    }
    --e.p;
    --e.c;
}

void click(line_editor& e) {
    const mouse_point m = mouse_position();
    const int start = e.p - e.c;
    const int visible = std::min(e.length - start, e.columns);
    int column = m.x < e.x ? -1 : (m.x - e.x) / char_width;
    column = std::min(column, visible - 1);
    if (column < 0) {
        e.c = 0;
        e.p = std::max(0, start - e.columns / 2);
    } else {
        e.c = column;
        e.p = start + column;
    }
}

bool in_current_row(mouse_point m) {
    const row_rect& r = menu.current;
    return m.x >= r.left && m.x <= r.right && m.y >= r.top && m.y <= r.bottom;
}

}  // namespace

int field_edit(int x, int y, int width, int precision, int kind, void* value) {
    if (width < 1 || !value || kind <= KIND_ACTION || kind >= KIND_CHOICE) return 0;
    const panel_scope scope(appearance.edit_fg, appearance.edit_bg);

    line_editor e{};
    fill_from_value(e, width, precision, kind, value);
    e.columns = std::max(1, text_columns);
    e.x = x;
    e.y = y;
    for (;;) {
        draw_window(e);
        draw_cursor(e, appearance.cursor);
        const int k = event_wait();
        if (quit_requested()) return 0;
        draw_cursor(e, appearance.edit_bg);
        switch (k) {
            case 1:
            case KEY_HOME: e.p = e.c = 0; break;
            case 2:
            case KEY_LEFT:
            case KEY_CTRL_LEFT: move_left(e, false); break;
            case 8: move_left(e, true); break;
            case 4:
            case KEY_DEL:
                if (e.p < e.length) {
                    ++e.p;
                    ++e.c;
                    move_left(e, true);
                }
                break;
            case EV_QUIT:
            case KEY_ESC: return -1;
            case 5:
            case KEY_END:
                e.p = e.length;
                e.c = e.length < e.columns ? e.length : e.columns / 2;
                break;
            case 6:
            case KEY_RIGHT:
            case KEY_CTRL_RIGHT:
                if (e.p < e.length) {
                    ++e.p;
                    ++e.c;
                    keep_in_window(e);
                }
                break;
            case 11:
                e.text[e.p] = 0;
                e.length = e.p;
                break;
            case 21:
                std::memmove(e.text, e.text + e.p, static_cast<std::size_t>(e.length - e.p) + 1);
                e.length -= e.p;
                e.p = e.c = 0;
                break;
            case 13: store(e, width, kind, value); return width;
            case EV_CLICK:
                if (!in_current_row(mouse_position())) return -1;
                click(e);
                break;
            default:
                if (k >= 32 && k <= 255 && e.length < edit_buffer_size) {
                    std::memmove(e.text + e.p + 1, e.text + e.p,
                                 static_cast<std::size_t>(e.length - e.p) + 1);
                    e.text[e.p] = static_cast<char>(k);
                    ++e.length;
                    ++e.p;
                    ++e.c;
                    keep_in_window(e);
                }
                break;
        }
    }
}
