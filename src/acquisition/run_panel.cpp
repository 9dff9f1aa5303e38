// The test panel, the live averages and set, and the summary panel of a result.
#include "acquisition/run_panel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "acquisition/abr_run.h"
#include "acquisition/averaging.h"
#include "base/settings.h"
#include "datafiles/abr_file.h"
#include "datafiles/result_math.h"
#include "datafiles/simulated_mark.h"
#include "stimulus/stimulus.h"
#include "ui/display_layout.h"
#include "ui/menu.h"
#include "ui/plot.h"
#include "ui/screen.h"
#include "ui/view.h"

namespace {

const char* const summary_labels[4] = {"Final Wave", "A Fsp Pass", "B Fsp Pass", "Oper  OKed"};

// The progress rows under the five parameter lines; the values stand in one column after the
// labels ("Sets accepted:" has its values on the row below).
constexpr int sets_left_row = 5;
constexpr int sweeps_row = 6;
constexpr int accepted_row = 7;
constexpr int value_column = 11;

// The status panel's rows during a test: the key hints, replaced by the termination at the end;
// the operator's acceptance; the cursor value line.
constexpr int keys_row = 0;
constexpr int accepted_note_row = 2;
constexpr int cursor_row = 3;

double ms_per_point() {
    const int rate = abr.header.rate;
    return rate > 0 ? 1000.0 / rate : 0.0;
}

}  // namespace

void panel_text(const screen_box& box, int row, int column, const char* text) {
    const int y = box.top + (row + 1) * line_height + 2;
    // A row that does not fit (a small screen) is left out rather than drawn over the next panel.
    if (box.right <= box.left || y > box.bottom - 2) return;
    const int x = box.left + 4 + column * char_width;
    const int top = y - (font_ascent + 3);
    if (x < box.right) fill_rect(x, top, box.right - 1, top + font_height - 1, box.background);
    const panel_scope scope(box.foreground, box.background);
    draw_text(x, y, text);
}

void run_panel_line(int row, const char* text) {
    panel_text(side_text_panel, row, 0, text);
}

void run_panel_texts(int with_list, char (*lines)[40]) {
    // From the result, so that a loaded result shows its own window.
    const abr_params& w = abr.params;
    const double t = ms_per_point();
    const auto unit = [](int index) { return stim_level_in_ear(index) ? "dBSPL" : "dBnHL"; };
    if (with_list) {
        std::snprintf(lines[0], 40, "Sig=%3.0f %s", stim_params.level[0], unit(0));
        std::snprintf(lines[1], 40, "Mask=%3.0f %s", stim_params.level[1], unit(1));
        std::snprintf(lines[2], 40, "T1=%4.1f ms", w.window_start * t);
        std::snprintf(lines[3], 40, "T2=%4.1f ms", w.window_end * t);
        std::snprintf(lines[4], 40, "Parameter #%d", test.list_item);
        return;
    }
    std::snprintf(lines[0], 40, "Lev=%3.0f dBnHL", test_level);
    std::snprintf(lines[1], 40, "T1=%4.1f ms", w.window_start * t);
    std::snprintf(lines[2], 40, "T2=%4.1f ms", w.window_end * t);
    std::snprintf(lines[3], 40, "SP=%4.1f ms", w.single_point * t);
    std::snprintf(lines[4], 40, "Wt.Av. = %s", weighting_name(abr.header.Wt_Av));
}

void run_panel_draw(int with_list) {
    if (side_text_panel.right <= side_text_panel.left) return;
    box_draw(side_text_panel);
    char lines[5][40];
    run_panel_texts(with_list, lines);
    for (int k = 0; k < 5; ++k)
        run_panel_line(k, lines[k]);
    run_panel_line(sets_left_row, "Sets left:");
    run_panel_line(sweeps_row, "Sweeps/set:");
    run_panel_line(accepted_row, "Sets accepted:");
}

void run_panel_sets_left(int pairs_left, int sweeps) {
    run_panel_pairs_left(pairs_left);
    char text[32];
    std::snprintf(text, sizeof text, "%5d", sweeps);
    panel_text(side_text_panel, sweeps_row, value_column, text);
}

void run_panel_pairs_left(int pairs_left) {
    char text[32];
    std::snprintf(text, sizeof text, "%5d", 2 * pairs_left);
    panel_text(side_text_panel, sets_left_row, value_column, text);
}

void run_panel_accepted(int accepted, int collected, int discarded) {
    char text[64];
    if (discarded > 0)
        std::snprintf(text, sizeof text, "%d / %d discarded %d", accepted, collected, discarded);
    else
        std::snprintf(text, sizeof text, "%d / %d", accepted, collected);
    panel_text(side_text_panel, accepted_row + 1, 2, text);
}

const char* run_keys_text() {
    return "Esc stop  F8 accept  F10 pause  Z restart  Space redraw";
}

void test_show_keys() {
    panel_text(info_panel, keys_row, 0, run_keys_text());
}

void test_show_accepted(int accepted) {
    panel_text(info_panel, accepted_note_row, 0, accepted ? "Waveform accepted (F8)" : "");
}

// [SECTION] The averages

void test_view_begin() {
    auto& d = view_data;
    const int rate = settings.work.rate > 0 ? settings.work.rate : settings.rate;
    d.sums[0] = abr.A1;
    d.sums[1] = abr.A2;
    d.sums[2] = abr.B1;
    d.sums[3] = abr.B2;
    d.points = settings.work.size;
    d.rate = rate;
    d.electrode_polarity = abr.header.electrode_polarity;
    d.accepted = 0;
    d.weight[0] = d.weight[1] = 0;
    std::fill(std::begin(d.marks), std::end(d.marks), int16_t{0});
    d.marks[0] = abr.params.peak_marks[0];
    // An ABR shows at first sight: the amplitude range of the settings, not the view's 1 V, and
    // the time axis of the settings from the start of the sweep.
    view.range_factor = settings.Yrange > 0 ? settings.Yrange : 0.000002;
    view.offset = 0;
    view.cursor = 0;
    const double samples = std::floor(settings.Xrange * rate / 1000.0) + 1;
    view.length = static_cast<int>(std::clamp(samples, 1.0, static_cast<double>(d.points)));
    view.show_a = (settings.EP_channel & 1) != 0;
    view.show_b = (settings.EP_channel & 2) != 0;
    plot_scale(signed_input_sensitivity(), settings.MP_sensitivity, amp_gain_number());
}

void test_draw_averages() {
    auto& d = view_data;
    d.weight[0] = (settings.EP_channel & 1) ? avg.W_A : 0.0;
    d.weight[1] = (settings.EP_channel & 2) ? avg.W_B : 0.0;
    d.accepted = test.ok_flag;
    view_draw();
    view_cursor();
    test_cursor_line();
}

void test_cursor_line() {
    const auto& d = view_data;
    const int i = std::clamp(view.offset + view.cursor, 0, std::max(0, d.points - 1));
    // Nanovolts at the amplifier input, as the review's cursor line.
    const double nv = nanovolts_per_count(signed_input_sensitivity(), amp_gain_number());
    double v[4] = {};
    for (int k = 0; k < 4; ++k) {
        const double scale = sum_scale(d.weight[k / 2], nv);
        if (d.sums[k] && scale > 0 && d.points > 0) v[k] = d.sums[k][i] * scale;
    }
    char text[128];
    std::snprintf(text, sizeof text, "%.2f ms  A1=%.0f  A2=%.0f  B1=%.0f  B2=%.0f nV",
                  i * ms_per_point(), v[0], v[1], v[2], v[3]);
    panel_text(info_panel, cursor_row, 0, text);
}

void test_draw_set() {
    const screen_box& box = side_plot_panel;
    if (box.right <= box.left || !avg.set || settings.work.size < 1) return;
    fill_rect(box.left + 1, box.top + 1, box.right - 1, box.bottom - 1, box.background);
    // The EEG channel: B when it is recorded, else A.
    const int b = (settings.EP_channel & 2) != 0;
    static float trace[max_sweep_points];
    const int n = std::min(settings.work.size, max_sweep_points);
    std::memcpy(trace, avg.set + (b ? settings.work.size : 0), sizeof(float) * n);
    // The set is EEG: its scale reads in volts.
    const plot_scope target(box, b ? LIGHTBLUE : LIGHTRED);
    plot_wave(static_cast<float>(std::max(1, settings.work.sweeps)), trace, n, 1, 0.0, nullptr,
              PLOT_DIVIDE_GAIN, UNIT_VOLT);
}

void test_draw_final_level(float level_db) {
    char text[40];
    std::snprintf(text, sizeof text, "rms %.1f dB SPL", level_db);
    const panel_scope scope(LIGHTGREEN, main_plot.background);
    draw_text(main_plot.left + view.left_margin + 40, main_plot.top + row_height, text);
}

void test_show_simulated(int simulated) {
    if (!simulated) return;
    const panel_scope scope(RED, info_panel.background);
    draw_text(info_panel.left + 4, info_panel.top + 2 * line_height + 2, simulated_mark);
}

void test_show_termination(const char* text) {
    panel_text(info_panel, keys_row, 0, text);
}

// [SECTION] The summary panel

int verdict_lines(const result_verdict& v, char (&lines)[3][40]) {
    for (auto& line : lines)
        line[0] = 0;
    switch (v.kind) {
        case VERDICT_RESPONSE:
            std::snprintf(lines[0], sizeof lines[0], " Response present");
            std::snprintf(lines[1], sizeof lines[1], " %.*s", verdict_rule_bytes, v.rule);
            std::snprintf(lines[2], sizeof lines[2], " at %d sweeps", static_cast<int>(v.sweeps));
            return 1;
        case VERDICT_NO_RESPONSE:
        case VERDICT_INCONCLUSIVE: {
            const int absent = v.kind == VERDICT_NO_RESPONSE;
            std::snprintf(lines[0], sizeof lines[0], absent ? " No response" : " Inconclusive");
            std::snprintf(lines[1], sizeof lines[1], " RN %.1f nV", v.rn_nv);
            std::snprintf(lines[2], sizeof lines[2], " %s %.1f nV", absent ? "<=" : "above",
                          v.rn_absent);
            return 1;
        }
        default: return 0;
    }
}

const char* summary_label(int label) {
    return label >= 0 && label < 4 ? summary_labels[label] : "";
}

void summary_panel(int label, const char* file_name) {
    const screen_box& top = side_text_panel;
    const screen_box& bottom = side_plot_panel;
    char text[token_name_bytes + 8];
    if (top.right > top.left) {
        box_draw(top);
        // The name without its directory.
        const char* name = file_name ? file_name : abr.data_file_name;
        for (const char* p = name; *p; ++p)
            if (*p == '/') name = p + 1;
        panel_text(top, 0, 0, "Filename:");
        std::snprintf(text, sizeof text, " %s", name);
        panel_text(top, 1, 0, text);
        panel_text(top, 2, 0, "Test Date:");
        std::snprintf(text, sizeof text, " %s", abr.test_date);
        panel_text(top, 3, 0, text);
        panel_text(top, 4, 0, "Test Time:");
        std::snprintf(text, sizeof text, " %d sec", abr.run_time);
        panel_text(top, 5, 0, text);
        panel_text(top, 6, 0, summary_label(label));
    }
    if (bottom.right > bottom.left) {
        box_draw(bottom);
        char lines[5][40];
        run_panel_texts(test.list_run, lines);
        for (int k = 0; k < 5; ++k)
            panel_text(bottom, k, 0, lines[k]);
        panel_text(bottom, 5, 0, "Accepted:");
        std::snprintf(text, sizeof text, " %s", abr.acceptance);
        panel_text(bottom, 6, 0, text);
        std::snprintf(text, sizeof text, " %s", abr.sweeps_text);
        panel_text(bottom, 7, 0, text);
        char verdict[3][40];
        if (verdict_lines(abr.header.verdict, verdict) > 0) {
            panel_text(bottom, 8, 0, "Verdict:");
            for (int k = 0; k < 3; ++k)
                panel_text(bottom, 9 + k, 0, verdict[k]);
        }
    }
}
