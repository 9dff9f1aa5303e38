// The PDF report: the patient and test blocks, the quality at the stop, the sub-averages and the
// average with their peak marks and the latency table of a result; the stacked averages and the
// latency-intensity plot of a BIN series.
#include "review/pdf_report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "acquisition/quality.h"
#include "acquisition/quality_display.h"
#include "base/settings.h"
#include "base/version.h"
#include "datafiles/abr_file.h"
#include "datafiles/bin_file.h"
#include "datafiles/le.h"
#include "datafiles/result_math.h"
#include "platform/clock.h"
#include "platform/file_io.h"
#include "platform/path.h"
#include "platform/pdf_page.h"
#include "platform/process.h"
#include "review/latency_norms.h"
#include "review/series.h"

namespace {

// [SECTION] Page and text

constexpr double margin = 42;
constexpr double body_size = 9;
constexpr double line_step = 12.5;
constexpr const char* wave_names[5] = {"I", "II", "III", "IV", "V"};

struct page_frame {
    pdf_page* pdf;
    double width, height;
    double y;  // the next baseline
};

// Text past 511 characters is cut by snprintf. The values go through C varargs, so they must match
// the format, and a std::string has to be passed as its c_str().
std::string format(const char* f, auto... values) {
    char text[512];
    std::snprintf(text, sizeof text, f, values...);
    return text;
}

// A fixed-size text field up to its first zero byte.
template <std::size_t N>
std::string field(const char (&text)[N]) {
    // A field that fills its whole array has no zero byte; the bound N ends the read there.
    return std::string(text, strnlen(text, N));
}

void grey(pdf_page* pdf, double level) {
    pdf_colour(pdf, level, level, level);
}

// "Label: value" pairs along one line, each starting at its column.
void fields_line(page_frame& p, std::initializer_list<std::pair<const char*, std::string>> items,
                 std::initializer_list<double> columns) {
    auto column = columns.begin();
    for (const auto& [label, value] : items) {
        // An item without a column of its own starts at the margin, so a call needs at least as
        // many columns as items to keep the pairs from overprinting each other.
        const double x = margin + (column != columns.end() ? *column++ : 0);
        pdf_text(p.pdf, x, p.y, body_size, true, false, label);
        const double w = pdf_text_width(p.pdf, body_size, true, false, label);
        pdf_text(p.pdf, x + w + 4, p.y, body_size, false, false, value.c_str());
    }
    p.y += line_step;
}

void heading(page_frame& p, const char* title, const char* file_name) {
    // Sets the baseline outright, where the other blocks move it on from its last value, so the
    // heading has to be drawn before them.
    p.y = margin + 14;
    pdf_text(p.pdf, margin, p.y, 15, true, false, title);
    const char* base = std::strrchr(file_name, '/');
    base = base ? base + 1 : file_name;
    const double w = pdf_text_width(p.pdf, body_size, false, true, base);
    pdf_text(p.pdf, p.width - margin - w, p.y, body_size, false, true, base);
    p.y += 7;
    pdf_line_width(p.pdf, 0.8);
    pdf_line(p.pdf, margin, p.y, p.width - margin, p.y);
    p.y += line_step + 3;
}

void section(page_frame& p, const char* title) {
    p.y += 4;
    pdf_text(p.pdf, margin, p.y, 10.5, true, false, title);
    p.y += line_step;
}

void patient_block(page_frame& p, const patient_info& patient) {
    section(p, "Patient");
    std::string name = field(patient.last_name);
    // Gives "Last, First", or the last name alone without a comma when no first name is stored.
    if (patient.first_name[0]) name += ", " + field(patient.first_name);
    const char* ear = patient.ear == 'L' ? "Left" : patient.ear == 'R' ? "Right" : "-";
    fields_line(p,
                {{"Name:", name},
                 {"ID:", field(patient.id)},
                 {"Born:", field(patient.birth_date)},
                 {"Ear:", ear}},
                {0, 190, 300, 410});
    if (patient.comment[0]) fields_line(p, {{"Comment:", field(patient.comment)}}, {0});
}

void footer(page_frame& p) {
    char stamp[25];
    clock_local_stamp(stamp);
    grey(p.pdf, 0.35);
    const std::string text = format("%s  -  report written %s", version_banner, stamp);
    // Placed from the bottom edge and not from p.y, so it lands at the same height however much
    // the report drew: on A4, 841.89 - 42 + 12 = 811.89.
    pdf_text(p.pdf, margin, p.height - margin + 12, 7.5, false, false, text.c_str());
    grey(p.pdf, 0);
}

// [SECTION] Plots

struct plot_box {
    double left, top, width, height;
    double x_max;   // ms at the right edge (0 at the left)
    double y_span;  // value at the top edge (its negative at the bottom); 0: nothing to scale
};

double plot_x(const plot_box& b, double ms) {
    // Times outside the axis are held at the left or right edge. x_max divides here, so it must be
    // above zero.
    return b.left + b.width * std::clamp(ms / b.x_max, 0.0, 1.0);
}
// Values that are not finite (a damaged file) sit on the middle line.
double plot_y(const plot_box& b, double value) {
    if (b.y_span <= 0 || !std::isfinite(value)) return b.top + b.height / 2;
    // Page y grows downwards, so larger values are subtracted from the middle. With top 100,
    // height 120 and y_span 550, a value of 275 lands at 160 - 0.5 * 60 = 130. Values beyond the
    // span flatten against the frame.
    return b.top + b.height / 2 - std::clamp(value / b.y_span, -1.0, 1.0) * b.height / 2;
}

// A round step near a fifth of the span.
double axis_step(double span) {
    const double raw = span / 5;
    // A zero or negative span gives a step of 1, because the tick loops add the step until they
    // pass the end and would never finish with a step of 0.
    if (raw <= 0 || !std::isfinite(raw)) return 1;
    // The power of ten at or below raw, which is then multiplied by 1, 2, 5 or 10. A span of 100
    // gives raw 20, decade 10 and step 20; a span of 12.8 gives raw 2.56, decade 1 and step 5.
    const double decade = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (raw <= m * decade) return m * decade;
    // Reached only when rounding in log10 and pow leaves raw just above ten times the decade.
    return 10 * decade;
}

// The frame, the time axis with its ticks in ms and the zero line.
void time_axes(pdf_page* pdf, const plot_box& b, bool zero_line) {
    pdf_line_width(pdf, 0.6);
    grey(pdf, 0);
    pdf_rectangle(pdf, b.left, b.top, b.width, b.height);
    const double step = axis_step(b.x_max);
    // The small allowance keeps the tick at the right edge when repeated addition of the step ends
    // a hair above x_max.
    for (double t = 0; t <= b.x_max + 1e-9; t += step) {
        const double x = plot_x(b, t);
        pdf_line(pdf, x, b.top + b.height, x, b.top + b.height + 3);
        const std::string label = format("%g", t);
        const double w = pdf_text_width(pdf, 7, false, false, label.c_str());
        pdf_text(pdf, x - w / 2, b.top + b.height + 11, 7, false, false, label.c_str());
    }
    pdf_text(pdf, b.left + b.width - 14, b.top + b.height + 20, 7, false, false, "ms");
    if (zero_line) {
        grey(pdf, 0.75);
        pdf_line_width(pdf, 0.4);
        pdf_line(pdf, b.left, plot_y(b, 0), b.left + b.width, plot_y(b, 0));
        grey(pdf, 0);
    }
}

void trace(pdf_page* pdf, const plot_box& b, const std::vector<double>& values, double ms_per_point,
           double offset) {
    const int n = static_cast<int>(values.size());
    std::vector<double> x(n), y(n);
    for (int i = 0; i < n; ++i) {
        x[i] = plot_x(b, i * ms_per_point);
        // The offset is added before scaling, so it is in the unit of the values and not in page
        // units. The stacked plot uses it to give several traces their own baselines within one
        // box.
        y[i] = plot_y(b, values[i] + offset);
    }
    pdf_polyline(pdf, x.data(), y.data(), n);
}

double largest(const std::vector<double>& v) {
    // Values that are not finite are passed over, so one damaged sample cannot spoil the scale for
    // the rest. An empty or all-zero trace gives 0, which plot_y takes as nothing to scale.
    double m = 0;
    for (double x : v)
        if (std::isfinite(x)) m = std::max(m, std::fabs(x));
    return m;
}

// [SECTION] ABR result

struct channel_waves {
    // When false, the vectors stay empty and the residual 0; callers test this before they plot or
    // print the channel.
    bool recorded;
    std::vector<double> first, second, average;  // sub-averages and average, in `unit`
    double residual;                             // residual noise, same unit
};

channel_waves channel_of(const float* s1, const float* s2, double weight, double unit,
                         bool recorded, int size, int from, int to) {
    channel_waves c{recorded, {}, {}, {}, 0};
    if (!recorded) return c;
    // s1 and s2 are stored sums, not averages. One scale, made from the weight and the unit, is
    // applied to both and handed to averaged_value, so the three traces share one vertical axis.
    const double scale = sum_scale(weight, unit);
    for (int i = 0; i < size; ++i) {
        c.first.push_back(s1[i] * scale);
        c.second.push_back(s2[i] * scale);
        c.average.push_back(averaged_value(s1[i], s2[i], scale));
    }
    // Computed from the unscaled sums over the analysis window from..to only, then brought to the
    // unit of the traces by the one multiplication.
    c.residual = plus_minus_rms(s1, s2, weight, from, to) * unit;
    return c;
}

const char* measure_name(int m) {
    // The number comes from the result's header; one outside the name table is shown as QM_FSP, so
    // the table is not read past its ends.
    return quality_names[m >= 0 && m < quality_measure_count ? m : QM_FSP];
}

void waves_plot(page_frame& p, const channel_waves& c, const char* name, const int16_t* marks,
                int t0, double ms_per_point, const char* unit, double height) {
    // The 30 on the left holds the channel name and scale labels. The span is the largest absolute
    // value of all three traces plus a tenth: a peak of 500 gives 550, so the curve stays clear of
    // the frame and the sub-averages can be compared with the average by eye.
    const plot_box b{margin + 30,
                     p.y,
                     p.width - 2 * margin - 30,
                     height,
                     ms_per_point * static_cast<double>(c.average.size()),
                     1.1 * std::max({largest(c.first), largest(c.second), largest(c.average)})};
    time_axes(p.pdf, b, true);
    pdf_text(p.pdf, margin, b.top + 10, 10, true, false, name);
    const std::string span = format("%.0f", b.y_span);
    pdf_text(p.pdf, margin, b.top + 22, 6.5, false, false, ("+" + span).c_str());
    pdf_text(p.pdf, margin, b.top + b.height, 6.5, false, false, ("-" + span).c_str());
    pdf_text(p.pdf, margin, b.top + b.height / 2 + 3, 6.5, false, false, unit);
    pdf_line_width(p.pdf, 0.5);
    // The sub-averages go down first so that the thicker black average lies on top of them.
    // legend() repeats these colours and widths by hand; change both together.
    pdf_colour(p.pdf, 0.2, 0.45, 0.85);
    trace(p.pdf, b, c.first, ms_per_point, 0);
    pdf_colour(p.pdf, 0.85, 0.45, 0.2);
    trace(p.pdf, b, c.second, ms_per_point, 0);
    grey(p.pdf, 0);
    pdf_line_width(p.pdf, 1.1);
    trace(p.pdf, b, c.average, ms_per_point, 0);
    // The peak marks on the average.
    pdf_line_width(p.pdf, 0.6);
    for (int k = 0; k < 5; ++k) {
        const int m = marks[k];
        // Zero means not marked. The upper bound is needed because the mark indexes the average
        // below, and a stored mark may lie past the end of the trace.
        if (m <= 0 || m >= static_cast<int>(c.average.size())) continue;
        const double x = plot_x(b, m * ms_per_point), y = plot_y(b, c.average[m]);
        // The tick runs from 3 to 10 above the curve, with its label above that, so the peak
        // itself stays visible.
        pdf_line(p.pdf, x, y - 3, x, y - 10);
        const double w = pdf_text_width(p.pdf, 7, true, false, wave_names[k]);
        pdf_text(p.pdf, x - w / 2, y - 12, 7, true, false, wave_names[k]);
    }
    if (t0 > 0) {
        pdf_dash(p.pdf, 2);
        grey(p.pdf, 0.5);
        const double x = plot_x(b, t0 * ms_per_point);
        pdf_line(p.pdf, x, b.top, x, b.top + b.height);
        // The dash and the grey are put back here, as later drawing on the page takes the pen as
        // it finds it.
        pdf_dash(p.pdf, 0);
        grey(p.pdf, 0);
    }
    // Leaves room under the box for the tick labels at 11 and the "ms" at 20.
    p.y += height + 26;
}

void legend(page_frame& p) {
    const double x = margin + 30;
    struct entry {
        double r, g, b, width;
        const char* text;
    };
    const entry entries[] = {{0.2, 0.45, 0.85, 0.5, "first sub-average"},
                             {0.85, 0.45, 0.2, 0.5, "second sub-average"},
                             {0, 0, 0, 1.1, "average"}};
    double at = x;
    for (const entry& e : entries) {
        pdf_colour(p.pdf, e.r, e.g, e.b);
        pdf_line_width(p.pdf, e.width);
        pdf_line(p.pdf, at, p.y - 3, at + 16, p.y - 3);
        grey(p.pdf, 0);
        pdf_text(p.pdf, at + 20, p.y, 7.5, false, false, e.text);
        // Moves past the 20 taken by the sample line and its gap, the text itself and 10 of space
        // before the next entry.
        at += 30 + pdf_text_width(p.pdf, 7.5, false, false, e.text);
    }
    p.y += line_step;
}

// The latencies of waves I to V and the interpeak intervals of one channel's five marks.
void latency_row(page_frame& p, const char* name, const int16_t* marks, int t0, double ms,
                 const double* columns) {
    double lat[5];
    for (int k = 0; k < 5; ++k)
        lat[k] = mark_latency(marks[k], t0, ms);
    pdf_text(p.pdf, margin + columns[0], p.y, body_size, true, false, name);
    auto cell = [&](int column, double v) {
        // A negative value stands for "no latency" and prints as a dash, so a real 0.00 can still
        // be told apart.
        const std::string text = v < 0 ? "-" : format("%.2f", v);
        pdf_text(p.pdf, margin + columns[column], p.y, body_size, false, true, text.c_str());
    };
    for (int k = 0; k < 5; ++k)
        cell(1 + k, lat[k]);
    const int pairs[3][2] = {{0, 2}, {2, 4}, {0, 4}};
    for (int i = 0; i < 3; ++i) {
        const double a = lat[pairs[i][0]], b = lat[pairs[i][1]];
        // An interval needs both of its marks. One that comes out below zero, with the later wave
        // marked before the earlier, is also shown as a dash.
        cell(6 + i, a < 0 || b < 0 ? -1 : b - a);
    }
    p.y += line_step;
}

void latency_table(page_frame& p, const abr_params& params, double ms, bool a, bool b) {
    section(p, "Latencies (ms after time zero)");
    // Offsets from the margin shared by the headings and latency_row: entry 0 is the channel name,
    // 1 to 5 the waves, 6 to 8 the intervals. A new column has to be added in all three places.
    static const double columns[] = {0, 60, 110, 160, 210, 260, 330, 390, 450};
    const char* heads[] = {"", "I", "II", "III", "IV", "V", "I-III", "III-V", "I-V"};
    for (int i = 1; i < 9; ++i)
        pdf_text(p.pdf, margin + columns[i], p.y, body_size, true, false, heads[i]);
    p.y += line_step;
    const int t0 = params.peak_marks[0];
    if (a) latency_row(p, "A", params.peak_marks + 1, t0, ms, columns);
    if (b) latency_row(p, "B", params.peak_marks + 7, t0, ms, columns);
    // With no time-zero mark the line shows 0.00 ms, which matches mark_latency: a t0 of 0 makes
    // it count from the start of the trace.
    fields_line(p, {{"Time zero:", format("%.2f ms", t0 > 0 ? t0 * ms : 0.0)}}, {0});
}

int abr_report(page_frame& p, const char* data_file, char* why, std::size_t why_size) {
    token_file* f = open_abr(data_file, 0);
    if (!f) {
        std::snprintf(why, why_size, "not an ABR result or BIN file");
        return 1;
    }
    // The loaded values are read from the global abr from here on, so the report works on that
    // shared record and not on a copy of its own.
    const int failed = load_abr(*f);
    char stimulus[tr_name_bytes + 1] = "";
    double sensitivity = 0;
    // The stimulus name and sensitivity are taken from the header of record 2, which has to be
    // read while the file is still open. The name buffer has one byte more than is copied, so it
    // always ends in zero.
    if (!failed && abr.records >= 2) {
        tread_rechdr(2, *f);
        std::memcpy(stimulus, f->rechdr + ar_stimulus, tr_name_bytes);
        sensitivity = std::fabs(le_get_f32(f->rechdr + ar_input_sensitivity));
    }
    // Closed before the result is judged, so the refusal below and the normal path both leave no
    // open file.
    tclose(f);
    if (failed || abr.records < 5) {
        std::snprintf(why, why_size, "the result holds no averages this program can read");
        return 1;
    }
    const abr_header& h = abr.header;
    const abr_params& w = abr.params;
    // Milliseconds per sample: at 20000 Hz it is 0.05. Marks and window limits are sample indexes
    // and become times by this factor.
    const double ms = 1000.0 / h.rate;
    const double nv = nanovolts_per_count(sensitivity, abr_stored_gain(h));
    // Without a usable calibration the factor is 1 and the traces are labelled as counts, so the
    // report still shows their shape.
    const double unit = nv > 0 ? nv : 1;
    const char* unit_name = nv > 0 ? "nV" : "counts";
    // Both limits are held within the trace, and the end is never before the start. With 256
    // samples, a start of 300 and an end of 200 both become 256, an empty window.
    const int from = std::clamp<int>(w.window_start, 0, abr.size);
    const int to = std::clamp<int>(w.window_end, from, abr.size);
    // Bit 1 of h.channels says that channel A was recorded and bit 2 that B was.
    const channel_waves a =
        channel_of(abr.A1, abr.A2, w.W_A, unit, h.channels & 1, abr.size, from, to);
    const channel_waves b =
        channel_of(abr.B1, abr.B2, w.W_B, unit, h.channels & 2, abr.size, from, to);

    heading(p, "ABR result", data_file);
    patient_block(p, abr.patient);

    section(p, "Test");
    fields_line(p, {{"Date:", field(abr.test_date)}, {"Run time:", format("%d s", abr.run_time)}},
                {0, 190});
    fields_line(p,
                {{"Stimulus:", stimulus[0] ? std::string(stimulus) : std::string("-")},
                 {"Level:", format("%d dB", w.level)},
                 {"Sampling rate:", format("%d Hz", h.rate)}},
                {0, 190, 300});
    int accepted = 0, collected = 0;
    std::string sets = field(abr.acceptance);
    // Text such as "1900/2000" becomes "1900 accepted of 2000 (95%), 100 rejected"; text of any
    // other form is printed as it stands. The test on collected avoids a division by zero.
    if (std::sscanf(abr.acceptance, "%d/%d", &accepted, &collected) == 2)
        sets = format("%d accepted of %d (%.0f%%), %d rejected", accepted, collected,
                      collected > 0 ? 100.0 * accepted / collected : 0.0, collected - accepted);
    fields_line(p, {{"Sets:", sets}, {"Sweeps:", field(abr.sweeps_text)}}, {0, 300});
    fields_line(p,
                {{"Weighting:", weighting_name(h.Wt_Av)},
                 {"Filters:", "not kept in the result; traces unfiltered"}},
                {0, 190});
    const double window_ms[2] = {from * ms, to * ms};
    fields_line(p,
                {{"Analysis window:", format("%.1f to %.1f ms", window_ms[0], window_ms[1])},
                 {"Single point:", format("%.1f ms", w.single_point * ms)}},
                {0, 190});

    section(p, "Stop");
    const int code = end_code();
    char reason[96];
    termination_text(code, reason, sizeof reason);
    std::string rn;
    if (a.recorded) rn += format("A %.0f %s  ", a.residual, unit_name);
    if (b.recorded) rn += format("B %.0f %s", b.residual, unit_name);
    fields_line(p, {{"Reason:", reason}, {"Residual noise:", rn}}, {0, 300});
    const int event = end_code_event(code);
    // The event number indexes w.events, so a code without an event in that array leaves out the
    // whole line.
    if (event >= 0 && event < abr_event_slots) {
        const abr_event& e = w.events[event];
        fields_line(p,
                    {{"At the stop:", format("%.1f s, %d of %d sets", e.time_ms / 1000.0,
                                             e.accepted_sets, e.sets_collected)},
                     {"PQM", format("%s  A=%.1f  B=%.1f", measure_name(h.PQM), e.PQM_A, e.PQM_B)},
                     {"AQM", format("%s  A=%.1f  B=%.1f", measure_name(h.AQM), e.AQM_A, e.AQM_B)}},
                    {0, 190, 330});
    }
    const char* level_unit = h.noise_label != noise_label_db_volt ? "dBuV" : "dBV";
    fields_line(p,
                {{"Noise Nsp:", format("A %.1f  B %.1f %s", w.Nsp_A, w.Nsp_B, level_unit)},
                 {"Nav:", format("A %.1f  B %.1f %s", w.Nav_A, w.Nav_B, level_unit)}},
                {0, 190});

    section(p, "Waveforms");
    legend(p);
    // The two flags add up to 0, 1 or 2. Two plots get 120 each and a single one 200, which leaves
    // space for the latency table on the same page.
    const int shown = a.recorded + b.recorded;
    const double height = shown == 2 ? 120 : 200;
    if (a.recorded) waves_plot(p, a, "A", w.peak_marks + 1, w.peak_marks[0], ms, unit_name, height);
    if (b.recorded) waves_plot(p, b, "B", w.peak_marks + 7, w.peak_marks[0], ms, unit_name, height);
    latency_table(p, w, ms, a.recorded, b.recorded);
    return 0;
}

// [SECTION] BIN series

int bin_report(page_frame& p, const char* data_file, char* why, std::size_t why_size) {
    bin_reader f{};
    const int refused = bin_open_read(f, data_file);
    if (refused != BIN_OK) {
        std::snprintf(why, why_size, "%s", bin_refusal_text(refused));
        return 1;
    }
    const bin_header& h = f.header;
    const int n = h.size;
    const double ms = 1000.0 / h.rate;
    const double nv = nanovolts_per_count(h.sensitivities[1], h.gain);
    const double unit = nv > 0 ? nv : 1;
    struct item {
        bin_record r;
        std::vector<double> average;
    };
    std::vector<item> items;
    // Four blocks of n values: the two sub-average sums of channel A, then the two of channel B.
    // Both passes below reuse this one buffer.
    std::vector<float> sums(4 * static_cast<std::size_t>(n));
    // Channel B carries the series' waves when it holds anything, else channel A.
    bool use_b = false;
    // The first pass keeps the record data and settles the channel for the whole series. The
    // averages must wait for a second pass, because channel B may first show a value in a late
    // record.
    for (int i = 0; i < f.held; ++i) {
        item it{};
        // A record that cannot be read ends the list; those before it are still reported.
        if (bin_read_record(f, i, it.r, sums.data()) != 0) break;
        for (int k = 2 * n; k < 4 * n && !use_b; ++k)
            use_b = sums[k] != 0;
        items.push_back(std::move(it));
    }
    // Item i still matches record i in the file here, so this pass has to run before the sort
    // below.
    for (int i = 0; i < static_cast<int>(items.size()); ++i) {
        bin_record r{};
        bin_read_record(f, i, r, sums.data());
        const float* s1 = sums.data() + (use_b ? 2 * n : 0);
        const double scale = sum_scale(r.W_A, unit);
        for (int k = 0; k < n; ++k)
            items[i].average.push_back(averaged_value(s1[k], s1[k + n], scale));
    }
    bin_close_read(f);
    if (items.empty()) {
        std::snprintf(why, why_size, "the series holds no records");
        return 1;
    }
    // Highest level first, the order that the stack, the table and the line through the latency
    // points rely on. Records of equal level may come in either order.
    std::sort(items.begin(), items.end(),
              [](const item& x, const item& y) { return x.r.signal_level > y.r.signal_level; });
    // A click list's levels are shown in dB nHL, a tone list's in dB SPL.
    const int clicks = h.list_type == 0 ? 1 : 0;
    // The plots and the table all take their levels from here, so a click list's conversion is the
    // same throughout the page.
    const auto level_of = [&](const item& it) {
        return series_level(clicks, it.r.signal_level, settings.NHL_level);
    };

    heading(p, "ABR series", data_file);
    patient_block(p, h.patient);
    section(p, "Series");
    fields_line(p,
                {{"Date:", field(h.test_date)},
                 {"Run time:", format("%d s", h.run_time)},
                 {"List:", field(h.list_name)}},
                {0, 190, 300});
    fields_line(p,
                {{"Items:", format("%d of %d", static_cast<int>(items.size()), h.list_items)},
                 {"Sweeps:", format("%d swp/set", h.sweeps)},
                 {"Sampling rate:", format("%d Hz", h.rate)}},
                {0, 190, 300});

    // The averages stacked from the highest level down, each with its wave V mark.
    section(
        p,
        format("Averages, channel %c (%s)", use_b ? 'B' : 'A', nv > 0 ? "nV" : "counts").c_str());
    const int count = static_cast<int>(items.size());
    double span = 0;
    for (const item& it : items)
        span = std::max(span, largest(it.average));
    // Each trace gets 40 and the whole 20 more, up to 330: three records take 140, while eight
    // would need 340 and are squeezed into 330.
    const double stack_height = std::min(330.0, 40.0 * count + 20);
    const plot_box b{margin + 40,  p.y,    p.width - 2 * margin - 40,
                     stack_height, ms * n, span > 0 ? span * count : 0};
    time_axes(p.pdf, b, false);
    const int v_mark = use_b ? 12 : 5, t0_mark = 0;
    // The baselines divide the box evenly. With four records and a span of 300, y_span is 1200 and
    // the offsets are 900, 300, -300 and -900: neighbours lie two spans apart, so even full-size
    // traces at most touch.
    for (int i = 0; i < count; ++i) {
        // Trace i sits on its own baseline, evenly spaced between the top and the bottom.
        const double offset = b.y_span * (1 - (2.0 * i + 1) / count);
        pdf_line_width(p.pdf, 0.8);
        trace(p.pdf, b, items[i].average, ms, offset);
        const std::string level =
            format(clicks ? "%.0f dB nHL" : "%.0f dB SPL", level_of(items[i]));
        pdf_text(p.pdf, margin - 4, plot_y(b, offset) + 3, 7, false, false, level.c_str());
        const int m = items[i].r.marks[v_mark];
        if (m > 0 && m < n) {
            const double x = plot_x(b, m * ms), y = plot_y(b, items[i].average[m] + offset);
            pdf_line(p.pdf, x, y - 3, x, y - 9);
            pdf_text(p.pdf, x - 3, y - 11, 7, true, false, "V");
        }
    }
    p.y += stack_height + 26;

    // Wave V latency against level.
    section(p, "Latency-intensity, wave V");
    std::vector<std::pair<double, double>> points;
    for (const item& it : items) {
        const double lat = mark_latency(it.r.marks[v_mark], it.r.marks[t0_mark], ms);
        // Records without a wave V mark give -1 and stay out of the plot, though the table still
        // lists them with a dash.
        if (lat >= 0) points.emplace_back(level_of(it), lat);
    }
    const double li_height = 150, li_width = 260;
    // The axis covers at least 0 to 100 and widens in tens: a level of 105 moves hi to 110, and -5
    // moves lo to -10. hi - lo is therefore at least 100, and lx never divides by zero.
    double lo = 0, hi = 100;
    for (const item& it : items) {
        lo = std::min(lo, std::floor(level_of(it) / 10.0) * 10);
        hi = std::max(hi, std::ceil(level_of(it) / 10.0) * 10);
    }
    const double left = margin + 40, top = p.y;
    pdf_line_width(p.pdf, 0.6);
    pdf_rectangle(p.pdf, left, top, li_width, li_height);
    // A fixed axis keeps the plots of different series comparable. Later latencies are drawn at
    // the top edge, but the table prints their true value. The tick loop further down repeats the
    // 10 by hand.
    const double lat_max = 10;
    auto lx = [&](double level) { return left + li_width * (level - lo) / (hi - lo); };
    auto ly = [&](double lat) {
        return top + li_height * (1 - std::clamp(lat / lat_max, 0.0, 1.0));
    };
    for (double level = lo; level <= hi + 1e-9; level += axis_step(hi - lo)) {
        const std::string t = format("%g", level);
        pdf_text(p.pdf, lx(level) - 5, top + li_height + 11, 7, false, false, t.c_str());
    }
    pdf_text(p.pdf, left + li_width - 24, top + li_height + 20, 7, false, false,
             clicks ? "dB nHL" : "dB SPL");
    // The norms' band (mean +- 2 SD) over the levels they cover, under the points: the click
    // table, or the tone-burst model at the first record's frequency.
    const norm_tables& norms = review_norms_in_force();
    std::vector<double> band_x, band_low, band_high;
    // The band is sampled at every 1 dB, so the curve of the tone model shows. After the sort,
    // front() is the record with the highest level, and its frequency serves for the whole band.
    for (double level = lo; level <= hi + 1e-9; level += 1.0) {
        if (clicks && !click_norm_covers(norms, level)) continue;
        const norm_band b = clicks ? click_norm(norms, level)
                                   : tone_norm(norms, items.front().r.signal_freq, level);
        if (!b.valid) continue;
        band_x.push_back(lx(level));
        band_low.push_back(ly(b.low_ms));
        band_high.push_back(ly(b.high_ms));
    }
    // The labels hang on the last point of each line, so back() needs at least one level with a
    // norm; without one the plot goes on with no band.
    if (!band_x.empty()) {
        pdf_line_width(p.pdf, 0.4);
        pdf_polyline(p.pdf, band_x.data(), band_low.data(), static_cast<int>(band_x.size()));
        pdf_polyline(p.pdf, band_x.data(), band_high.data(), static_cast<int>(band_x.size()));
        pdf_text(p.pdf, band_x.back() + 3, band_high.back() + 3, 6, false, false, "norm +2 SD");
        pdf_text(p.pdf, band_x.back() + 3, band_low.back() + 3, 6, false, false, "norm -2 SD");
        pdf_line_width(p.pdf, 0.6);
    }
    for (int t = 0; t <= 10; t += 2) {
        const std::string s = format("%d", t);
        pdf_text(p.pdf, left - 12, ly(t) + 3, 7, false, false, s.c_str());
    }
    pdf_text(p.pdf, left - 40, top + 8, 7, false, false, "ms");
    std::vector<double> px, py;
    for (const auto& [level, lat] : points) {
        px.push_back(lx(level));
        py.push_back(ly(lat));
        pdf_dot(p.pdf, px.back(), py.back(), 2.2);
    }
    // The points follow the sorted items, so the line joins neighbouring levels and does not run
    // back and forth.
    pdf_polyline(p.pdf, px.data(), py.data(), static_cast<int>(px.size()));

    // The table beside the plot.
    double ty = top + 8;
    const double tx = left + li_width + 30;
    pdf_text(p.pdf, tx, ty, body_size, true, false, "Level");
    pdf_text(p.pdf, tx + 70, ty, body_size, true, false, "V (ms)");
    for (const item& it : items) {
        ty += line_step;
        // Rows stop once they would pass 10 below the plot: with steps of 12.5 from top + 8,
        // twelve records fit and further ones appear in the plots only.
        if (ty > top + li_height + 10) break;
        const double lat = mark_latency(it.r.marks[v_mark], it.r.marks[t0_mark], ms);
        pdf_text(p.pdf, tx, ty, body_size, false, true,
                 format(clicks ? "%.0f dB nHL" : "%.0f dB SPL", level_of(it)).c_str());
        pdf_text(p.pdf, tx + 70, ty, body_size, false, true,
                 (lat < 0 ? std::string("-") : format("%.2f", lat)).c_str());
    }
    p.y = top + li_height + 30;
    return 0;
}

}  // namespace

double mark_latency(int mark, int t0, double ms_per_point) {
    if (mark == 0) return -1;
    // Mark 152 with t0 40 at 0.05 ms per sample gives 5.60. A mark before time zero gives 0 and
    // not a negative number, which callers would read as unmarked.
    return std::max(0.0, mark * ms_per_point - t0 * ms_per_point);
}

int pdf_report_write(const char* data_file, const char* pdf_file, char* why, std::size_t why_size) {
    if (why_size) why[0] = 0;
    if (!data_file || !pdf_file) return 1;
    // Sizes are in points of 1/72 inch: Letter when the printer setting says so, A4 for any other
    // value.
    const bool letter = printer.Paper == PAPER_LETTER;
    const double width = letter ? 612 : 595.28, height = letter ? 792 : 841.89;
    char work[300];
    // The report is written to a work file next to the target and renamed at the end, so a failed
    // report leaves an existing PDF of that name as it was. Being in the same folder, the rename
    // needs no copy between drives.
    if (temp_file_beside(pdf_file, work, sizeof work) != 0) {
        std::snprintf(why, why_size, "cannot create a file beside %s", pdf_file);
        return 1;
    }
    pdf_page* pdf = pdf_open(work, width, height);
    if (!pdf) {
        path_remove(work);
        std::snprintf(why, why_size, "cannot create %s", work);
        return 1;
    }
    page_frame p{pdf, width, height, margin};
    const int failed = is_bin_file(data_file) ? bin_report(p, data_file, why, why_size)
                                              : abr_report(p, data_file, why, why_size);
    if (!failed) footer(p);
    // Closed on failure too, since the page object must be released before its file is removed or
    // renamed. Its result also counts: a write error may only show at this point.
    const int unwritten = pdf_close(pdf);
    // The order matters: the rename is tried only when the report was drawn and the file closed
    // without error. For a failed report, why keeps the reason given by the report function.
    if (failed || unwritten || file_rename(work, pdf_file) != 0) {
        path_remove(work);
        if (!failed) std::snprintf(why, why_size, "cannot write %s", pdf_file);
        return 1;
    }
    return 0;
}
