// The waveform view: drawing the four sub-averages with their shifts, labels and cursor, and
// the common keys of the live and review screens.
#include "ui/view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/rounding.h"
#include "base/settings.h"
#include "datafiles/result_math.h"
#include "ui/display_layout.h"
#include "ui/event_codes.h"
#include "ui/events.h"
#include "ui/menu.h"
#include "ui/plot.h"
#include "ui/screen.h"

namespace {

constexpr view_state initial_view{0, 64, 0, 1.0, 0, 1, 1, 1, 1, 0, 0, 0, {0, 0, 0, 0}, 20, 0};

view_mark_result no_mark_key(int) {
    return {};
}
constexpr view_hooks stub_hooks{no_mark_key};
view_hooks hooks = stub_hooks;

enum trace_index { A_FIRST = 0, A_SECOND = 1, B_FIRST = 2, B_SECOND = 3 };

// Spacing shifts by [both channels shown][spacing mode][trace].
constexpr double spacing_shift[2][3][4] = {
    {{0.2, -0.2, 0.2, -0.2}, {0.0, 0.0, 0.0, 0.0}, {0.1, -0.1, 0.1, -0.1}},
    {{0.0, 0.0, 0.0, 0.0}, {0.2, 0.2, -0.2, -0.2}, {0.3, 0.1, -0.1, -0.3}},
};
constexpr int trace_colours[4] = {LIGHTRED, WHITE, LIGHTBLUE, YELLOW};
const char* const mark_names[peak_label_count] = {"I", "II", "III", "IV", "V", "V'", "S"};

// Half sums and half differences of the window, for trace modes 1 and 2; plot_wave divides them
// by the channel's weight, which makes them the averaged waveform and the plus-minus estimate.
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
    const panel_scope scope(LIGHTRED, LIGHTGRAY);
    draw_text(info_panel.left + 4, info_panel.top + 4 * line_height, flag ? "Go To:" : "      ");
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
}

// [SECTION] Drawing

void view_draw() {
    auto& v = view;
    const auto& d = view_data;
    fill_rect(main_plot.left + 1, main_plot.top + 1, main_plot.right - 1, main_plot.bottom - 1,
              main_plot.background);
    screen_box axis = main_plot;
    axis.left += v.left_margin;
    if (d.rate > 0) {
        const plot_scope target(axis);
        axis_labels(v.offset * 1000.0 / d.rate, v.length * 1000.0 / d.rate, 1, "ms");
    }
    const screen_box area = trace_area();
    draw_frame(area.left, area.top, area.right, area.bottom, appearance.frame);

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
        averaged_waveform(s1, s2, 1.0, span.count, plus);
        plus_minus_estimate(s1, s2, 1.0, span.count, minus);
        traces[2 * ch] = plus;
        traces[2 * ch + 1] = minus;
    }

    const int options = PLOT_DIVIDE_GAIN | PLOT_KEEP_RANGE |
                        (settings.polarity != d.electrode_polarity ? PLOT_INVERT : 0);
    plot.range = static_cast<float>(v.range_factor);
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
        const plot_scope target(area, trace_colours[t]);
        plot_wave(static_cast<float>(d.weight[ch]), traces[t], span.count, axes, trace_shift(t),
                  first && v.mark_labels ? &labels : nullptr, options);
        axes = 0;
    }
    view_labels();
    plot.panel = &main_plot;  // the layout's plot panel
}

void view_labels() {
    const auto& v = view;
    const screen_box area = trace_area();
    const int c = (area.top + area.bottom) / 2;
    const panel_scope scope;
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
}

namespace {

// The x of window-relative sample i in main_plot.
int window_x(int i) {
    const auto& v = view;
    return main_plot.left + v.left_margin + 1 +
           i * (main_plot.right - main_plot.left - v.left_margin) / v.length;
}

}  // namespace

int view_sample_x(int sample) {
    const auto& v = view;
    if (v.length < 1 || sample < v.offset || sample >= v.offset + v.length) return -1;
    return window_x(sample - v.offset);
}

void view_cursor() {
    const auto& v = view;
    if (v.length < 1) return;
    const int x = window_x(v.cursor);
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

namespace {

// One call of view_key as its key handlers see it.
struct key_call {
    int code;
    int review;
    int step;  // the row's step: samples or direction
    view_key_result result;
};

int inside(const screen_box& b, const mouse_point& m) {
    return m.x >= b.left && m.x <= b.right && m.y >= b.top && m.y <= b.bottom;
}

void leave(key_call& k) {
    k.result.leave = 1;
    view.adjust_mode = 0;
}

// The cursor under a click in main_plot, rounded half away from zero.
void cursor_at(int x) {
    auto& v = view;
    const screen_box& p = main_plot;
    const double span = p.right - v.left_margin - p.left;
    const double raw = (x - p.left - v.left_margin) * v.length / span;
    v.cursor = static_cast<int>(round_half_away(raw));
}

void click(key_call& k) {
    const mouse_point m = mouse_position();
    screen_box first_row = side_text_panel;
    first_row.bottom = first_row.top + row_height;
    if (inside(main_plot, m)) {
        cursor_at(m.x);
        k.result.cursor_moved = 1;
    } else if (inside(first_row, m)) {
        k.result.redraw = 1;
    } else if (m.y < info_panel.top) {
        leave(k);
    } else {
        k.result.handled = 0;
    }
}

void redraw(key_call& k) {
    k.result.redraw = 1;
}

void scroll_right(key_call& k) {
    auto& v = view;
    const int s = samples_per_ms();
    const int to = std::max(v.offset, std::min(v.offset + s, view_data.points - v.length));
    v.cursor = std::max(0, v.cursor - (to - v.offset));
    v.offset = to;
    redraw(k);
}

void scroll_left(key_call& k) {
    auto& v = view;
    const int to = std::max(0, v.offset - samples_per_ms());
    v.cursor = std::min(v.length - 1, v.cursor + (v.offset - to));
    v.offset = to;
    redraw(k);
}

void narrow(key_call& k) {
    const int s = samples_per_ms();
    if (view.length > s) recentre(std::max(s, view.length - s));
    redraw(k);
}

void widen(key_call& k) {
    const int length = view.length;
    recentre(std::max(length, std::min(view_data.points, length + samples_per_ms())));
    redraw(k);
}

void next_points_displayed(key_call& k) {
    settings.Points_Displayed = (settings.Points_Displayed + 1) % 4;
    display_range_draw();
    redraw(k);
}

void toggle_a(key_call& k) {
    view.show_a = !view.show_a;
    redraw(k);
}

void toggle_b(key_call& k) {
    view.show_b = !view.show_b;
    redraw(k);
}

void toggle_mark_labels(key_call& k) {
    view.mark_labels = !view.mark_labels;
    redraw(k);
}

void toggle_adjust_mode(key_call&) {
    view.adjust_mode = !view.adjust_mode;
    view_labels();
}

void next_adjusted_trace(key_call&) {
    view.adjusted_trace = view.trace_mode == 2 ? 0 : !view.adjusted_trace;
    view_labels();
}

void window_from_xrange(key_call& k) {
    auto& v = view;
    const int sample = v.offset + v.cursor;
    // Limited in double before the conversion: a long Xrange must not overflow an int.
    const double samples = std::floor(settings.Xrange * view_data.rate / 1000.0) + 1;
    v.offset = 0;
    v.length = static_cast<int>(std::clamp(samples, 1.0, std::max(1.0, 1.0 * view_data.points)));
    v.cursor = std::clamp(sample, 0, v.length - 1);
    redraw(k);
}

void pass_mark_key(key_call& k) {
    if (!k.review) {
        k.result.handled = 0;
        return;
    }
    const int before = view.cursor;
    const view_mark_result m = hooks.mark_key(k.code);
    k.result.marks_redraw = m.marks_redraw;
    k.result.marks_changed = m.marks_changed;
    if (view.cursor != before) k.result.cursor_moved = 1;
}

void next_spacing_mode(key_call& k) {
    view.spacing_mode = (view.spacing_mode + 1) % 3;
    redraw(k);
}

void next_first_track(key_call& k) {
    settings.First_Track = (settings.First_Track + 1) % 4;
    k.result.history_redraw = 1;
}

void next_trace_mode(key_call& k) {
    view.trace_mode = (view.trace_mode + 1) % 3;
    if (view.trace_mode == 2) view.adjusted_trace = 0;
    redraw(k);
}

void move_cursor_to(key_call& k, int cursor) {
    view.cursor = cursor;
    k.result.cursor_moved = 1;
}

void cursor_to_window_start(key_call& k) {
    move_cursor_to(k, 0);
}

void cursor_to_window_end(key_call& k) {
    move_cursor_to(k, view.length - 1);
}

void cursor_to_sweep_start(key_call& k) {
    move_cursor_to(k, -view.offset);
}

void cursor_to_sweep_end(key_call& k) {
    move_cursor_to(k, view_data.points - 1 - view.offset);
}

void cursor_by_step(key_call& k) {
    move_cursor_to(k, view.cursor + k.step);
}

// Up (step 1) and Down (step -1): the adjusted trace of the marked channel or all of them.
void shift_traces(key_call& k) {
    auto& v = view;
    const double sign = k.step;
    if (v.adjust_mode) {
        const int t =
            2 * (view_data.marked_channel ? 1 : 0) + (v.trace_mode == 2 ? 0 : v.adjusted_trace);
        v.trace_offset[t] += sign * 0.005;
    } else {
        v.common_offset += sign * 0.01;
    }
    redraw(k);
}

void taller(key_call& k) {
    if (view.range_factor > 1e-9) view.range_factor /= std::sqrt(2.0);
    redraw(k);
}

void shorter(key_call& k) {
    if (view.range_factor < 2) view.range_factor *= std::sqrt(2.0);
    redraw(k);
}

void clear_offsets(key_call& k) {
    view.common_offset = 0;
    for (double& o : view.trace_offset)
        o = 0;
    redraw(k);
}

struct key_row {
    int code;
    void (*handler)(key_call& k);
    int step;
};

constexpr key_row key_rows[] = {
    {EV_CLICK, click, 0},
    {KEY_ESC, leave, 0},
    {'\t', scroll_right, 0},
    {KEY_SHIFT_TAB, scroll_left, 0},
    {'+', narrow, 0},
    {'-', widen, 0},
    {' ', redraw, 0},
    {'#', next_points_displayed, 0},
    {'A', toggle_a, 0},
    {'B', toggle_b, 0},
    {'m', toggle_mark_labels, 0},
    {'u', toggle_adjust_mode, 0},
    {'n', next_adjusted_trace, 0},
    {'r', window_from_xrange, 0},
    {'0', pass_mark_key, 0},
    {'1', pass_mark_key, 0},
    {'2', pass_mark_key, 0},
    {'3', pass_mark_key, 0},
    {'4', pass_mark_key, 0},
    {'5', pass_mark_key, 0},
    {'6', pass_mark_key, 0},
    {'s', pass_mark_key, 0},
    {'g', pass_mark_key, 0},
    {'a', pass_mark_key, 0},
    {'b', pass_mark_key, 0},
    {KEY_F1 + 1, next_spacing_mode, 0},
    {KEY_F1 + 2, next_first_track, 0},
    {KEY_F1 + 6, next_trace_mode, 0},
    {KEY_HOME, cursor_to_window_start, 0},
    {KEY_END, cursor_to_window_end, 0},
    {KEY_CTRL_HOME, cursor_to_sweep_start, 0},
    {KEY_CTRL_END, cursor_to_sweep_end, 0},
    {KEY_LEFT, cursor_by_step, -1},
    {KEY_RIGHT, cursor_by_step, 1},
    {KEY_CTRL_LEFT, cursor_by_step, -10},
    {KEY_CTRL_RIGHT, cursor_by_step, 10},
    {KEY_UP, shift_traces, 1},
    {KEY_DOWN, shift_traces, -1},
    {KEY_PGUP, taller, 0},
    {KEY_PGDN, shorter, 0},
    {KEY_DEL, clear_offsets, 0},
};

const key_row* find_key(int code) {
    for (const key_row& row : key_rows)
        if (row.code == code) return &row;
    return nullptr;
}

}  // namespace

view_key_result view_key(int code, int review) {
    auto& v = view;
    const int goto_before = v.goto_flag;
    key_call k{code, review, 0, {}};
    if (const key_row* row = find_key(code)) {
        k.step = row->step;
        k.result.handled = 1;
        row->handler(k);
    }
    if (k.result.cursor_moved && view_normalise_cursor()) k.result.redraw = 1;
    if (code != 'g' && code != 'a' && code != 'b') v.goto_flag = 0;
    if ((v.goto_flag != 0) != (goto_before != 0)) draw_goto_prompt(v.goto_flag);
    return k.result;
}

void view_reset() {
    view = initial_view;
    view_data = view_source{};
    hooks = stub_hooks;
}
