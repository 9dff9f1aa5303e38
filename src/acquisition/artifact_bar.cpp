// The artifact bar: the labels, the threshold text and the two bars on one scale.
#include "acquisition/artifact_bar.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "acquisition/averaging.h"
#include "base/rounding.h"
#include "base/settings.h"
#include "ui/display_layout.h"
#include "ui/screen.h"

namespace {

// The baseline y that puts a text cell's top at `top`.
int text_y(int top) {
    return top + font_ascent + 3;
}

// One row: its label, the optional text at the right end and, under them, a bar of value on
// the scale across the row.
void draw_row(int top, const char* label, const char* right_text, double value, double scale,
              int colour) {
    const screen_box& p = artifact_panel;
    draw_text(p.left + 2, text_y(top + 2), label);
    if (right_text) {
        const int width = static_cast<int>(std::strlen(right_text)) * char_width;
        draw_text(p.right - 1 - width, text_y(top + 2), right_text);
    }
    const int x0 = p.left + 2, x1 = p.right - 2;
    const int y0 = top + font_height + 2, y1 = y0 + 2;
    const int track = x1 - x0 + 1;
    double filled = scale > 0 ? round_half_away(track * value / scale) : 0;
    if (!(filled > 0)) filled = 0;
    if (filled > track) filled = track;
    fill_rect(x0, y0, x1, y1, p.background);
    if (filled >= 1) fill_rect(x0, y0, x0 + static_cast<int>(filled) - 1, y1, colour);
}

}  // namespace

void threshold_text(double threshold, char* out, std::size_t size) {
    // In millivolts, as the setting is given: limit x 0.001 x AD_sensitivity is the count.
    const int decimals = threshold >= 100 ? 0 : threshold >= 10 ? 1 : 2;
    std::snprintf(out, size, "%.*f mV", decimals, threshold);
}

double artifact_bar_scale(double threshold, double level_mv) {
    const double m = std::fmax(threshold, level_mv);
    return (std::trunc(m / 5) + 1) * 5;
}

void artifact_bar_draw() {
    const screen_box& p = artifact_panel;
    if (!screen_is_open() || p.right - p.left < 4 || p.bottom - p.top < 4) return;
    const double threshold = settings.limit;
    const double level_mv =
        settings.AD_sensitivity > 0 ? avg.level * 1000.0 / settings.AD_sensitivity : 0;
    const double scale = artifact_bar_scale(threshold, level_mv);
    char text[48];
    threshold_text(threshold, text, sizeof text);

    const panel_scope scope(p.foreground, p.background);
    fill_rect(p.left + 1, p.top + 1, p.right - 1, p.bottom - 1, p.background);
    const int second_row = p.top + row_height;
    const int level_colour = avg.level > avg.limit_counts ? LIGHTRED : LIGHTGREEN;
    draw_row(p.top, "Artifact", nullptr, level_mv, scale, level_colour);
    draw_row(second_row, "Limit", text, threshold, scale, p.foreground);
}

void artifact_bar_attach() {
    set_level_display(artifact_bar_draw);
}
