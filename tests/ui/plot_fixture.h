// The headless screen with the settings, the plot state, the panels and the waveform view reset,
// a test panel for the plots, and helpers that read traces back from the surface.
#pragma once

#include <algorithm>
#include <set>
#include <utility>

#include "base/settings.h"
#include "menu_fixture.h"
#include "numeric/spectrum.h"
#include "ui/display_layout.h"
#include "ui/plot.h"
#include "ui/view.h"

class plot_screen : public menu_screen {
  protected:
    // A panel 400 pixels wide and 100 high: middle line y = 150.
    screen_box panel{0, 100, 400, 200, WHITE, LIGHTGRAY};

    void SetUp() override {
        menu_screen::SetUp();
        settings_reset();
        settings.Display_Units = 0;  // volts
        settings.work.rate = 32000;
        plot_reset();
        display_layout_reset();
        view_reset();
        spectrum_workspace(0);
        box_draw(panel);
        plot.panel = &panel;
        plot.trace_colour = LIGHTRED;
    }
    void TearDown() override {
        spectrum_workspace(0);
        view_reset();
        plot_reset();
        settings_reset();
        menu_screen::TearDown();
    }

    using pixel_set = std::set<std::pair<int, int>>;
    // The pixels of one colour inside the box (frame excluded).
    static pixel_set pixels_of(const screen_box& b, int colour) {
        pixel_set s;
        for (int y = b.top + 1; y < b.bottom; ++y)
            for (int x = b.left + 1; x < b.right; ++x)
                if (pixel_colour(x, y) == colour) s.insert({x, y});
        return s;
    }
    // As shows_text, but pixels that now have the colour `ticks` (scale ticks drawn over the
    // text's cells) may differ.
    static bool shows_text_under_ticks(int x, int y, const char* text, int foreground,
                                       int background, int ticks) {
        const std::vector<uint32_t> now = snapshot();
        const text_colour_pair colours = get_text_colours();
        set_text_colours(foreground, background);
        draw_text(x, y, text);
        set_text_colours(colours.foreground, colours.background);
        const std::vector<uint32_t> drawn = snapshot();
        uint32_t* surface = const_cast<uint32_t*>(screen_pixels());
        std::copy(now.begin(), now.end(), surface);
        for (std::size_t i = 0; i < now.size(); ++i)
            if (now[i] != drawn[i] &&
                pixel_colour(static_cast<int>(i % width), static_cast<int>(i / width)) != ticks)
                return false;
        return true;
    }
    // The topmost pixel of the colour in column x of the box, or -1.
    static int top_in_column(const screen_box& b, int x, int colour) {
        for (int y = b.top + 1; y < b.bottom; ++y)
            if (pixel_colour(x, y) == colour) return y;
        return -1;
    }
};
