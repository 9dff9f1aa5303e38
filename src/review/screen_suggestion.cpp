// The suggestion of the review screens over the view.
#include "review/screen_suggestion.h"

#include <algorithm>
#include <cstring>

#include "base/settings.h"
#include "datafiles/abr_file.h"
#include "review/latency_norms.h"
#include "review/result_trace.h"
#include "review/review_text.h"
#include "ui/display_layout.h"
#include "ui/menu.h"
#include "ui/view.h"

// Carries a suggestion of waves I, III and V from a result's sums to the plot and, once accepted,
// into the marks. suggestion_of_view and draw_suggestion_of_test each make one, draw_suggestion
// shows it without changing a mark, and accept_into_view is the step that writes. They work around
// the shared view_data, so the view has to hold the intended result first.
int suggestion_channel() {
    return (settings.EP_channel & 2) ? 1 : 0;
}

peak_suggestion suggestion_of_view(int channel, double level, double tone_hz) {
    const view_source& d = view_data;
    const int ch = channel == 1 ? 1 : 0;
    if (d.marks[mark_index(ch, 5)] > 0 || d.weight[ch] <= 0) return peak_suggestion{};
    // Only a click is moved to dB nHL: with an NHL_level of 30, a click at 90 is judged at 60,
    // while a tone burst stays at 90.
    const double at = tone_hz > 0 ? level : level - settings.NHL_level;
    // Each channel has two neighbouring sums, 0 and 1 for A, 2 and 3 for B.
    return suggest_for_sums(d.sums[2 * ch], d.sums[2 * ch + 1], d.points, d.weight[ch], d.rate,
                            d.marks[mark_t0], at, tone_hz, review_norms_in_force());
}

void draw_suggestion(const peak_suggestion& s) {
    if (!s.found) return;
    const int top = main_plot.top + 1, bottom = main_plot.bottom - line_height - 1;
    const struct {
        int sample;
        const char* label;
    } waves[] = {{s.wave_i, "I?"}, {s.wave_iii, "III?"}, {s.wave_v, "V?"}};
    const panel_scope colours(suggestion_colour, main_plot.background);
    // The labels on the plot's second text row: a test's display writes the stimulus on the
    // first.
    const int label_top = top + line_height;
    for (const auto& w : waves) {
        const int x = w.sample > 0 ? view_sample_x(w.sample) : -1;
        if (x < 0) continue;
        // Dashed: a mark is a solid line.
        for (int y = label_top + font_height + 2; y <= bottom; y += 6)
            draw_line(x, y, x, std::min(y + 3, bottom), suggestion_colour);
        flush_lines();
        const int width = static_cast<int>(std::strlen(w.label)) * char_width;
        // The label is centred on its line but pushed inward near either side of the plot.
        const int tx = std::clamp(x - width / 2, main_plot.left + 2, main_plot.right - 1 - width);
        draw_text(tx, label_top + font_ascent + 3, w.label);
    }
}

int accept_into_view(const peak_suggestion& s, int channel, int per_channel) {
    // This copy serves twice: to put V' back after the trip through the file layout clears it, and
    // to count the changed marks.
    int16_t before[view_mark_count];
    std::copy(view_data.marks, view_data.marks + view_mark_count, before);
    if (per_channel == 6) {
        accept_suggestion(s, channel, 6, view_data.marks);
    } else {
        int16_t file_marks[12];
        marks_to_abr(view_data.marks, file_marks);
        accept_suggestion(s, channel, 5, file_marks);
        marks_from_abr(file_marks, view_data.marks);
        // The file keeps no V': the one shown stays as it was.
        for (int ch = 0; ch < 2; ++ch)
            view_data.marks[mark_index(ch, 6)] = before[mark_index(ch, 6)];
    }
    int changed = 0;
    for (int i = 0; i < view_mark_count; ++i)
        changed += view_data.marks[i] != before[i];
    return changed;
}

void draw_suggestion_of_test() {
    if (!screen_is_open() || view_data.points != abr.size || view_data.points < 2) return;
    const int ch = suggestion_channel();
    // These are indices of the file layout, where V is 5 for A and 6 + 5 = 11 for B, not those of
    // mark_index.
    if (abr.params.peak_marks[ch == 1 ? 11 : 5] > 0) return;  // V is marked
    const peak_suggestion s = suggest_for_result(abr, ch, abr.params.level - settings.NHL_level, 0,
                                                 review_norms_in_force());
    draw_suggestion(s);
    screen_update();
}
