// The series screens of review: latency-intensity against the norms, stacked waveforms, and
// the overlay of two results.
#include "review/series_view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>
#include <vector>

#include "base/settings.h"
#include "datafiles/abr_file.h"
#include "review/peak_suggest.h"
#include "review/result_trace.h"
#include "ui/events.h"
#include "ui/menu.h"
#include "ui/screen.h"

namespace {

// Draws three full-screen pictures: wave V latency and amplitude against level, the averages of a
// series in stacked strips, and two averages on one scale. show_bin_series and show_overlay_of
// load the data and settings, the series arithmetic works out points and correlation, and the
// draw_ functions put them on the screen and return a summary. Waiting for an event is kept out of
// the draw_ functions, so they can be called without blocking. Each of them clears the screen
// first and paints its boxes before the traces, since later drawing covers earlier.
constexpr int band_colour = DARKGRAY;
constexpr int mean_colour = LIGHTGRAY;
constexpr int marked_colour = YELLOW;
constexpr int suggested_colour = LIGHTCYAN;
constexpr int threshold_colour = LIGHTRED;
constexpr int line_colour = WHITE;
constexpr int panel_background = BLACK;

int round_px(double v) {
    return static_cast<int>(std::lround(v));
}

// Rounds toward minus infinity, so negative levels move outward too: -3 with a step of 10 gives
// -10.
double floor_to(double v, double step) {
    return std::floor(v / step) * step;
}
double ceil_to(double v, double step) {
    return std::ceil(v / step) * step;
}

// The band of a point's kind at a level: the click table, or the tone model at the frequency.
norm_band band_at(const norm_tables& norms, int click, double hz, double level) {
    return click ? click_norm(norms, level) : tone_norm(norms, hz, level);
}
bool band_drawn(const norm_tables& norms, int click, double level) {
    // For clicks the level decides whether there is a band; for tones only tone_c does, whatever
    // the level.
    return click ? click_norm_covers(norms, level) : norms.tone_c > 1;
}

void panel(int top, int bottom) {
    const panel_scope keep;
    box_draw(screen_box{series_left, top, series_right, bottom, WHITE, panel_background});
}

// A marked wave as a filled square, a suggested one as an open square.
void draw_point(int x, int y, int source) {
    // A point with SERIES_NONE matches neither branch and draws nothing, so a caller can pass
    // every point without checking.
    if (source == SERIES_MARKED) {
        fill_rect(x - 2, y - 2, x + 2, y + 2, marked_colour);
    } else if (source == SERIES_SUGGESTED) {
        draw_frame(x - 3, y - 3, x + 3, y + 3, suggested_colour);
    }
}

void dashed_vertical(int x, int top, int bottom, int colour) {
    // A dash starts every 6 rows and ends 3 rows below its start; the min stops the last one at
    // the bottom.
    for (int y = top; y <= bottom; y += 6)
        draw_line(x, y, x, std::min(y + 3, bottom), colour);
    flush_lines();
}

void text_at(int x, int y, int colour, const char* text) {
    const panel_scope keep(colour, BLUE, 80);
    draw_text(x, y, text);
}

// A waveform of n points across a box on a given scale, its middle value on the box's middle row.
struct wave_map {
    // A reference, not a copy, so the box has to outlive the map.
    const screen_box& box;
    int n;
    double nv_per_pixel;
    double middle;
    // The product comes before the integer division; dividing first would round the step between
    // samples to whole pixels. With a box from 60 to 620 and 512 points, sample 256 is at 61 + 256
    // x 558 / 512 = 340.
    int x(int k) const { return box.left + 1 + k * (box.right - box.left - 2) / n; }
    int y(double v) const {
        // Rows count downward, so the value is subtracted: at 20 nV per pixel, 100 nV above the
        // middle is 5 rows up. The clamp keeps a trace inside its border.
        return std::clamp((box.top + box.bottom) / 2 - round_px((v - middle) / nv_per_pixel),
                          box.top + 1, box.bottom - 1);
    }
    void draw(const float* a, int colour) const {
        for (int k = 1; k < n; ++k)
            draw_line(x(k - 1), y(a[k - 1]), x(k), y(a[k]), colour);
        flush_lines();
    }
};

// The middle of a trace's (or two traces') lowest and highest values, and their span.
struct extent {
    double middle, span;
};
// Reads a[0] before the loop, so n must be at least 1. Without b, the current lowest or highest
// value stands in for it and changes nothing.
extent extent_of(const float* a, int n, const float* b = nullptr) {
    double lo = a[0], hi = a[0];
    for (int k = 0; k < n; ++k) {
        lo = std::min({lo, static_cast<double>(a[k]), b ? static_cast<double>(b[k]) : lo});
        hi = std::max({hi, static_cast<double>(a[k]), b ? static_cast<double>(b[k]) : hi});
    }
    return {(lo + hi) / 2, hi - lo};
}

series_layout axes_of(const std::vector<series_point>& pts, const bin_series& s,
                      const norm_tables& norms) {
    const int click = series_is_click(s);
    series_layout l{};
    // The limits start crossed, low above high, so the first value replaces both. A pair still
    // crossed after the loop means that nothing was found.
    double lo = 1e9, hi = -1e9, lat_lo = 1e9, lat_hi = -1e9, amp = 0;
    for (const series_point& p : pts) {
        lo = std::min(lo, p.level);
        hi = std::max(hi, p.level);
        // Done before the check of the source, so the norm band at a record's level fits the axis
        // even when the record has no wave V.
        const norm_band b = band_at(norms, click, p.frequency, p.level);
        if (b.valid) lat_lo = std::min(lat_lo, b.low_ms), lat_hi = std::max(lat_hi, b.high_ms);
        if (p.source == SERIES_NONE) continue;
        lat_lo = std::min(lat_lo, p.latency_ms);
        lat_hi = std::max(lat_hi, p.latency_ms);
        amp = std::max(amp, p.amplitude_nv);
    }
    // The level axis takes in the whole click table. Its first and last rows are used as the ends,
    // which relies on the rows being in rising order of level.
    if (click && norms.click_rows > 0) {
        lo = std::min(lo, norms.click[0].level_nhl);
        hi = std::max(hi, norms.click[norms.click_rows - 1].level_nhl);
    }
    // With no levels or no latencies the limits are still crossed, so fixed ranges are used to
    // keep the axes drawable.
    if (lo > hi) lo = 0, hi = 80;
    if (lat_lo > lat_hi) lat_lo = 4, lat_hi = 10;
    // Adds 5 dB of room, then goes out to the next ten: levels 20 to 80 become 10 to 90. The ends
    // always differ, which series_x needs for its division.
    l.level_low = floor_to(lo - 5, 10);
    l.level_high = ceil_to(hi + 5, 10);
    l.latency_low = std::max(0.0, floor_to(lat_lo - 0.5, 1));
    l.latency_high = ceil_to(lat_hi + 0.5, 1);
    // Leaves a fifth of headroom, then goes up to the next hundred: 430 nV becomes 516, then 600.
    // The least value of 100 keeps amplitude_y from dividing by 0.
    l.amplitude_high = std::max(100.0, ceil_to(amp * 1.2, 100));
    l.points = static_cast<int>(pts.size());
    return l;
}

}  // namespace

// Needs a layout whose ends differ, as axes_of makes. On an axis from 10 to 90, level 50 gives f =
// 0.5, the middle of the panel. There is no clamp, so a level off the axis falls outside the
// panel.
int series_x(const series_layout& l, double level) {
    const double f = (level - l.level_low) / (l.level_high - l.level_low);
    return series_left + 1 + round_px(f * (series_right - series_left - 2));
}
// Longer latencies lie higher. The result is not clamped, so a caller whose value may be off the
// axis, such as the norm band, has to clamp it.
int latency_y(const series_layout& l, double ms) {
    const double f = (ms - l.latency_low) / (l.latency_high - l.latency_low);
    return latency_bottom - 1 - round_px(f * (latency_bottom - latency_top - 2));
}
int amplitude_y(const series_layout& l, double nv) {
    // A V that lies below its trough has a negative amplitude and is shown on the 0 line.
    const double f = std::clamp(nv / l.amplitude_high, 0.0, 1.0);
    return amplitude_bottom - 1 - round_px(f * (amplitude_bottom - amplitude_top - 2));
}

series_layout draw_series_view(const bin_series& s, const norm_tables& norms,
                               const series_setup& setup) {
    std::vector<series_point> pts(s.records.size());
    // The vector is cut to the count returned, so a series that yields no points does not leave
    // blank entries to be plotted.
    pts.resize(static_cast<std::size_t>(
        series_points(s, norms, setup, pts.data(), static_cast<int>(pts.size()))));
    // The joining line below needs level order; the stable sort keeps records of equal level in
    // file order.
    std::stable_sort(pts.begin(), pts.end(), [](const series_point& a, const series_point& b) {
        return a.level < b.level;
    });
    series_layout l = axes_of(pts, s, norms);
    l.threshold = series_threshold(pts.data(), static_cast<int>(pts.size()));
    const int click = series_is_click(s);
    const char* unit = click ? "dB nHL" : "dB SPL";

    screen_clear();
    char line[320];
    std::snprintf(line, sizeof line, "Latency-intensity  %s  (%zu records)", s.name,
                  s.records.size());
    text_at(8, 17, WHITE, line);
    if (l.threshold.found)
        std::snprintf(line, sizeof line, "Threshold estimate %.0f %s (lowest level detected)",
                      l.threshold.level, unit);
    else
        std::snprintf(line, sizeof line, "No level detected a response");
    text_at(8, 31, threshold_colour, line);
    panel(latency_top, latency_bottom);
    panel(amplitude_top, amplitude_bottom);

    // The norm band, column by column over the levels it covers, and its mean.
    const double hz = pts.empty() ? 0 : pts.front().frequency;
    for (int x = series_left + 1; x < series_right; ++x) {
        // The inverse of series_x: each pixel column is turned back into a level before the norms
        // are asked.
        const double level = l.level_low + (x - series_left - 1) * (l.level_high - l.level_low) /
                                               (series_right - series_left - 2);
        if (!band_drawn(norms, click, level)) continue;
        const norm_band b = band_at(norms, click, hz, level);
        if (!b.valid) continue;
        // The longer latency is the upper row, so high_ms gives the top of the strip. The clamps
        // are needed because the axis was fitted to the norms at the records' levels, and the band
        // between or beyond them can reach further.
        const int y1 = std::clamp(latency_y(l, b.high_ms), latency_top + 1, latency_bottom - 1);
        const int y2 = std::clamp(latency_y(l, b.low_ms), latency_top + 1, latency_bottom - 1);
        fill_rect(x, y1, x, y2, band_colour);
        put_pixel(x, std::clamp(latency_y(l, b.mean_ms), latency_top + 1, latency_bottom - 1),
                  mean_colour);
    }

    // The points, joined in level order.
    int last_x = -1, last_ly = 0, last_ay = 0;
    for (const series_point& p : pts) {
        // A record without a wave V is passed over, and the line runs straight between its
        // neighbours.
        if (p.source == SERIES_NONE) continue;
        const int x = series_x(l, p.level);
        const int ly = latency_y(l, p.latency_ms);
        const int ay = amplitude_y(l, p.amplitude_nv);
        // last_x is -1 until a first point is known, so no line starts from nowhere.
        if (last_x >= 0) {
            draw_line(last_x, last_ly, x, ly, line_colour);
            flush_lines();
            draw_line(last_x, last_ay, x, ay, line_colour);
            flush_lines();
        }
        last_x = x, last_ly = ly, last_ay = ay;
    }
    // A second pass, so that the squares lie on top of the joining lines.
    for (const series_point& p : pts) {
        const int x = series_x(l, p.level);
        draw_point(x, latency_y(l, p.latency_ms), p.source);
        draw_point(x, amplitude_y(l, p.amplitude_nv), p.source);
    }
    if (l.threshold.found) {
        const int x = series_x(l, l.threshold.level);
        dashed_vertical(x, latency_top + 1, latency_bottom - 1, threshold_colour);
        dashed_vertical(x, amplitude_top + 1, amplitude_bottom - 1, threshold_colour);
    }

    // Scales.
    for (double v = l.latency_low; v <= l.latency_high + 1e-9; v += 1) {
        std::snprintf(line, sizeof line, "%4.0f", v);
        text_at(series_left - 40, latency_y(l, v) + 4, WHITE, line);
    }
    text_at(8, latency_top - 2, WHITE, "ms");
    std::snprintf(line, sizeof line, "%4.0f", l.amplitude_high);
    text_at(series_left - 40, amplitude_top + 8, WHITE, line);
    text_at(series_left - 40, amplitude_bottom, WHITE, "   0");
    text_at(8, amplitude_top - 4, WHITE, "nV V-V'");
    // The small allowance keeps a rounding error from dropping the label at the top of the axis.
    for (double v = l.level_low; v <= l.level_high + 1e-9; v += 10) {
        std::snprintf(line, sizeof line, "%.0f", v);
        text_at(series_x(l, v) - 8, amplitude_bottom + 14, WHITE, line);
    }
    std::snprintf(line, sizeof line,
                  "%s   filled: marked V   open: suggested V?   grey: norm "
                  "mean +-2 SD",
                  unit);
    text_at(8, 476, WHITE, line);
    return l;
}

void series_view(const bin_series& s, const norm_tables& norms, const series_setup& setup) {
    draw_series_view(s, norms, setup);
    event_wait();
}

int draw_stacked_view(const bin_series& s, const norm_tables& norms, const series_setup& setup) {
    const int n = s.header.size;
    const int count = static_cast<int>(s.records.size());
    screen_clear();
    // The screen is already cleared here, so a series with nothing to draw leaves it blank.
    if (count == 0 || n < 3) return 0;
    std::vector<series_point> pts(static_cast<std::size_t>(count));
    series_points(s, norms, setup, pts.data(), count);
    // Only this list of indices is sorted. The points and averages stay in file order, so one
    // index i fits pts, avg and s.records alike.
    std::vector<int> order(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        order[static_cast<std::size_t>(i)] = i;
    // Highest level first, which also decides what is left out when not every record fits.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return pts[static_cast<std::size_t>(a)].level > pts[static_cast<std::size_t>(b)].level;
    });
    std::vector<std::vector<float>> avg(static_cast<std::size_t>(count));
    std::vector<float> sub1(static_cast<std::size_t>(n)), sub2(sub1.size());
    double largest_range = 0;
    for (int i = 0; i < count; ++i) {
        std::vector<float>& a = avg[static_cast<std::size_t>(i)];
        a.resize(static_cast<std::size_t>(n));
        series_waves(s, i, a.data(), sub1.data(), sub2.data());
        largest_range = std::max(largest_range, extent_of(a.data(), n).span);
    }
    const int click = series_is_click(s);
    char title[320];
    const int top = stacked_top, bottom = stacked_bottom;
    // Strips of 8 rows at the least: a longer series shows its highest levels.
    const int shown = std::min(count, (bottom - top) / 8);
    // Whole rows only, with the remainder left empty at the bottom: 400 rows for 7 strips give 57
    // each and 1 over.
    const int strip = (bottom - top) / shown;
    // At most a quarter of the strip, so the trace keeps at least half of it: a strip of 8 rows
    // has a margin of at most 2.
    const int margin = std::min(stacked_margin, strip / 4);
    // One scale for all: the largest trace fills its strip but for a margin for the labels.
    const double nv_per_pixel = std::max(largest_range, 1e-6) / std::max(2, strip - 2 * margin);
    std::snprintf(title, sizeof title, "Series  %s  by level, %s; a strip is %.0f nV", s.name,
                  click ? "dB nHL" : "dB SPL", nv_per_pixel * strip);
    text_at(8, 17, WHITE, title);
    static const char* const marked_names[6] = {"I", "II", "III", "IV", "V", "V'"};
    static const char* const suggested_names[3] = {"I?", "III?", "V?"};
    int drawn = 0;
    for (int row = 0; row < shown; ++row) {
        const int i = order[static_cast<std::size_t>(row)];
        const screen_box box{series_left, top + row * strip, series_right, top + (row + 1) * strip,
                             WHITE,       panel_background};
        {
            const panel_scope keep;
            box_draw(box);
        }
        const std::vector<float>& a = avg[static_cast<std::size_t>(i)];
        const series_point& p = pts[static_cast<std::size_t>(i)];
        const bin_record& r = s.records[static_cast<std::size_t>(i)];
        const int colour = p.source == SERIES_SUGGESTED ? suggested_colour : WHITE;
        // The scale is shared but the middle is each trace's own, so an offset in one record does
        // not push it out of its strip.
        const wave_map map{box, n, nv_per_pixel, extent_of(a.data(), n).middle};
        map.draw(a.data(), colour);
        // Labels: the record's own marks of channel B, else the suggestion's.
        int at[6] = {0, 0, 0, 0, 0, 0};
        const char* const* names = marked_names;
        int labels = 0;
        if (p.source == SERIES_MARKED) {
            // Entries 8 to 13 are marks 1 to 6 of channel B, in the order of marked_names.
            for (int k = 0; k < 6; ++k)
                at[k] = r.marks[8 + k];
            labels = 6;
        } else if (p.source == SERIES_SUGGESTED) {
            // sub1 and sub2 are reused for every record and no longer hold this one's values, so
            // they are made again. The average is rewritten with the same values.
            series_waves(s, i, avg[static_cast<std::size_t>(i)].data(), sub1.data(), sub2.data());
            const suggest_input in{a.data(),      sub1.data(),          sub2.data(), n,
                                   s.header.rate, r.marks[bin_mark_t0], p.level,     p.frequency};
            const peak_suggestion g = suggest_peaks(in, norms);
            at[0] = g.wave_i, at[1] = g.wave_iii, at[2] = g.wave_v;
            names = suggested_names;
            labels = 3;
        }
        for (int k = 0; k < labels; ++k) {
            // 0 is a wave that was not set, and an index of n or more would read past the average.
            if (at[k] <= 0 || at[k] >= n) continue;
            const int x = map.x(at[k]);
            const int y = map.y(a[static_cast<std::size_t>(at[k])]);
            // A short stem rises from the wave to its label. It is stopped at the strip's upper
            // border, and the label just below that, so neither runs into the strip above.
            draw_line(x, std::max(box.top + 1, y - margin + 2), x, y, colour);
            flush_lines();
            const panel_scope keep(colour, panel_background, 80);
            draw_text(x - 4, std::max(box.top + font_ascent + 4, y - margin + 1), names[k]);
        }
        char level[16];
        std::snprintf(level, sizeof level, "%4.0f", p.level);
        text_at(8, (box.top + box.bottom) / 2 + 4, WHITE, level);
        ++drawn;
    }
    // The number of strips, which is less than the number of records when a long series was cut.
    return drawn;
}

void stacked_view(const bin_series& s, const norm_tables& norms, const series_setup& setup) {
    draw_stacked_view(s, norms, setup);
    event_wait();
}

double draw_overlay_view(const overlay_trace& current, const overlay_trace& second, int from,
                         int to) {
    screen_clear();
    // Checked before any sample is read: the correlation and both traces use one length and one
    // time axis, so a shorter second trace would be read past its end.
    if (!current.average || !second.average || current.size != second.size ||
        current.rate != second.rate || current.size < 2) {
        text_at(8, 17, WHITE, "The two results differ in length or rate: no overlay.");
        return 0;
    }
    const int n = current.size;
    // The window goes in as given, because wave_correlation clamps it. The text and the dashed
    // lines clamp it too, so for a window in order all three agree.
    const double r = wave_correlation(current.average, second.average, n, from, to);
    char line[320];
    std::snprintf(line, sizeof line, "Overlay  %s (white) and %s (cyan)",
                  current.label ? current.label : "", second.label ? second.label : "");
    text_at(8, 17, WHITE, line);
    // Times count from the start of the record, not from t0: samples 40 to 240 at 20000 Hz read
    // 2.00 to 12.00 ms.
    std::snprintf(line, sizeof line, "r = %.3f over %.2f to %.2f ms", r,
                  std::clamp(from, 0, n) * 1000.0 / current.rate,
                  std::clamp(to, 0, n) * 1000.0 / current.rate);
    text_at(8, 31, YELLOW, line);
    const screen_box box{series_left,      latency_top, series_right,
                         amplitude_bottom, WHITE,       panel_background};
    {
        const panel_scope keep;
        box_draw(box);
    }
    // Both traces on one scale that fits them, less a margin.
    const extent both = extent_of(current.average, n, second.average);
    const double nv_per_pixel =
        std::max(both.span, 1e-6) / std::max(2, box.bottom - box.top - 2 * stacked_margin);
    const wave_map map{box, n, nv_per_pixel, both.middle};
    map.draw(current.average, WHITE);
    map.draw(second.average, LIGHTCYAN);
    std::snprintf(line, sizeof line, "%.0f nV high", nv_per_pixel * (box.bottom - box.top));
    text_at(series_right - 112, 31, WHITE, line);
    // The window of the correlation.
    for (int at : {from, to}) {
        // The same mapping as wave_map::x, so each line falls on the column of its sample.
        // Clamping to n allows the end of the record itself.
        const int x =
            box.left + 1 + static_cast<int>(std::clamp(at, 0, n) * (box.right - box.left - 2) / n);
        dashed_vertical(x, box.top + 1, box.bottom - 1, YELLOW);
    }
    return r;
}

void overlay_view(const overlay_trace& current, const overlay_trace& second, int from, int to) {
    draw_overlay_view(current, second, from, to);
    event_wait();
}

int show_bin_series(const char* name, int which) {
    static bin_series s;  // a whole series can be large: kept off the stack, read anew each time
    char message[320];
    const int r = bin_series_read(name, s, message, sizeof message);
    // A failed read shows its message and returns the reader's code; nothing of s is drawn.
    if (r != BIN_OK) {
        press_any_key({message});
        return r;
    }
    // The nHL reference is taken from the settings, while the settings' VR2 is used only when the
    // file has no usable threshold of its own.
    const series_setup setup = series_setup_for(s, settings.NHL_level, settings.VR2);
    // Any value of which other than SERIES_STACKED opens the latency-intensity view.
    if (which == SERIES_STACKED)
        stacked_view(s, review_norms_in_force(), setup);
    else
        series_view(s, review_norms_in_force(), setup);
    return 0;
}

int show_overlay_of(const char* second, int channel) {
    result_trace current{}, other{};
    char message[320];
    const int r =
        read_result_trace(second, channel, settings.AD_sensitivity, other, message, sizeof message);
    // Leaves before any drawing, so the message is all that appears.
    if (r != 0) {
        press_any_key({message});
        return r;
    }
    // Both traces are made for the same channel and with the settings' sensitivity; the stored
    // gain is the current result's own.
    result_trace_of(abr, channel, settings.AD_sensitivity, abr_stored_gain(abr.header), current);
    char first_label[64], second_label[64];
    // A zero ear printed with %c would end the string there and hide the level, so a question mark
    // takes its place.
    std::snprintf(first_label, sizeof first_label, "%s %c %d dB", current.id,
                  current.ear ? current.ear : '?', current.level);
    std::snprintf(second_label, sizeof second_label, "%s %c %d dB", other.id,
                  other.ear ? other.ear : '?', other.level);
    // These hold pointers into the local results and labels, so they are good only until this
    // function returns.
    const overlay_trace a{current.average.data(), current.size, current.rate, first_label};
    const overlay_trace b{other.average.data(), other.size, other.rate, second_label};
    // The window is the current result's and is applied to both traces.
    draw_overlay_view(a, b, current.window_start, current.window_end);
    // A mismatch only warns and does not stop the overlay. The note is written after the drawing,
    // which would otherwise clear it.
    if (std::string_view(current.id) != other.id || current.ear != other.ear ||
        current.level != other.level)
        text_at(8, 476, LIGHTRED, "Not the same patient, ear and level.");
    event_wait();
    return 0;
}
