// The waveform view: drawing the four sub-averages with their shifts, labels and cursor, and
// the common keys of the live and review screens.
#include "ui/view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/settings.h"
#include "ui/display_layout.h"
#include "ui/event_codes.h"
#include "ui/events.h"
#include "ui/menu.h"
#include "ui/plot.h"
#include "ui/screen.h"

namespace {

constexpr view_state initial_view{0, 64, 0, 1.0, 0, 1, 1, 1, 1, 0, 0, 0, {0, 0, 0, 0}, 20};

void no_mark_key(int, int*, int*, int*, int*) {}
void no_action() {}
constexpr view_hooks stub_hooks{no_mark_key, no_action, no_action};
view_hooks hooks = stub_hooks;

enum trace_index { A_FIRST = 0, A_SECOND = 1, B_FIRST = 2, B_SECOND = 3 };

// Spacing shifts by [both channels shown][spacing mode][trace].
constexpr double spacing_shift[2][3][4] = {
    {{0.2, -0.2, 0.2, -0.2}, {0.0, 0.0, 0.0, 0.0}, {0.1, -0.1, 0.1, -0.1}},
    {{0.0, 0.0, 0.0, 0.0}, {0.2, 0.2, -0.2, -0.2}, {0.3, 0.1, -0.1, -0.3}},
};
constexpr int trace_colours[4] = {LIGHTRED, WHITE, LIGHTBLUE, YELLOW};
const char* const mark_names[peak_label_count] = {"I", "II", "III", "IV", "V", "V'", "S"};

// Half-sums and half-differences of the window, for trace modes 1 and 2.
float combined[4][max_sweep_points];

double trace_shift(int t) {
    const auto& v = view;
    const int both = v.show_a && v.show_b;
    const int mode = std::clamp(v.spacing_mode, 0, 2);
    return v.common_offset + v.trace_offset[t] + spacing_shift[both][mode][t];
}

// The drawing area: main_plot less the left margin and the label row at the bottom.
screen_box trace_area() {
    screen_box b = main_plot;
    b.left += view.left_margin;
    b.bottom -= line_height;
    return b;
}

int channel_shown(int channel) {
    const auto& d = view_data;
    const int shown = channel == 0 ? view.show_a : view.show_b;
    return shown && d.weight[channel] > 1e-30 && d.sums[2 * channel] && d.sums[2 * channel + 1];
}

// The window inside the sweep: first sample and count.
struct window_span {
    int first, count;
};
window_span visible_window() {
    const int n = view_data.points;
    const int first = std::clamp(view.offset, 0, std::max(0, n));
    const int count = std::clamp(view.length, 0, std::max(0, n - first));
    return {first, count};
}

void draw_goto_prompt(int flag) {
    const text_colour_pair colours = get_text_colours();
    set_text_colours(LIGHTRED, LIGHTGRAY);
    draw_text(info_panel.left + 4, info_panel.top + 4 * line_height, flag ? "Go To:" : "      ");
    set_text_colours(colours.foreground, colours.background);
}

int samples_per_ms() {
    const int s = static_cast<int>(std::floor(view_data.rate / 1000.0 + 0.5));
    return std::max(1, s);
}

// The window holding the cursor's sample near its middle after a change of length.
void recentre(int new_length) {
    auto& v = view;
    const int n = view_data.points;
    const int sample = v.offset + v.cursor;
    v.length = new_length;
    v.offset = std::clamp(sample - new_length / 2, 0, std::max(0, n - new_length));
    v.cursor = std::clamp(sample - v.offset, 0, std::max(0, new_length - 1));
}

}  // namespace

view_state view = initial_view;
view_source view_data;

void view_set_hooks(const view_hooks& h) {
    hooks.mark_key = h.mark_key ? h.mark_key : stub_hooks.mark_key;
    hooks.history_redraw = h.history_redraw ? h.history_redraw : stub_hooks.history_redraw;
    hooks.refresh_working_copies =
        h.refresh_working_copies ? h.refresh_working_copies : stub_hooks.refresh_working_copies;
}

// [SECTION] Drawing

void view_draw() {
    auto& v = view;
    const auto& d = view_data;
    fill_rect(main_plot.left + 1, main_plot.top + 1, main_plot.right - 1, main_plot.bottom - 1,
              main_plot.background);
    screen_box axis = main_plot;
    axis.left += v.left_margin;
    plot.panel = &axis;
    if (d.rate > 0) axis_labels(v.offset * 1000.0 / d.rate, v.length * 1000.0 / d.rate, 1, "ms");
    screen_box area = trace_area();
    draw_frame(area.left, area.top, area.right, area.bottom, appearance.frame);
    plot.panel = &area;

    const window_span span = visible_window();
    float* traces[4] = {};
    for (int ch = 0; ch < 2 && span.count > 0; ++ch) {
        if (!channel_shown(ch)) continue;
        float* s1 = d.sums[2 * ch] + span.first;
        float* s2 = d.sums[2 * ch + 1] + span.first;
        if (v.trace_mode == 0) {
            traces[2 * ch] = s1;
            traces[2 * ch + 1] = s2;
            continue;
        }
        float* plus = combined[2 * ch];
        float* minus = combined[2 * ch + 1];
        for (int i = 0; i < span.count; ++i) {
            plus[i] = (s1[i] + s2[i]) / 2;
            minus[i] = (s1[i] - s2[i]) / 2;
        }
        traces[2 * ch] = plus;
        traces[2 * ch + 1] = minus;
    }

    const int options = PLOT_DIVIDE_GAIN | PLOT_KEEP_RANGE |
                        (settings.polarity != d.electrode_polarity ? PLOT_INVERT : 0);
    plot.range = static_cast<float>(v.range_factor);
    const int saved_colour = plot.trace_colour;
    int axes = 1;
    const int order[4] = {B_SECOND, A_SECOND, B_FIRST, A_FIRST};
    for (const int t : order) {
        if (!traces[t]) continue;
        if (v.trace_mode == 2 && (t == A_SECOND || t == B_SECOND)) continue;
        const int ch = t / 2;
        peak_labels labels{};
        const int first = t == A_FIRST || t == B_FIRST;
        if (first && v.mark_labels) {
            labels.start = static_cast<int16_t>(span.first);
            for (int j = 0; j < 6; ++j)
                labels.index[j] = d.marks[ch == 0 ? 1 + j : 8 + j];
            labels.index[6] = d.marks[7];
            for (int j = 0; j < peak_label_count; ++j)
                labels.text[j] = mark_names[j];
        }
        plot.trace_colour = trace_colours[t];
        plot_wave(static_cast<float>(d.weight[ch]), traces[t], span.count, axes, trace_shift(t),
                  first && v.mark_labels ? &labels : nullptr, options);
        axes = 0;
    }
    plot.trace_colour = saved_colour;
    view_labels();
    plot.panel = &main_plot;
}

void view_labels() {
    const auto& v = view;
    const screen_box area = trace_area();
    const int c = (area.top + area.bottom) / 2;
    const text_colour_pair colours = get_text_colours();
    static const char* const names[2][3][2] = {{{"A1", "A2"}, {"A+", "A-"}, {"A+", "A-"}},
                                               {{"B1", "B2"}, {"B+", "B-"}, {"B+", "B-"}}};
    const int mode = std::clamp(v.trace_mode, 0, 2);
    for (int t = 0; t < 4; ++t) {
        const int ch = t / 2;
        const int second = t % 2;
        if (!channel_shown(ch) || (mode == 2 && second)) continue;
        const int marked = v.adjust_mode && ch == view_data.marked_channel &&
                           second == (mode == 2 ? 0 : v.adjusted_trace);
        if (marked)
            set_text_colours(main_plot.background, trace_colours[t]);
        else
            set_text_colours(trace_colours[t], main_plot.background);
        const int y = static_cast<int>(c * (1.0 - trace_shift(t)));
        const int rest = std::clamp(y, area.top + font_height, area.bottom - 1);
        draw_text(main_plot.left + 2, rest, names[ch][mode][second]);
    }
    if (view_data.accepted) {
        set_text_colours(LIGHTGREEN, main_plot.background);
        draw_text(area.left + 4, area.top + row_height, "OK");
    }
    set_text_colours(colours.foreground, colours.background);
}

void view_cursor() {
    const auto& v = view;
    if (v.length < 1) return;
    const int x = main_plot.left + v.left_margin + 1 +
                  v.cursor * (main_plot.right - main_plot.left - v.left_margin) / v.length;
    set_xor(1);
    draw_line(x, main_plot.top + 1, x, main_plot.bottom - line_height, WHITE);
    set_xor(0);
}

// [SECTION] Keys

int view_normalise_cursor() {
    auto& v = view;
    const int n = view_data.points;
    if (n <= 0) return 0;
    const int old_offset = v.offset;
    int& O = v.offset;
    int& c = v.cursor;
    const int W = v.length;
    if (c < 0 || c > W - 1) {
        if (O + c < 0) {
            O = 0;
            c = 0;
        } else if (O + c + W / 2 < n) {
            O = O + c - W / 2;
            c = W / 2;
            if (O < 0) {
                c = W / 2 + O;
                O = 0;
            }
        } else {
            const int sample = O + c;
            O = std::max(0, n - W);
            c = sample - O;
        }
    }
    if (O + c > n - 1) c = n - 1 - O;
    return O != old_offset;
}

int view_key(int code, int review, int* leave, int* redraw, int* cursor, int* cursor_moved,
             int* goto_flag, int* marks_redraw, int* marks_changed) {
    auto& v = view;
    const int n = view_data.points;
    const int s = samples_per_ms();
    const int goto_before = *goto_flag;
    v.cursor = *cursor;
    int handled = 1;
    int move = 0;     // the cursor moved: normalise it
    int relabel = 0;  // the trace labels change

    switch (code) {
        case EV_CLICK: {
            const mouse_point m = mouse_position();
            const screen_box& p = main_plot;
            const screen_box& t = side_text_panel;
            if (m.x >= p.left && m.x <= p.right && m.y >= p.top && m.y <= p.bottom) {
                const double span = p.right - v.left_margin - p.left;
                const double raw = (m.x - p.left - v.left_margin) * v.length / span;
                v.cursor =
                    static_cast<int>(raw < 0 ? -std::floor(-raw + 0.5) : std::floor(raw + 0.5));
                move = 1;
            } else if (m.x >= t.left && m.x <= t.right && m.y >= t.top &&
                       m.y <= t.top + row_height) {
                *redraw = 1;
            } else if (m.y < info_panel.top) {
                *leave = 1;
                v.adjust_mode = 0;
            } else {
                handled = 0;
            }
            break;
        }
        case 27:
            *leave = 1;
            v.adjust_mode = 0;
            break;
        case '\t': {
            const int to = std::max(v.offset, std::min(v.offset + s, n - v.length));
            v.cursor = std::max(0, v.cursor - (to - v.offset));
            v.offset = to;
            *redraw = 1;
            break;
        }
        case KEY_SHIFT_TAB: {
            const int to = std::max(0, v.offset - s);
            v.cursor = std::min(v.length - 1, v.cursor + (v.offset - to));
            v.offset = to;
            *redraw = 1;
            break;
        }
        case '+':
            if (v.length > s) recentre(std::max(s, v.length - s));
            *redraw = 1;
            break;
        case '-':
            recentre(std::max(v.length, std::min(n, v.length + s)));
            *redraw = 1;
            break;
        case ' ': *redraw = 1; break;
        case '#':
            settings.Points_Displayed = (settings.Points_Displayed + 1) % 4;
            display_range_draw();
            *redraw = 1;
            break;
        case 'A':
            v.show_a = !v.show_a;
            *redraw = 1;
            break;
        case 'B':
            v.show_b = !v.show_b;
            *redraw = 1;
            break;
        case 'm':
            v.mark_labels = !v.mark_labels;
            *redraw = 1;
            break;
        case 'u':
            v.adjust_mode = !v.adjust_mode;
            relabel = 1;
            break;
        case 'n':
            v.adjusted_trace = v.trace_mode == 2 ? 0 : !v.adjusted_trace;
            relabel = 1;
            break;
        case 'r': {
            const int sample = v.offset + v.cursor;
            const int rate = view_data.rate;
            // Limited in double before the conversion: a long Xrange must not overflow an int.
            const double samples = std::floor(settings.Xrange * rate / 1000.0) + 1;
            v.offset = 0;
            v.length = static_cast<int>(std::clamp(samples, 1.0, std::max(1.0, 1.0 * n)));
            v.cursor = std::clamp(sample, 0, v.length - 1);
            hooks.refresh_working_copies();
            *redraw = 1;
            break;
        }
        case '0':
        case '1':
        case '2':
        case '3':
        case '4':
        case '5':
        case '6':
        case 's':
        case 'g':
        case 'a':
        case 'b': {
            if (!review) {
                handled = 0;
                break;
            }
            int c = v.cursor;
            hooks.mark_key(code, &c, goto_flag, marks_redraw, marks_changed);
            if (c != v.cursor) {
                v.cursor = c;
                move = 1;
            }
            break;
        }
        case KEY_F1 + 1:
            v.spacing_mode = (v.spacing_mode + 1) % 3;
            *redraw = 1;
            break;
        case KEY_F1 + 2:
            settings.First_Track = (settings.First_Track + 1) % 4;
            hooks.history_redraw();
            break;
        case KEY_F1 + 6:
            v.trace_mode = (v.trace_mode + 1) % 3;
            if (v.trace_mode == 2) v.adjusted_trace = 0;
            *redraw = 1;
            break;
        case KEY_HOME: v.cursor = 0, move = 1; break;
        case KEY_END: v.cursor = v.length - 1, move = 1; break;
        case KEY_CTRL_HOME: v.cursor = -v.offset, move = 1; break;
        case KEY_CTRL_END: v.cursor = n - 1 - v.offset, move = 1; break;
        case KEY_LEFT: v.cursor -= 1, move = 1; break;
        case KEY_RIGHT: v.cursor += 1, move = 1; break;
        case KEY_CTRL_LEFT: v.cursor -= 10, move = 1; break;
        case KEY_CTRL_RIGHT: v.cursor += 10, move = 1; break;
        case KEY_UP:
        case KEY_DOWN: {
            const double sign = code == KEY_UP ? 1 : -1;
            if (v.adjust_mode) {
                const int t = 2 * (view_data.marked_channel ? 1 : 0) +
                              (v.trace_mode == 2 ? 0 : v.adjusted_trace);
                v.trace_offset[t] += sign * 0.005;
            } else {
                v.common_offset += sign * 0.01;
            }
            *redraw = 1;
            break;
        }
        case KEY_PGUP:
            if (v.range_factor > 1e-9) v.range_factor /= std::sqrt(2.0);
            *redraw = 1;
            break;
        case KEY_PGDN:
            if (v.range_factor < 2) v.range_factor *= std::sqrt(2.0);
            *redraw = 1;
            break;
        case KEY_DEL:
            v.common_offset = 0;
            for (double& o : v.trace_offset)
                o = 0;
            *redraw = 1;
            break;
        default: handled = 0; break;
    }

    if (move) {
        *cursor_moved = 1;
        if (view_normalise_cursor()) *redraw = 1;
    }
    if (relabel) view_labels();
    if (code != 'g' && code != 'a' && code != 'b') *goto_flag = 0;
    if ((*goto_flag != 0) != (goto_before != 0)) draw_goto_prompt(*goto_flag);
    *cursor = v.cursor;
    return handled;
}

void view_reset() {
    view = initial_view;
    view_data = view_source{};
    hooks = stub_hooks;
}
