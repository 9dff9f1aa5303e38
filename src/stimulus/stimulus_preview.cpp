// The stimulus preview, the check-signal box and the stimulus name line; stim_select, which
// uses them.
#include "stimulus/stimulus_preview.h"

#include <algorithm>
#include <string_view>

#include "base/rounding.h"
#include "base/settings.h"
#include "base/text_field.h"
#include "numeric/spectrum.h"
#include "stimulus/stimulus.h"
#include "ui/display_layout.h"
#include "ui/menu.h"
#include "ui/plot.h"
#include "ui/screen.h"

namespace {

// Runs draw with the text colours and columns of the box, and puts them back after.
template <typename F>
void in_box(const screen_box& box, F draw) {
    const panel_scope scope = box_text(box);
    draw(box.left + 4, box.top + line_height);
}

}  // namespace

void stim_preview(plot_unit unit) {
    const int n = std::clamp(settings.work.size, 0, stim_buffer_capacity);
    // At 20000 Hz this is 100 samples, fewer when the sweep is shorter; a rate below 100 Hz rounds
    // to 0 and returns before the panel is cleared.
    const int count = std::min(n, static_cast<int>(round_half_away(0.005 * settings.work.rate)));
    if (count < 1) return;
    screen_box area = stimulus_panel;
    area.top += row_height;  // below the attenuation line
    fill_rect(area.left + 1, area.top, area.right - 1, area.bottom - 1, area.background);
    {
        // The inner block ends before the spectrum is drawn, so the scale set here is already
        // undone by then.
        const plot_scope aside(area, WHITE, PLOT_RESTORE_ALL);
        plot.counts_per_volt = settings.DA1_sensitivity;
        plot_counts(stim_buffer, count, 1, 0, 0, unit);
    }
    // The call receives no count, so the 5 ms limit applies to the trace alone.
    if (spectrum_of_samples(stim_buffer) > 0)
        spectrum_show(spectrum.values, spectrum.M, settings.FFTkHz, settings.FFTdB, LIGHTCYAN, 1);
}

void stim_check_signal(int index) {
    stim_preview(plot_unit_of(settings.Display_Units));
    decide_offset(-200, 100);
    const char* lines[] = {index == 0 ? "stimulus A" : "stimulus B"};
    stim_box(0, 1, lines);
    // The offset outlasts the box, so it goes back to 0, 0 for later ones.
    decide_offset(0, 0);
}

void stim_show_name() {
    in_box(parameter_panel, [](int x, int y) { text_printf(x, y, "Stim: %s", stim_name); });
}

void stim_select(const char* name, plot_unit unit) {
    copy_text(stim_name, name ? name : "");
    stim_show_name();
    // Read as unsigned so that bytes above 127 pass the >= 32 test and count as file names; a
    // terminator or control character gives STIM_NONE.
    const unsigned char first = static_cast<unsigned char>(stim_name[0]);
    stim_params.type[0] = static_cast<int16_t>(std::string_view(stim_name) == stim_chirp_name
                                                   ? STIM_CHIRP
                                                   : (first >= 32 ? STIM_FILE : STIM_NONE));
    stim_params.atten[0] = 0;
    // The preview draws whatever stim_buffer holds, so it runs only once stim_make has succeeded.
    if (stim_make(0) == STIM_OK) stim_preview(unit);
}
