// Waveform and integer plots, their scales, labels and ticks, and the statistics they leave.
#include "ui/plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <limits>

#include "base/settings.h"
#include "datafiles/result_math.h"
#include "ui/screen.h"

namespace {

constexpr plot_state initial_plot{nullptr, 1.0, 1.0, 1.0, WHITE, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

constexpr int thinning_points[4] = {0, 128, 256, 512};

// [SECTION] Helpers

// The integer part of v kept within [lo, hi]; NaN goes to lo.
int clamp_pixel(double v, int lo, int hi) {
    if (!(v >= lo)) return lo;
    if (v > hi) return hi;
    return static_cast<int>(v);
}

void draw_panel_text(const screen_box& b, int x, int y, const char* text) {
    const panel_scope scope(b.foreground, b.background);
    draw_text(x, y, text);
}

// The cells of the step label last drawn in a panel (by its place on the screen): the label
// moves with the step, and a new scale drawn over an old picture must not leave the old one.
struct step_label_cells {
    int drawn;                     // the label is on the screen
    int left, top, right, bottom;  // the panel (none plots in an empty one)
    int x1, y1, x2, y2;            // the label's cells
};
constexpr int step_label_panels = 8;
step_label_cells step_labels[step_label_panels];
int step_labels_next;

step_label_cells* step_label_of(const screen_box& b) {
    for (step_label_cells& l : step_labels)
        if (l.left == b.left && l.top == b.top && l.right == b.right && l.bottom == b.bottom)
            return &l;
    return nullptr;
}

// Clears the panel's last step label (inside the panel's frame) and forgets it.
void clear_step_label(const screen_box& b) {
    step_label_cells* l = step_label_of(b);
    if (!l || !l->drawn) return;
    const int x1 = std::max(l->x1, b.left + 1), x2 = std::min(l->x2, b.right - 1);
    const int y1 = std::max(l->y1, b.top + 1), y2 = std::min(l->y2, b.bottom - 1);
    if (x1 <= x2 && y1 <= y2) fill_rect(x1, y1, x2, y2, b.background);
    l->drawn = 0;
}

void remember_step_label(const screen_box& b, int x, int y, const char* text) {
    step_label_cells* l = step_label_of(b);
    if (!l) l = &step_labels[step_labels_next++ % step_label_panels];
    const int top = y - (font_ascent + 3);
    const int right = x + static_cast<int>(std::strlen(text)) * char_width - 1;
    *l = {1, b.left, b.top, b.right, b.bottom, x, top, right, top + font_height - 1};
}

// Scale ticks 4 pixels long inward from both side edges at c +- P, c +- 2P, ... within half the
// height, and the step's value above the first tick (the panel's previous step label cleared).
void draw_step_ticks(const screen_box& b, int c, double step_milli, double range_milli,
                     double label_factor) {
    clear_step_label(b);
    const double P = step_milli / range_milli * (b.bottom - b.top);
    if (!(P > 1)) return;
    const double in_label_unit = step_milli * label_factor;
    if (in_label_unit < 1000) {
        const int decimals = in_label_unit > 1 ? 0 : in_label_unit > 0.1 ? 1 : 2;
        char text[32];
        std::snprintf(text, sizeof text, "%.*f", decimals, in_label_unit);
        const int x = b.left + 6, y = static_cast<int>(c - P + line_height / 2);
        draw_panel_text(b, x, y, text);
        remember_step_label(b, x, y, text);
    }
    const double half = (b.bottom - b.top) / 2.0;
    for (double d = P; d <= half; d += P) {
        for (const int y : {static_cast<int>(c - d), static_cast<int>(c + d)}) {
            draw_line(b.left, y, b.left + 4, y, appearance.frame);
            draw_line(b.right, y, b.right - 4, y, appearance.frame);
        }
    }
}

// 8-pixel marks on the middle line at both side edges.
void draw_middle_marks(const screen_box& b, int c) {
    draw_line(b.left, c, b.left + 8, c, appearance.frame);
    draw_line(b.right, c, b.right - 8, c, appearance.frame);
}

// Ticks every D pixels from left + 1, every `long_every`-th of length `long_length`, down from
// the top edge and up from the bottom edge.
void draw_x_ticks(const screen_box& b, double D, int long_every, int short_length,
                  int long_length) {
    if (!(D > 0) || !std::isfinite(D)) return;
    int j = 0;
    for (double x = b.left + 1; x < b.right; x = b.left + 1 + (++j) * D) {
        const int xi = static_cast<int>(x);
        const int n = j % long_every == 0 ? long_length : short_length;
        draw_line(xi, b.top, xi, b.top + n, appearance.frame);
        draw_line(xi, b.bottom, xi, b.bottom - n, appearance.frame);
    }
}

struct extremes {
    double lo, hi, sum, squares;
};

template <typename T>
extremes measure(const T* s, int count) {
    extremes m{static_cast<double>(s[0]), static_cast<double>(s[0]), 0, 0};
    for (int i = 0; i < count; ++i) {
        const double v = s[i];
        m.lo = std::min(m.lo, v);
        m.hi = std::max(m.hi, v);
        m.sum += v;
        m.squares += v * v;
    }
    return m;
}

// Statistics from the extremes in units and the volts per unit e.
void store_extreme_statistics(double lo, double hi, double e) {
    auto& p = plot;
    p.top = static_cast<float>(e < 0 ? e * lo : e * hi);
    p.bottom = static_cast<float>(e < 0 ? e * hi : e * lo);
    p.range = p.top - p.bottom;
}

// Draws the polyline x(i) = left + 1 + i / q, y(i) = y_of(i), visiting i = 0 and then the
// rounded running sum of Q; repeated points are left out, which changes no pixel.
template <typename Y>
void draw_trace(const screen_box& b, int count, double Q, Y y_of) {
    const double q = static_cast<double>(count) / (b.right - b.left);
    int px = b.left + 1;
    int py = y_of(0);
    draw_line(px, py, px, py, plot.trace_colour);
    double run = 0;
    for (int i = 0; i < count;) {
        const int x = clamp_pixel(b.left + 1 + std::floor(i / q), b.left + 1, b.right - 1);
        const int y = y_of(i);
        if (x != px || y != py) draw_line(px, py, x, y, plot.trace_colour);
        px = x;
        py = y;
        run += Q;
        i = static_cast<int>(std::floor(run + 0.5));
    }
}

// Each mark inside the panel: a vertical line 12 pixels either side of the trace and its label
// centred above it (below when there is no room above), kept inside the panel.
template <typename Y>
void draw_peak_labels(const screen_box& b, const peak_labels& labels, int count, double q, Y y_of) {
    const panel_scope scope(plot.trace_colour, b.background);
    for (int j = 0; j < peak_label_count; ++j) {
        if (labels.index[j] == 0) continue;  // not set
        const int i = labels.index[j] - labels.start;
        if (i < 0 || i >= count) continue;
        const double xd = b.left + 1 + std::floor(i / q);
        const double yd = y_of(i);
        if (!(xd > b.left && xd < b.right && yd > b.top + 1 && yd < b.bottom - 1)) continue;
        const int x = static_cast<int>(xd);
        const int y = static_cast<int>(yd);
        const int y1 = std::max(y - 12, b.top + 1);
        const int y2 = std::min(y + 12, b.bottom - 1);
        draw_line(x, y1, x, y2 + 1, plot.trace_colour);
        flush_lines();
        const char* text = labels.text[j] ? labels.text[j] : "";
        const int width = static_cast<int>(std::strlen(text)) * char_width;
        int tx = x - width / 2;
        if (tx < b.left + 2)
            tx = b.left + 2;
        else if (tx + width > b.right - 1)
            tx = b.right - 1 - width;
        int cell_top = y1 - font_height;
        if (cell_top < b.top + 1) cell_top = y2 + 1;
        draw_text(tx, cell_top + font_ascent + 3, text);
    }
}

}  // namespace

plot_state plot = initial_plot;

plot_scope::plot_scope(const screen_box& panel, plot_restore what) : kept_(plot), what_(what) {
    plot.panel = &panel;
}

plot_scope::plot_scope(const screen_box& panel, int colour, plot_restore what)
    : plot_scope(panel, what) {
    plot.trace_colour = colour;
}

plot_scope::~plot_scope() {
    if (what_ == PLOT_RESTORE_ALL) {
        plot = kept_;
        return;
    }
    plot.panel = kept_.panel;
    plot.counts_per_volt = kept_.counts_per_volt;
    plot.volts_per_pa = kept_.volts_per_pa;
    plot.amp_gain = kept_.amp_gain;
    plot.trace_colour = kept_.trace_colour;
    plot.spectrum_mode = kept_.spectrum_mode;
}

// [SECTION] Scales and labels

plot_unit plot_unit_of(int display_units) {
    return display_units == 1 ? UNIT_PASCAL : UNIT_VOLT;
}

double plot_unit_factor(plot_unit unit) {
    if (unit == UNIT_PASCAL) {
        const double v = plot.volts_per_pa;
        return v > 0 ? 1000.0 / v : 1000.0;
    }
    return 1000.0;
}

void plot_scale(double counts_per_volt, double volts_per_pa, double amp_gain) {
    plot.counts_per_volt = counts_per_volt;
    plot.volts_per_pa = volts_per_pa;
    plot.amp_gain = amp_gain;
}

double nice_scale(double* volts_per_unit, double* units, plot_unit unit) {
    const double u = plot_unit_factor(unit);
    const double per_unit = std::fabs(*volts_per_unit) * u;
    double c = per_unit * *units;
    if (!(c >= 1e-40)) c = 1e-40;
    // An infinite range (broken data) would leave no finite power of ten to convert to int.
    if (c > std::numeric_limits<double>::max()) c = std::numeric_limits<double>::max();
    int k = static_cast<int>(std::log10(c));
    if (c < 1) k -= 1;
    const double p = std::pow(10.0, k);
    const double r = c / p;
    const int d = static_cast<int>(r);
    const double tenths = (r - d) * 10;
    int e = static_cast<int>(tenths);
    if (tenths - e > 1e-9) e += 1;  // round the first decimal up, ignoring float noise
    const double g = d + e / 10.0;
    const double s = g > 5 ? 1 : g > 2 ? 0.5 : 0.2;
    const double t = p * g;
    const double first = std::floor(std::max(0.0, *units));
    double n = first;
    if (per_unit > 0 && std::isfinite(per_unit)) {
        // The first whole n from `first` on with n x per_unit >= t, found without counting up.
        n = std::max(first, std::ceil(t / per_unit));
        // Above 2^53 (broken data) n + 1 == n: stop there rather than loop for ever.
        while (n * per_unit < t && n + 1 > n)
            n += 1;
        while (n - 1 >= first && n - 1 < n && (n - 1) * per_unit >= t)
            n -= 1;
    }
    *units = n;
    *volts_per_unit = n * *volts_per_unit;
    return s * p;
}

double range_label(double milli, plot_unit unit) {
    static const char* const unit_names[2][4] = {{"nV ", "uV ", "mV ", " V "},
                                                 {"nPa", "uPa", "mPa", " Pa"}};
    const double x = std::fabs(milli);
    int row = x < 0.001 ? 0 : x < 1 ? 1 : x < 1000 ? 2 : 3;
    static const double factors[4] = {1e6, 1000, 1, 0.001};
    const double factor = factors[row];
    if (plot.panel) {
        const screen_box& b = *plot.panel;
        const double value = x * factor;
        const int decimals = value < 1 ? 2 : value < 10 ? 1 : 0;
        char number[48];
        std::snprintf(number, sizeof number, "%4.*f%s", decimals, value,
                      unit_names[unit == UNIT_PASCAL ? 1 : 0][row]);
        char cell[64];
        std::snprintf(cell, sizeof cell, "%-8.8s", number);
        draw_panel_text(b, b.right - 8 * char_width, b.top + row_height, cell);
    }
    return factor;
}

void axis_labels(double start, double range, int from_origin, const char* unit) {
    if (!plot.panel) return;
    const screen_box& b = *plot.panel;
    int limit = b.right;
    if (unit && *unit) {
        const int n = static_cast<int>(std::strlen(unit));
        draw_panel_text(b, b.right - n * char_width - 2, b.bottom - 1, unit);
        limit = b.right - n * char_width - 4;
    }
    if (!(range > 0) || !std::isfinite(range)) return;
    const double g = (b.right - b.left) / range;
    const double h = g < 2 ? 20 : g < 4 ? 10 : g < 8 ? 5 : g < 20 ? 2 : g < 80 ? 1 : 0.5;
    const double spacing = g * h;
    // The label of the last position, up to the axis end, that would reach past the limit: in
    // effect the axis end value, just left of the unit name.
    int found = 0;
    double found_x = 0, found_v = 0;
    for (int j = 0; j < 100000; ++j) {
        const double x = (from_origin ? b.left : b.left + spacing) + j * spacing;
        if (x > b.right + 1e-6) break;
        const double v = (from_origin ? start : start + h) + j * h;
        const int columns = (std::fabs(v) < 10 ? 1 : 2) + (h < 1 ? 2 : 0);
        if (x + columns * char_width / 2.0 > limit) {
            found = 1;
            found_x = x;
            found_v = v;
        }
    }
    if (!found) return;
    char text[48];
    std::snprintf(text, sizeof text, "%.0f", found_v);
    const int width = static_cast<int>(std::strlen(text)) * char_width;
    int x = limit - width;
    if (limit - found_x > char_width / 2.0) x = std::min(x, static_cast<int>(found_x) - width / 2);
    draw_panel_text(b, x, b.bottom - 1, text);
}

// [SECTION] Waveforms

namespace {

// Units per pixel of a range of w units over the panel's height; a flat trace gets one unit.
double units_per_pixel(const screen_box& b, double w) {
    if (!(w > 0)) w = 1;
    return w / (b.bottom - b.top);
}

// Time ticks of a plot of `count` samples at the rate in use.
void draw_time_ticks(const screen_box& b, int count) {
    const int rate = settings.work.rate;
    if (rate <= 0) return;
    const double q = static_cast<double>(count) / (b.right - b.left);
    double D = rate / q / 1000.0;  // pixels per millisecond
    if (count * 1000.0 / rate > 10) {
        while (D > 0 && D < 2)
            D *= 2;
        draw_x_ticks(b, D, 5, 4, 6);
    } else {
        draw_x_ticks(b, D / 10, 10, 4, 6);
    }
}

}  // namespace

int plot_wave(float scale, float* samples, int count, int axes, double shift,
              const peak_labels* labels, int options, plot_unit unit) {
    auto& p = plot;
    if (count < 1 || !(scale > 0) || !samples || !p.panel) return 0;
    const screen_box& b = *p.panel;
    if (b.bottom - b.top < 2 || b.right - b.left < 2) return 0;
    const int c = (b.top + b.bottom) / 2;
    double e = 1.0 / (p.counts_per_volt * scale);
    if (options & PLOT_DIVIDE_GAIN) e /= p.amp_gain;
    if (!std::isfinite(e) || e == 0) return 0;  // no usable sensitivity or gain
    const double u = plot_unit_factor(unit);

    const extremes m = measure(samples, count);
    const window_moments moments{m.sum, m.squares, count};
    const double mean = moments_mean(moments);
    double lo = m.lo, hi = m.hi;
    const int kept = axes && (options & PLOT_KEEP_RANGE);
    if (kept) {
        hi = p.range / std::fabs(e) / 2;
        lo = -hi;
    }
    if (options & PLOT_REMOVE_MEAN)
        for (int i = 0; i < count; ++i)
            samples[i] = static_cast<float>(samples[i] - mean);
    const double variance = std::max(0.0, moments_variance(moments));
    p.rms = static_cast<float>(std::fabs(e) * std::sqrt(variance));
    p.mean = static_cast<float>(mean * e);
    p.mean_milli = p.mean * 1000;
    store_extreme_statistics(lo, hi, e);

    double k = p.wave_scale;
    if (axes) {
        double w = 2 * std::max(std::fabs(lo), std::fabs(hi));
        double step;
        if (kept) {
            step = std::fabs(w * e * u) / 10;
        } else {
            double v = e;
            step = nice_scale(&v, &w, unit);
        }
        if (!(w > 0)) w = 1;
        const double milli = w * std::fabs(e) * u;
        const double factor = range_label(milli, unit);
        draw_step_ticks(b, c, step, milli, factor);
        k = units_per_pixel(b, w) / scale;
        p.wave_scale = k;
    } else if (!(k > 0) || !std::isfinite(k)) {
        k = units_per_pixel(b, 2 * std::max(std::fabs(lo), std::fabs(hi))) / scale;
    }

    const double q = static_cast<double>(count) / (b.right - b.left);
    const int setting = settings.Points_Displayed;
    const int shown = setting > 0 && setting < 4 ? thinning_points[setting] : 0;
    const double Q = shown ? std::max(1.0, static_cast<double>(count) / shown) : 1.0;

    double a = k * scale;
    if (options & PLOT_INVERT) a = -a;
    const double drawn_mean = (options & PLOT_REMOVE_MEAN) ? 0.0 : mean;
    const double b0 = drawn_mean / a + c * (1.0 - shift);
    const auto y_at = [&](int i) { return b0 - samples[i] / a; };
    draw_trace(b, count, Q, [&](int i) { return clamp_pixel(y_at(i), b.top + 1, b.bottom - 1); });
    flush_lines();
    if (labels) draw_peak_labels(b, *labels, count, q, y_at);

    if (axes) {
        draw_middle_marks(b, c);
        draw_time_ticks(b, count);
    }
    flush_lines();
    return 1;
}

// [SECTION] Integer plots

int plot_counts(int16_t* samples, int count, int axes, int range, int x_range, plot_unit unit) {
    auto& p = plot;
    if (count <= 0 || !samples || !p.panel) return 0;
    const screen_box& b = *p.panel;
    if (b.bottom - b.top < 2 || b.right - b.left < 2) return 0;
    const int c = (b.top + b.bottom) / 2;
    const int height = b.bottom - b.top;
    double k = p.counts_scale;

    if (p.spectrum_mode) {
        if (range < 1) range = 1;
        if (axes) {
            int top_value = samples[0];
            for (int i = 1; i < count; ++i)
                top_value = std::max<int>(top_value, samples[i]);
            p.db_top = top_value + 6;
            char text[32];
            std::snprintf(text, sizeof text, "%3ddBSPL", p.db_top);
            draw_panel_text(b, b.right - 68, b.top + row_height, text);
            const double spacing = height * 10.0 / range;
            if (spacing >= 1)
                for (double y = b.top + spacing; y < b.bottom; y += spacing) {
                    const int yi = static_cast<int>(y);
                    draw_line(b.left, yi, b.left + 4, yi, appearance.frame);
                    draw_line(b.right, yi, b.right - 4, yi, appearance.frame);
                }
            draw_middle_marks(b, c);
            draw_line(b.left, b.bottom, b.right + 1, b.bottom, appearance.frame);
            flush_lines();
            k = static_cast<double>(range) / height;
            p.counts_scale = k;
        } else if (!(k > 0)) {
            k = static_cast<double>(range) / height;
        }
        const int offset = p.db_top - range / 2;
        for (int i = 0; i < count; ++i)
            samples[i] = static_cast<int16_t>(std::clamp(samples[i] - offset, -32768, 32767));
    } else {
        const extremes m = measure(samples, count);
        const double e = 1.0 / p.counts_per_volt;
        if (!std::isfinite(e) || e == 0) return 0;
        double w = std::max(1.0, 2 * std::max(std::fabs(m.lo), std::fabs(m.hi)));
        p.rms = static_cast<float>(std::fabs(e) * std::sqrt(m.squares / count));
        p.mean = static_cast<float>(e * m.sum / count);
        p.mean_milli = p.mean * 1000;
        store_extreme_statistics(m.lo, m.hi, e);
        if (axes) {
            double v = e;
            const double step = nice_scale(&v, &w, unit);
            if (!(w > 0)) w = 1;
            const double milli = w * std::fabs(e) * plot_unit_factor(unit);
            draw_step_ticks(b, c, step, milli, range_label(milli, unit));
            k = units_per_pixel(b, w);
            p.counts_scale = k;
        } else if (!(k > 0) || !std::isfinite(k)) {
            k = units_per_pixel(b, w);
        }
    }

    draw_trace(b, count, 1.0,
               [&](int i) { return clamp_pixel(c - samples[i] / k, b.top + 1, b.bottom - 1); });
    flush_lines();
    if (axes) {
        if (p.spectrum_mode) {
            if (x_range > 0)
                draw_x_ticks(b, static_cast<double>(b.right - b.left) / x_range, 10, 4, 8);
        } else if (settings.work.rate > 0) {
            draw_x_ticks(b,
                         static_cast<double>(b.right - b.left) / count * settings.work.rate / 1000,
                         10, 4, 8);
            draw_middle_marks(b, c);
        }
    }
    flush_lines();
    return 1;
}

void plot_reset() {
    plot = initial_plot;
    for (step_label_cells& l : step_labels)
        l = step_label_cells{};
    step_labels_next = 0;
}
