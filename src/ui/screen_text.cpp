// Text on the surface: the colour pair, opaque fixed-pitch cells and the cut-to-columns printf.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/font.h"
#include "ui/screen.h"
#include "ui/screen_state.h"

namespace {

constexpr int printf_buffer = 260;

void draw_cell(int left, int top, const uint8_t* glyph, uint32_t fg, uint32_t bg) {
    auto& s = screen;
    for (int r = 0; r < font_height; ++r) {
        const int y = top + r;
        if (y < 0 || y >= s.height) continue;
        uint32_t* row = &s.surface[static_cast<std::size_t>(y) * s.width];
        for (int c = 0; c < char_width; ++c) {
            const int x = left + c;
            if (x < 0 || x >= s.width) continue;
            const bool ink = glyph && glyph[r * char_width + c];
            row[x] = ink ? fg : bg;
        }
    }
}

}  // namespace

void set_text_colours(int foreground, int background) {
    screen.text_foreground = foreground & 15;
    screen.text_background = background & 15;
}

text_colour_pair get_text_colours() {
    return {screen.text_foreground, screen.text_background};
}

panel_scope::panel_scope() : colours_(get_text_colours()), columns_(text_columns) {}

panel_scope::panel_scope(int foreground, int background) : panel_scope() {
    set_text_colours(foreground, background);
}

panel_scope::panel_scope(int foreground, int background, int columns)
    : panel_scope(foreground, background) {
    text_columns = columns;
}

panel_scope::~panel_scope() {
    set_text_colours(colours_.foreground, colours_.background);
    text_columns = columns_;
}

void draw_text(int x, int y, const char* text) {
    auto& s = screen;
    if (!s.open || !text) return;
    const int n = static_cast<int>(std::strlen(text));
    if (n == 0) return;
    const uint32_t fg = s.device_colour[s.text_foreground];
    const uint32_t bg = s.device_colour[s.text_background];
    const int top = y - (font_ascent + 3);
    const bool have_font = font_is_open() && font_get_metrics().advance == char_width;
    for (int i = 0; i < n; ++i) {
        const int left = x + i * char_width;
        if (left >= s.width) break;
        if (left + char_width <= 0) continue;
        const auto c = static_cast<unsigned char>(text[i]);
        draw_cell(left, top, have_font ? font_glyph(c) : nullptr, fg, bg);
    }
    screen_mark(x, top, x + n * char_width - 1, top + font_height + 2);
}

int text_printf(int x, int y, const char* format, ...) {
    char text[printf_buffer];
    va_list args;
    va_start(args, format);
    const int formatted = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (formatted < 0) return 0;
    int n = std::min(formatted, printf_buffer - 1);
    const int c = std::min(text_columns, printf_buffer - 1);
    if (c < 1) return 0;
    const int last_column = x + (c - 1) * char_width;
    const bool cut = n > c;
    if (cut) {
        text[c] = 0;
        n = c;
    } else if (n == c) {
        fill_rect(last_column, y, last_column + char_width - 1, y, screen.text_background);
    }
    draw_text(x, y, text);
    // The mark goes on after the text so that a font whose cell reaches row y cannot hide it.
    if (cut)
        for (int dx = 2; dx <= 6; dx += 2)
            put_pixel(last_column + dx, y, screen.text_foreground);
    flush_lines();
    return n;
}
