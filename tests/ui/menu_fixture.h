// The headless screen with the menu engine reset, helpers that script input for the headless
// window, and a check that a place on the surface shows a given text.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/window.h"
#include "platform/window_headless.h"
#include "screen_fixture.h"
#include "ui/event_codes.h"
#include "ui/events.h"
#include "ui/menu.h"

class menu_screen : public headless_screen {
  protected:
    void SetUp() override {
        headless_screen::SetUp();
        menu_reset();
        clock_use_manual();
        screen_clear();
    }
    void TearDown() override {
        clock_use_process();
        menu_reset();
        headless_screen::TearDown();
    }

    // Scripted input, delivered in order as the program waits. When it is used up, the next
    // wait without a limit sees the window closed.
    static void type(const char* text) {
        for (const char* p = text; *p; ++p)
            headless_push_character(static_cast<unsigned char>(*p));
    }
    static void press(int character) { headless_push_character(character); }
    static void key(int scan_code) { headless_push_key(scan_code, 0, 0); }
    static void click_at(int x, int y) {
        headless_push_mouse_move(x, y);
        headless_push_button(1);
    }

    // True when the text's cells at (x, y) look exactly as draw_text would draw the text there
    // in the colours: the place is redrawn with the text and compared, then put back.
    static bool shows_text(int x, int y, const char* text, int foreground, int background) {
        const int n = static_cast<int>(std::strlen(text));
        const int top = y - (font_ascent + 3);
        const int bottom = top + font_height - 1;
        const int right = x + n * char_width - 1;
        // Text whose cells leave the surface cannot show there (and its pixels cannot be read).
        if (x < 0 || top < 0 || right >= width || bottom >= height) return false;
        std::vector<uint32_t> before;
        for (int yy = top; yy <= bottom; ++yy)
            for (int xx = x; xx <= right; ++xx)
                before.push_back(raw(xx, yy));
        const text_colour_pair colours = get_text_colours();
        set_text_colours(foreground, background);
        draw_text(x, y, text);
        set_text_colours(colours.foreground, colours.background);
        bool same = true;
        std::size_t i = 0;
        for (int yy = top; yy <= bottom; ++yy)
            for (int xx = x; xx <= right; ++xx) {
                same = same && raw(xx, yy) == before[i];
                const_cast<uint32_t*>(screen_pixels())[yy * width + xx] = before[i];
                ++i;
            }
        return same;
    }
    // As shows_text for the part of the text that fits on the surface (panels at the right of a
    // small screen cut their long rows at its edge).
    static bool shows_text_to_edge(int x, int y, const char* text, int foreground, int background) {
        const std::size_t fit = x < width ? static_cast<std::size_t>((width - x) / char_width) : 0;
        return shows_text(x, y, std::string(text).substr(0, fit).c_str(), foreground, background);
    }

    // Line i (from 1) of a message box whose longest line has `longest` characters, where the
    // box centres it. With no input left the box meets a closed window and stays on the
    // surface, so its text can be read back.
    static bool box_line(int i, int longest, const char* text) {
        const int w = (std::max(8, std::min(80, longest)) + 2) * char_width;
        const int centre = std::max(screen_width / 2, w / 2);
        const int top = screen_height / 8;
        const int x = centre - static_cast<int>(std::strlen(text)) * char_width / 2;
        const int y = top + line_height + (i - 1) * row_height;
        return shows_text(x, y, text, 5, 15);
    }
};

// A row table built in a test: rows end with the terminating row.
inline menu_item action_row(const char* label, menu_handler handler = nullptr, int enabled = 1) {
    return menu_item{label, nullptr, KIND_ACTION, 0, 0, static_cast<uint8_t>(enabled), handler};
}
inline menu_item end_row(menu_handler handler = nullptr) {
    return menu_item{nullptr, nullptr, 0, 0, 0, 0, handler};
}
