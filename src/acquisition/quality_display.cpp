// The quality lines, the history plot and its replay from a loaded result.
#include "acquisition/quality_display.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "acquisition/quality.h"
#include "base/rounding.h"
#include "base/settings.h"
#include "datafiles/abr_file.h"
#include "datafiles/result_math.h"
#include "numeric/sequential_test.h"
#include "ui/display_layout.h"
#include "ui/screen.h"
#include "ui/view.h"

namespace {

// Values of settings.First_Track. The first two plot a clipped measure, the last two a noise
// level; TRACK_NSP also makes the noise line show Nsp.
enum track_choice { TRACK_PQM = 0, TRACK_AQM = 1, TRACK_NSP = 2, TRACK_NAV = 3 };

// Screen position where each channel's trace ended. plot_history draws from here to the new pair,
// so pairs have to be plotted in rising order, beginning with pair 1, which sets both points.
struct trace_points {
    int x[2], y[2];  // the last point of A and of B
};
trace_points traces;

// An index outside the measure table, from the settings or a loaded header, falls back to QM_FSP,
// so quality_names can be indexed without a further check.
int measure_of(int m) {
    return m >= 0 && m < quality_measure_count ? m : QM_FSP;
}

// Clips, event codes and thresholds of the PQM and AQM lines.
struct measure_line {
    int measure;
    int clip_a, clip_b;
    int first_a, second_a, first_b, second_b;  // event codes
    int threshold_first, threshold_second;
};
// Any line other than QL_PQM gives the AQM set.
measure_line line_of(int line) {
    if (line == QL_PQM)
        return {measure_of(settings.work.PQM),
                CLIP_PQM_A,
                CLIP_PQM_B,
                QE_PQM_A_FIRST,
                QE_PQM_A_SECOND,
                QE_PQM_B_FIRST,
                QE_PQM_B_SECOND,
                TH_PQM_FIRST,
                TH_PQM_SECOND};
    return {measure_of(settings.work.AQM),
            CLIP_AQM_A,
            CLIP_AQM_B,
            QE_AQM_A_FIRST,
            QE_AQM_A_SECOND,
            QE_AQM_B_FIRST,
            QE_AQM_B_SECOND,
            TH_AQM_FIRST,
            TH_AQM_SECOND};
}

char mark(int code) {
    return event_occurred(code) ? '*' : ' ';
}

// NaN is tested first because std::clamp would pass it through. The limit keeps the text within
// the five-character columns of the noise line.
double limited_level(double level) {
    return std::isnan(level) ? 0 : std::clamp(level, -320.0, 320.0);
}

const char* nav_name() {
    return quality.noise_label == noise_label_multi_point ? "Nbb" : "Nav";
}

// One track of the history plot: its name, the two values, the scale and the three lines.
struct track {
    const char* name;
    double value[2];
    double top;       // value at the top of the plot
    double lines[3];  // lines[0] in colour 15, the others in 14
    double label;
};
// Gathers what the plot needs from the current quality state, with values and lines on a scale
// from 0 at the bottom to top. An out-of-range First_Track is limited to the nearest choice.
track track_now() {
    const int choice = std::clamp(settings.First_Track, 0, 3);
    if (choice == TRACK_PQM || choice == TRACK_AQM) {
        const measure_line m = line_of(choice == TRACK_PQM ? QL_PQM : QL_AQM);
        const int repr = m.measure == QM_REPR;
        // Repr is a percentage, so its plot runs to 100 with a fixed line at 50; the other
        // measures run to 10 with the line at 1.
        const double e = repr ? 100 : 10;
        return {quality_names[m.measure],
                {quality.clipped[m.clip_a], quality.clipped[m.clip_b]},
                e,
                {repr ? 50.0 : 1.0, quality.thresholds[m.threshold_first],
                 quality.thresholds[m.threshold_second]},
                e};
    }
    const int nsp = choice == TRACK_NSP;
    const int volts = quality.noise_label == noise_label_db_volt;
    // f is the level at the top of the plot, 40 dB above the bottom. In dB re 1 uV it is 0, so an
    // Nsp of -15 becomes 25 of 40 and the lines lie at -20, -30 and -10 dB. In dBV, Nav has f =
    // -20, and a level of -50 becomes 10.
    const double f = volts ? (nsp ? 20 : -20) : 0;
    const double a = nsp ? quality.ch[0].Nsp : quality.ch[0].Nav;
    const double b = nsp ? quality.ch[1].Nsp : quality.ch[1].Nav;
    return {nsp ? "Nsp" : nav_name(), {a + 40 - f, b + 40 - f}, 40, {20, 10, 30}, f};
}

struct plot_area {
    int left, top, right, bottom;
};
plot_area area_now() {
    return {parameter_panel.left, row_height + 1, stimulus_panel.right, stimulus_panel.bottom};
}

// Screen y grows downward, so 0 maps to the bottom and top_value to the top. With top 100, bottom
// 300 and top_value 10, a value of 2.5 gives 300 - 50 = 250. Values off the scale stay on the
// nearer edge.
int y_of(const plot_area& a, double v, double top_value) {
    const double y = a.bottom + v * (a.top - a.bottom) / top_value;
    if (!(y >= a.top)) return a.top;  // also NaN
    return std::min(a.bottom, static_cast<int>(round_half_away(y)));
}
// The full width stands for the maximum of set pairs, held to at least 1 to avoid dividing by
// zero. From 100 to 500 with a maximum of 40, pair 10 falls at 200; later pairs than the maximum
// stay at the right edge.
int x_of(const plot_area& a, int pairs) {
    const int most = std::max(1, settings.work.sets);
    const double x = a.left + static_cast<double>(pairs) * (a.right - a.left) / most;
    return std::clamp(static_cast<int>(round_half_away(x)), a.left, a.right);
}

// Draws the empty plot for the first pair and starts both traces at the left edge at that pair's
// height, so the first segment is horizontal.
void start_plot(const plot_area& a, const track& t) {
    fill_rect(a.left, a.top, a.right, a.bottom, parameter_panel.background);
    {
        const panel_scope scope(parameter_panel.foreground, parameter_panel.background);
        draw_text(a.left + 4, a.top + line_height, t.name);
        char label[32];
        std::snprintf(label, sizeof label, "%.0f", t.label);
        draw_text(a.right - 24, a.top + line_height, label);
    }
    for (int k = 0; k < 3; ++k) {
        const int y = y_of(a, t.lines[k], t.top);
        draw_line(a.left, y, a.right, y, k == 0 ? WHITE : YELLOW);
        flush_lines();
    }
    // Upright line at the minimum of set pairs; a minimum above the maximum puts it on the right
    // edge.
    const int x = x_of(a, settings.Min_Sets);
    draw_line(x, a.top, x, a.bottom, YELLOW);
    flush_lines();
    for (int k = 0; k < 2; ++k) {
        traces.x[k] = a.left;
        traces.y[k] = y_of(a, t.value[k], t.top);
    }
}

}  // namespace

// Text that doesn't fit is cut, and an unknown line gives an empty string.
void quality_line_text(int line, char* out, std::size_t out_size) {
    if (out_size == 0) return;
    out[0] = '\0';
    if (line == QL_PQM || line == QL_AQM) {
        const measure_line m = line_of(line);
        const char* name = quality_names[m.measure];
        char head[8];
        // Three-letter names get a space after the colon and longer ones none, so "Fsp: " and
        // "Scor:" both take five characters and the columns stay aligned.
        std::snprintf(head, sizeof head, "%s%s", name, std::strlen(name) > 3 ? ":" : ": ");
        const double a = quality.clipped[m.clip_a], b = quality.clipped[m.clip_b];
        const double t1 = quality.thresholds[m.threshold_first];
        const double t2 = quality.thresholds[m.threshold_second];
        // Both formats take the same arguments in the same order, so a change to one has to be
        // made in the other and in the call below.
        const char* format = m.measure == QM_REPR
                                 ? "%s  A=%3.0f%%%c%c  B=%3.0f%%%c%c  C=%3.0f%%,%3.0f%%  "
                                 : "%s  A=%4.1f%c%c  B=%4.1f%c%c  C=%4.1f,%4.1f  ";
        std::snprintf(out, out_size, format, head, a, mark(m.first_a), mark(m.second_a), b,
                      mark(m.first_b), mark(m.second_b), t1, t2);
    } else if (line == QL_NOISE) {
        const int nsp = settings.First_Track == TRACK_NSP;
        const double a = nsp ? quality.ch[0].Nsp : quality.ch[0].Nav;
        const double b = nsp ? quality.ch[1].Nsp : quality.ch[1].Nav;
        std::snprintf(out, out_size, "%s:%5.0f%5.0f %s", nsp ? "Nsp" : nav_name(), limited_level(a),
                      limited_level(b),
                      quality.noise_label != noise_label_db_volt ? "dBuV" : "dBV ");
    } else if (line == QL_RESIDUAL) {
        const int n = std::snprintf(out, out_size, "RN  A=%5.0f nV  B=%5.0f nV",
                                    quality.ch[0].rn_nv, quality.ch[1].rn_nv);
        // The sequential test in force: its channel's latest Hotelling T^2 p-value, the sum of
        // -2 ln p and the stages done.
        const int stop = settings.PQM_Stop;
        // snprintf returns the length the whole text would need. Appending only when that is below
        // out_size keeps out + n inside the buffer and the remaining size from wrapping round.
        if ((stop == 5 || stop == 6) && n > 0 && static_cast<std::size_t>(n) < out_size) {
            // PQM_Stop 5 selects channel A and 6 channel B, in the index and in the letter alike.
            const sequential_channel& q = quality.seq[stop - 5];
            std::snprintf(out + n, out_size - size_t(n), "  T2 %c p=%5.3f S=%5.1f %d/%d",
                          "AB"[stop - 5], q.p, q.sum, q.stage, quality.design.stages);
        }
    }
}

void quality_lines() {
    const panel_scope scope(info_panel.foreground, info_panel.background);
    char text[128];
    for (int line = 0; line < quality_line_count; ++line) {
        quality_line_text(line, text, sizeof text);
        draw_text(info_panel.left + 4, info_panel.top + (5 + line) * line_height, text);
    }
}

// Plots the values now in quality as pair c, so the state must already hold that pair's results.
void plot_history(int c) {
    if (settings.Show_QM != 1 || c < 1) return;
    const plot_area a = area_now();
    if (a.right <= a.left || a.bottom <= a.top) return;
    const track t = track_now();
    if (c == 1) start_plot(a, t);
    const int x = x_of(a, c);
    const int shown[2] = {view.show_a, view.show_b};
    const int colours[2] = {LIGHTRED, LIGHTBLUE};
    for (int k = 0; k < 2; ++k) {
        const int y = y_of(a, t.value[k], t.top);
        if (shown[k]) draw_line(traces.x[k], traces.y[k], x, y, colours[k]);
        flush_lines();
        // The end point moves on even for a hidden channel, so a trace shown later continues from
        // the latest pair instead of from an old one.
        traces.x[k] = x;
        traces.y[k] = y;
    }
}

double plus_minus_rms(const float* s1, const float* s2, double w, int from, int to) {
    if (!s1 || !s2) return 0;
    const double var = plus_minus_variance(pair_moments_of(s1, s2, from, to), w);
    // A variance that is zero, negative or NaN fails the comparison and gives 0, which keeps the
    // square root defined.
    return var > 0 ? std::sqrt(var) : 0;
}

double result_residual_noise(int channel) {
    const float* s1 = channel == 0 ? abr.A1 : abr.B1;
    const float* s2 = channel == 0 ? abr.A2 : abr.B2;
    const double w = channel == 0 ? abr.params.W_A : abr.params.W_B;
    // The stored window is fitted to the sweep, start first, and the end is then held at or after
    // it. With 512 points, a window of 600 to 700 becomes the empty range 512 to 512.
    const int from = std::clamp<int>(abr.params.window_start, 0, std::max(0, abr.size));
    const int to = std::clamp<int>(abr.params.window_end, from, std::max(0, abr.size));
    return plus_minus_rms(s1, s2, w, from, to) *
           nanovolts_per_count(settings.AD_sensitivity, amp_gain_number());
}

// Feeds the stored history through the live state and plot, overwriting the working AQM and PQM
// and, with take_maximum, the maximum of sets, so that the plot's width matches the result's
// pairs.
void replay_history(int take_maximum) {
    const int n = abr.header.pairs;
    if (take_maximum) settings.work.sets = n;
    settings.work.AQM = measure_of(abr.header.AQM);
    settings.work.PQM = measure_of(abr.header.PQM);
    quality.noise_label = abr.header.noise_label;
    // Comes after AQM and PQM are set, because the thresholds depend on which measures are in use.
    quality_set_thresholds();
    for (int k = 0; k < 2; ++k)
        quality.ch[k].rn_nv = static_cast<float>(result_residual_noise(k));

    const int records = std::clamp<int>(abr.header.history_records, 1, 3);
    // The block holds eight arrays one after another, and capacity is both the length of each and
    // the step between them. It has to agree with the layout used when the history was stored: 512
    // points and 3 records give 192 entries per array.
    const int capacity = records * std::clamp(abr.size, 0, token_max_words) / 8;
    // Pairs beyond the capacity have no history and aren't replayed.
    const int stored = std::min(n, capacity);
    const int label = quality.noise_label;
    // Turns a stored word into a level: hundredths of a dB under label 0, tenths otherwise. Label
    // 1 also adds about 33.98 dB, so a word of -150 gives -15 + 33.98 = 18.98.
    auto level = [label](int16_t word) {
        if (label == noise_label_db_volt) return word / 100.0;
        double v = word / 10.0;
        if (label == 1) v += 20 * std::log10(50.0);
        return v;
    };
    const int16_t* h = abr.history;
    // Measures are stored as hundredths, so 250 reads back as 2.5. After the loop the state holds
    // the last stored pair, which the quality lines then show; with no pairs, the former values
    // stay.
    for (int i = 0; i < stored; ++i) {
        quality.clipped[CLIP_AQM_A] = static_cast<float>(h[0 * capacity + i] / 100.0);
        quality.ch[0].Nsp = static_cast<float>(level(h[1 * capacity + i]));
        quality.clipped[CLIP_AQM_B] = static_cast<float>(h[2 * capacity + i] / 100.0);
        quality.ch[1].Nsp = static_cast<float>(level(h[3 * capacity + i]));
        quality.clipped[CLIP_PQM_A] = static_cast<float>(h[4 * capacity + i] / 100.0);
        quality.ch[0].Nav = static_cast<float>(level(h[5 * capacity + i]));
        quality.clipped[CLIP_PQM_B] = static_cast<float>(h[6 * capacity + i] / 100.0);
        quality.ch[1].Nav = static_cast<float>(level(h[7 * capacity + i]));
        plot_history(i + 1);
    }
}

void quality_display_reset() {
    traces = trace_points{};
}
