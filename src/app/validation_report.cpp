// The table, the CSV and the plot of a validation run.
#include "app/validation_report.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "acquisition/quality.h"
#include "acquisition/run_panel.h"
#include "acquisition/validation_stats.h"
#include "base/settings.h"
#include "base/text_field.h"
#include "base/version.h"
#include "ui/screen.h"
#include "ui/screen_png.h"

namespace {

constexpr double none = std::numeric_limits<double>::quiet_NaN();

double median_of(std::vector<double> v, double p) {
    return v.empty() ? none : percentile(v.data(), static_cast<int>(v.size()), p);
}

// "Fsp >= 3" and the like; "T2 seq" for the sequential test.
void rule_text(int rule, char* out, std::size_t size) {
    if (rule == RULE_SEQUENTIAL) {
        copy_text(out, size, "T2 seq");
        return;
    }
    if (rule >= RULE_TABLE_FIRST) {
        const stop_table& t = validation.tables[rule - RULE_TABLE_FIRST];
        if (t.spending == SPEND_END)  // one look, after this many sweeps
            std::snprintf(out, size, "%s fix %d", validation_rule_measure(rule),
                          2 * t.sets * std::max(1, t.sweeps));
        else
            std::snprintf(out, size, "%s %s", validation_rule_measure(rule),
                          stop_spending_name(t.spending));
        return;
    }
    std::snprintf(out, size, "%s >= %g", validation_rule_measure(rule),
                  static_cast<double>(validation.thresholds[validation_rule_second(rule)]));
}

void print_settings(std::FILE* out, const validation_heading& h) {
    std::fprintf(out, "%s\n", version_banner);
    std::fprintf(out, "command: %s\n", h.command ? h.command : "");
    std::fprintf(out, "seed %llu; %d tests per no-response row, %d per detection row\n",
                 static_cast<unsigned long long>(h.seed), h.no_response_tests, h.detection_tests);
    if (h.replayed)
        std::fprintf(out, "tests played back from the sweep files in %s (the seed is theirs)\n",
                     h.replayed);
    std::fprintf(out, "settings: %s\n", validation.ini_file[0] ? validation.ini_file : "built-in");
    const sequential_layout layout = sequential_layout_of(settings.Stage_Pairs, settings.sets);
    std::fprintf(
        out,
        "  rate %d Hz, %d points, %d sweeps per set, at most %d set pairs, Min_Sets %d,\n"
        "  Wt_Av %s, limit %g mV, window %g to %g ms, Nmp %d, EEG on input %c,\n"
        "  thresholds VR1 %g and VR2 %g, stop rules read from the events (PQM_Stop 0),\n"
        "  T2 seq: the sequential test (%d stages of %d set pairs, 1%% false detections by\n"
        "  design), RN_absent %g nV\n",
        settings.rate, settings.size, settings.sweeps, settings.sets, settings.Min_Sets,
        weighting_name(settings.Wt_Av), static_cast<double>(settings.limit),
        static_cast<double>(settings.Time1), static_cast<double>(settings.Time2), settings.Nmp,
        validation.channel ? 'B' : 'A', static_cast<double>(validation.thresholds[0]),
        static_cast<double>(validation.thresholds[1]), layout.stages, layout.pairs,
        static_cast<double>(validation.rn_absent));
}

bool is_no_response(const validation_row& row) {
    return std::strcmp(row.preset, "no_response") == 0;
}

// A value or "-" when there is none.
void number_text(double v, const char* format, char* out, std::size_t size) {
    if (std::isnan(v)) {
        copy_text(out, size, "-");
    } else {
        std::snprintf(out, size, format, v);
    }
}

// A line, or a dashed one of 6-pixel dashes.
void plot_segment(int x1, int y1, int x2, int y2, int colour, int dashed) {
    if (!dashed) {
        draw_line(x1, y1, x2, y2, colour);
        return;
    }
    const double length = std::hypot(x2 - x1, y2 - y1);
    const int dashes = std::max(1, static_cast<int>(length / 6));
    for (int k = 0; k < dashes; k += 2) {
        const double a = static_cast<double>(k) / dashes;
        const double b = std::min(1.0, static_cast<double>(k + 1) / dashes);
        draw_line(x1 + static_cast<int>(std::lround(a * (x2 - x1))),
                  y1 + static_cast<int>(std::lround(a * (y2 - y1))),
                  x1 + static_cast<int>(std::lround(b * (x2 - x1))),
                  y1 + static_cast<int>(std::lround(b * (y2 - y1))), colour);
    }
}

}  // namespace

void row_add(validation_row& row, const validation_outcome& o) {
    ++row.tests;
    for (int r = 0; r < validation_rule_count; ++r) {
        if (o.detected[r]) {
            ++row.detected[r];
            row.sweeps[r].push_back(2.0 * o.stop_pairs[r] * o.sweeps);
        }
        row.rn_nv[r].push_back(o.rn_nv[r]);
        row.absent[r] += o.absent[r] ? 1 : 0;
    }
    for (int j = 0; j < validation.fixed_count; ++j)
        row.fixed[j].push_back(o.fixed_fsp[j]);
}

rule_figures row_figures(const validation_row& row, int rule) {
    rule_figures f{};
    f.rate = row.tests > 0 ? static_cast<double>(row.detected[rule]) / row.tests : none;
    const proportion_interval ci = exact_interval(row.detected[rule], row.tests);
    f.low = ci.low;
    f.high = ci.high;
    f.median_sweeps = median_of(row.sweeps[rule], 0.5);
    f.p90_sweeps = median_of(row.sweeps[rule], 0.9);
    f.median_rn_nv = median_of(row.rn_nv[rule], 0.5);
    f.absent_rate = row.tests > 0 ? static_cast<double>(row.absent[rule]) / row.tests : none;
    return f;
}

void print_table(std::FILE* out, const validation_heading& h,
                 const std::vector<validation_row>& rows) {
    print_settings(out, h);
    for (int pass = 0; pass < 2; ++pass) {
        const bool false_detections = pass == 0;
        std::fputs(false_detections
                       ? "\nFalse detections: tests of the no-response subject that a stop rule "
                         "ended before the maximum\n"
                       : "\nDetections: tests that a stop rule ended before the maximum\n",
                   out);
        std::fputs(
            "subject       nHL  rule        tests  stops   rate    95% CI (exact)    "
            "median swp  p90 swp  RN nV  no resp\n",
            out);
        for (const validation_row& row : rows) {
            if (is_no_response(row) != false_detections) continue;
            for (int r = 0; r < validation_rule_count; ++r) {
                if (!validation_rule_active(r)) continue;
                const rule_figures f = row_figures(row, r);
                char rule[24], median[16], p90[16], rn[16];
                rule_text(r, rule, sizeof rule);
                number_text(f.median_sweeps, "%.0f", median, sizeof median);
                number_text(f.p90_sweeps, "%.0f", p90, sizeof p90);
                number_text(f.median_rn_nv, "%.1f", rn, sizeof rn);
                std::fprintf(
                    out, "%-12s %4.0f  %-10s %6d %6d  %6.4f  [%6.4f, %6.4f]  %10s %8s %6s  %6.4f\n",
                    row.preset, row.nhl, rule, row.tests, row.detected[r], f.rate, f.low, f.high,
                    median, p90, rn, f.absent_rate);
            }
            if (row.failed)
                std::fprintf(out, "  (%d tests of this row could not run)\n", row.failed);
        }
    }
    std::fputs(
        "\nrate: stops / tests (T2 seq: decisions \"response\"); swp: sweeps accepted up to a "
        "detection;\nRN: median residual noise at the stop (a detection, the sequential test's "
        "decision, else the\nend of the test), nV at the electrodes; no resp: tests whose verdict "
        "with the rule is \"No response\"\n(no detection, RN at or below RN_absent).\n",
        out);
}

void print_fixed_lengths(std::FILE* out, const std::vector<validation_row>& rows, double alpha) {
    const int lengths = validation.fixed_count;
    const validation_row* null_row = nullptr;
    for (const validation_row& row : rows)
        if (is_no_response(row) && row.tests > 0) null_row = &row;
    if (lengths == 0 || !null_row) return;
    // The threshold of each length, chosen on the no-response tests at that one look.
    float thresholds[validation_fixed_max] = {};
    for (int j = 0; j < lengths; ++j) {
        const int p = validation.fixed_pairs[j];
        std::vector<std::vector<float>> looks;
        for (float v : null_row->fixed[j]) {
            looks.emplace_back(size_t(p) + 1, 0.0f);
            looks.back()[size_t(p)] = v;
        }
        float pair[2] = {};
        look_thresholds(looks, p, p + 1, alpha, 0, pair);
        thresholds[j] = pair[0];
    }
    auto rate = [&](const validation_row& row, int j) {
        int reached = 0;
        for (float v : row.fixed[j])
            reached += v >= thresholds[j];
        return row.tests > 0 ? static_cast<double>(reached) / row.tests : none;
    };
    std::fprintf(out,
                 "\nOne fixed-length F-test: Fsp at one look, its threshold the %g point of the "
                 "%d no-response tests there\n  pairs  sweeps  threshold  no-resp",
                 1 - alpha, null_row->tests);
    for (const validation_row& row : rows)
        if (!is_no_response(row)) std::fprintf(out, "  %3.3s %3.0f", row.preset, row.nhl);
    std::fputc('\n', out);
    const int sweeps = std::max(1, static_cast<int>(settings.sweeps));
    for (int j = 0; j < lengths; ++j) {
        const int p = validation.fixed_pairs[j];
        std::fprintf(out, "  %5d  %6d  %9.3f  %7.4f", p, 2 * p * sweeps,
                     static_cast<double>(thresholds[j]), rate(*null_row, j));
        for (const validation_row& row : rows)
            if (!is_no_response(row)) std::fprintf(out, "  %7.3f", rate(row, j));
        std::fputc('\n', out);
    }
    std::fputs(
        "Against the sequential test (T2 seq): its detection rate and median sweeps, the "
        "shortest fixed length\nthat detects at least as often, and the sequential test's "
        "saving in median sweeps\n",
        out);
    for (const validation_row& row : rows) {
        if (is_no_response(row) || row.tests == 0) continue;
        const rule_figures f = row_figures(row, RULE_SEQUENTIAL);
        int shortest = -1;
        for (int j = 0; j < lengths && shortest < 0; ++j)
            if (rate(row, j) >= f.rate) shortest = j;
        char median[16];
        number_text(f.median_sweeps, "%5.0f", median, sizeof median);
        std::fprintf(out, "  %-12s %4.0f  T2 seq %5.3f, median %5s", row.preset, row.nhl, f.rate,
                     median);
        if (!(f.rate > 0)) {
            std::fputs("; no detection to set against\n", out);
            continue;
        }
        if (shortest < 0) {
            std::fputs("; no fixed length given detects as often\n", out);
            continue;
        }
        const double fixed_sweeps = 2.0 * validation.fixed_pairs[shortest] * sweeps;
        std::fprintf(out, "; fixed %5.0f sweeps (%5.3f); %4.0f%% fewer\n", fixed_sweeps,
                     rate(row, shortest), 100 * (1 - f.median_sweeps / fixed_sweeps));
    }
}

void print_csv(std::FILE* out, const validation_heading& h,
               const std::vector<validation_row>& rows) {
    std::fputs(
        "subject,nhl,measure,threshold,tests,failed,stops,rate,ci_low,ci_high,"
        "median_sweeps,p90_sweeps,median_rn_nv,seed,version,no_response,no_response_rate\n",
        out);
    for (const validation_row& row : rows)
        for (int r = 0; r < validation_rule_count; ++r) {
            if (!validation_rule_active(r)) continue;
            const rule_figures f = row_figures(row, r);
            char median[16], p90[16], rn[16];
            number_text(f.median_sweeps, "%.0f", median, sizeof median);
            number_text(f.p90_sweeps, "%.0f", p90, sizeof p90);
            number_text(f.median_rn_nv, "%.2f", rn, sizeof rn);
            // The sequential test's threshold column holds its designed false-positive rate.
            // A table's column holds the false-positive rate it was chosen for.
            double threshold =
                static_cast<double>(validation.thresholds[validation_rule_second(r)]);
            if (r == RULE_SEQUENTIAL) threshold = 0.01;
            if (r >= RULE_TABLE_FIRST) threshold = validation.tables[r - RULE_TABLE_FIRST].alpha;
            char measure[24];
            rule_text(r, measure, sizeof measure);
            if (r < RULE_TABLE_FIRST) copy_text(measure, validation_rule_measure(r));
            for (char& ch : measure)
                if (ch == ' ') ch = '-';
            std::fprintf(out, "%s,%g,%s,%g,%d,%d,%d,%.6f,%.6f,%.6f,%s,%s,%s,%llu,\"%s\",%d,%.6f\n",
                         row.preset, row.nhl, measure, threshold, row.tests, row.failed,
                         row.detected[r], f.rate, f.low, f.high, median, p90, rn,
                         static_cast<unsigned long long>(h.seed), version_banner, row.absent[r],
                         f.absent_rate);
        }
}

int plot_png(const char* file_name, const std::vector<validation_row>& rows) {
    if (!screen_is_open()) return 1;
    // The detection rows, by subject, in order of level.
    std::vector<const validation_row*> points;
    double top_level = 0, bottom_level = 1e9;
    for (const validation_row& row : rows) {
        if (is_no_response(row) || row.tests == 0) continue;
        points.push_back(&row);
        top_level = std::max(top_level, row.nhl);
        bottom_level = std::min(bottom_level, row.nhl);
    }
    if (points.empty()) return 1;
    std::stable_sort(points.begin(), points.end(),
                     [](const validation_row* a, const validation_row* b) {
                         const int by_subject = std::strcmp(a->preset, b->preset);
                         return by_subject != 0 ? by_subject < 0 : a->nhl < b->nhl;
                     });
    if (top_level - bottom_level < 10) bottom_level = top_level - 10;

    const screen_extent size = screen_size();
    const int left = 70, right = size.width - 170;
    // The rate panel above, the median sweeps below.
    const int top = 40, middle = (size.height - 60) * 11 / 20, bottom = size.height - 60;
    const int rate_bottom = middle - 20, sweeps_top = middle + 30;
    double most_sweeps = 0;
    for (const validation_row* row : points)
        for (int r = 0; r < validation_rule_count; ++r) {
            const double m = row_figures(*row, r).median_sweeps;
            if (!std::isnan(m)) most_sweeps = std::max(most_sweeps, m);
        }
    const double sweeps_top_value = std::max(1000.0, std::ceil(most_sweeps / 1000) * 1000);
    const auto x_of = [&](double nhl) {
        return left + static_cast<int>(std::lround((nhl - bottom_level) /
                                                   (top_level - bottom_level) * (right - left)));
    };
    const auto y_of = [&](double rate) {
        return rate_bottom - static_cast<int>(std::lround(rate * (rate_bottom - top)));
    };
    const auto y_sweeps = [&](double sweeps) {
        return bottom -
               static_cast<int>(std::lround(sweeps / sweeps_top_value * (bottom - sweeps_top)));
    };
    fill_rect(0, 0, size.width - 1, size.height - 1, WHITE);
    set_text_colours(BLACK, WHITE);
    draw_text(left, 20, "Detection rate (95% intervals) against click level");
    draw_text(left, sweeps_top - 10, "Median sweeps to detection");
    for (int k = 0; k <= 10; k += 2) {
        const int y = y_of(k / 10.0);
        draw_line(left, y, right, y, LIGHTGRAY);
        text_printf(left - 40, y + 4, "%3.1f", k / 10.0);
    }
    for (int k = 0; k <= 4; ++k) {
        const int y = y_sweeps(sweeps_top_value * k / 4);
        draw_line(left, y, right, y, LIGHTGRAY);
        text_printf(left - 48, y + 4, "%5.0f", sweeps_top_value * k / 4);
    }
    for (const validation_row* row : points) {
        const int x = x_of(row->nhl);
        draw_line(x, top, x, rate_bottom, LIGHTGRAY);
        draw_line(x, sweeps_top, x, bottom, LIGHTGRAY);
        text_printf(x - 8, bottom + 16, "%.0f", row->nhl);
    }
    draw_frame(left, top, right, rate_bottom, BLACK);
    draw_frame(left, sweeps_top, right, bottom, BLACK);
    draw_text((left + right) / 2 - 40, bottom + 34, "dB nHL");

    static const int colours[validation_rule_count] = {
        BLUE, GREEN, RED, MAGENTA, BROWN, CYAN, DARKGRAY, LIGHTRED, LIGHTBLUE, LIGHTGREEN};
    int legend_y = top + 10;
    for (int r = 0; r < validation_rule_count; ++r) {
        if (!validation_rule_active(r)) continue;
        const validation_row* previous = nullptr;
        // Each rule's points sit a little apart so that the intervals do not hide each other.
        const int shift = 2 * r - validation_rule_count + 1;
        for (const validation_row* row : points) {
            const rule_figures f = row_figures(*row, r);
            const int x = x_of(row->nhl) + shift, y = y_of(f.rate);
            const int dashed = std::strcmp(row->preset, "normal") != 0;
            fill_rect(x - 2, y - 2, x + 2, y + 2, colours[r]);
            draw_line(x, y_of(f.low), x, y_of(f.high), colours[r]);
            if (!std::isnan(f.median_sweeps)) {
                const int ys = y_sweeps(f.median_sweeps);
                fill_rect(x - 2, ys - 2, x + 2, ys + 2, colours[r]);
            }
            if (previous && std::strcmp(previous->preset, row->preset) == 0) {
                const rule_figures g = row_figures(*previous, r);
                const int px = x_of(previous->nhl) + shift;
                plot_segment(px, y_of(g.rate), x, y, colours[r], dashed);
                if (!std::isnan(f.median_sweeps) && !std::isnan(g.median_sweeps))
                    plot_segment(px, y_sweeps(g.median_sweeps), x, y_sweeps(f.median_sweeps),
                                 colours[r], dashed);
            }
            previous = row;
        }
        char rule[24];
        rule_text(r, rule, sizeof rule);
        draw_line(right + 10, legend_y - 4, right + 30, legend_y - 4, colours[r]);
        set_text_colours(BLACK, WHITE);
        draw_text(right + 36, legend_y, rule);
        legend_y += line_height + 4;
    }
    // The normal subject in solid lines, every other one dashed.
    legend_y += line_height;
    const char* subject = nullptr;
    for (const validation_row* row : points) {
        if (subject && std::strcmp(subject, row->preset) == 0) continue;
        subject = row->preset;
        plot_segment(right + 10, legend_y - 4, right + 30, legend_y - 4, BLACK,
                     std::strcmp(subject, "normal") != 0);
        draw_text(right + 36, legend_y, subject);
        legend_y += line_height + 4;
    }
    flush_lines();
    return screen_save_png(file_name);
}
