// The spectrum display: a power spectrum as dB density, plotted in a side panel with a dB scale
// and a kHz axis.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "base/settings.h"
#include "ui/display_layout.h"
#include "ui/plot.h"
#include "ui/screen.h"

namespace {

constexpr double power_floor = 1e-20;
int16_t spectrum_db[max_sweep_points / 2];  // dB values of the last spectrum shown

int16_t to_db(double power, double offset) {
    if (!(power >= power_floor)) power = power_floor;
    const double v = 10 * std::log10(power) + offset + 0.5;
    return static_cast<int16_t>(std::clamp(v, -32768.0, 32767.0));
}

}  // namespace

void spectrum_show(const float* power, int M, int khz, int db_range, int colour, int axes,
                   int place) {
    const int rate = settings.work.rate;
    if (!power || M < 2 || rate <= 0) return;

    // Density in dB: full resolution up to 1 kHz, adjacent bins summed in pairs above it.
    const int paired = khz > 1;
    const int bins = M / 2;
    const int values = std::min(paired ? bins / 2 : bins, max_sweep_points / 2);
    const double points_per_hz = paired ? M / (2.0 * rate) : static_cast<double>(M) / rate;
    const double offset = 10 * std::log10(points_per_hz);
    for (int i = 0; i < values; ++i) {
        if (paired)
            spectrum_db[i] = to_db(i == 0 ? power_floor : power[2 * i] + power[2 * i + 1], offset);
        else
            spectrum_db[i] = to_db(i == 0 ? power_floor : power[i], offset);
    }

    const screen_box& panel = place == SPECTRUM_STIMULUS ? stimulus_panel : side_plot_panel;
    if (axes)
        fill_rect(panel.left + 1, panel.top + 1, panel.right - 1, panel.bottom - 1,
                  panel.background);
    const int range = std::min(khz, rate / 2000);
    const int points = std::min(values, static_cast<int>(range * 1000 * points_per_hz + 0.5));

    screen_box plot_area = panel;
    plot_area.bottom -= line_height;  // room for the axis labels
    {
        const plot_scope target(plot_area, colour);
        plot.spectrum_mode = 1;
        plot_counts(spectrum_db, points, axes, db_range, range);
    }
    const plot_scope target(panel);
    axis_labels(0, range, 0, "kHz");
}
