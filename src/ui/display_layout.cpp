// The main screen's panel geometry and colours, and the display-range indicator.
#include "ui/display_layout.h"

#include <cstdio>
#include <initializer_list>

#include "base/settings.h"
#include "ui/plot.h"
#include "ui/screen.h"

screen_box message_panel;
screen_box parameter_panel;
screen_box stimulus_panel;
screen_box info_panel;
screen_box main_plot;
screen_box side_text_panel;
screen_box side_plot_panel;
screen_box artifact_panel;

void screen_layout() {
    const int w = screen_width;
    const int h = screen_height;
    const int r = row_height;
    const int l = line_height;
    const int upper_bottom = 2 * r + 7 * l + 2;  // the row of small panels under the menu bar

    message_panel = {100, h - r - 7 * l, w - 100, h - r, MAGENTA, WHITE};
    parameter_panel = {0, 2 * r + 1, w / 4, upper_bottom, YELLOW, CYAN};
    stimulus_panel = {w / 4 + 1, 2 * r + 1, 7 * w / 16, upper_bottom, YELLOW, CYAN};
    info_panel = {7 * w / 16 + 1, r + 1, w - 1, upper_bottom, LIGHTBLUE, LIGHTGRAY};
    main_plot = {0, upper_bottom + 1, 13 * w / 16 - 1, h - 1, WHITE, LIGHTGRAY};
    side_text_panel = {13 * w / 16, upper_bottom + 1, w - 1, upper_bottom + 1 + 8 * r, LIGHTCYAN,
                       BLUE};
    side_plot_panel = {13 * w / 16, side_text_panel.bottom + 1, w - 1, h - 2 * r - 11, WHITE,
                       GREEN};
    artifact_panel = {13 * w / 16, h - 2 * r - 10, w - 1, h - 1, YELLOW, BROWN};

    {
        const panel_scope scope;
        for (const screen_box* box : {&parameter_panel, &stimulus_panel, &info_panel, &main_plot,
                                      &side_text_panel, &side_plot_panel, &artifact_panel})
            box_draw(*box);
    }
    plot.panel = &main_plot;
}

void display_range_draw() {
    static const char* const names[4] = {"ALL", "128", "256", "512"};
    const int choice = settings.Points_Displayed;
    const char* name = choice >= 0 && choice < 4 ? names[choice] : names[0];
    const panel_scope scope(LIGHTCYAN, BLUE);
    char cell[8];
    std::snprintf(cell, sizeof cell, "%-4s", name);
    draw_text(490, line_height, cell);
}

void display_layout_reset() {
    for (screen_box* box : {&message_panel, &parameter_panel, &stimulus_panel, &info_panel,
                            &main_plot, &side_text_panel, &side_plot_panel, &artifact_panel})
        *box = screen_box{};
}
