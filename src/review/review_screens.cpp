// The Edit and Edit BIN screens: loading the result into the view, the latency table and the
// result box redrawn on every change, the screens' keys, and writing the marks back.
#include "review/review_screens.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "acquisition/abr_run.h"
#include "acquisition/quality.h"
#include "acquisition/quality_display.h"
#include "acquisition/result_settings.h"
#include "acquisition/run_panel.h"
#include "acquisition/run_result.h"
#include "base/settings.h"
#include "base/text_field.h"
#include "datafiles/abr_file.h"
#include "datafiles/bin_file.h"
#include "datafiles/le.h"
#include "datafiles/result_math.h"
#include "datafiles/work_file.h"
#include "numeric/spectrum.h"
#include "numeric/zero_phase_filter.h"
#include "review/loaded_result.h"
#include "review/mark_keys.h"
#include "review/report_files.h"
#include "review/result_trace.h"
#include "review/review_text.h"
#include "review/screen_suggestion.h"
#include "review/series_view.h"
#include "ui/display_layout.h"
#include "ui/event_codes.h"
#include "ui/events.h"
#include "ui/menu.h"
#include "ui/plot.h"
#include "ui/screen.h"
#include "ui/status_field.h"
#include "ui/view.h"

namespace {

// [SECTION] State

inline constexpr int KEY_F4 = KEY_F1 + 3;
inline constexpr int KEY_F5 = KEY_F1 + 4;
inline constexpr int KEY_F6 = KEY_F1 + 5;
inline constexpr const char* save_question = "Do you want to save changes to the file?";

struct screen_state {
    int bin;                      // the Edit BIN screen runs
    char name[token_name_bytes];  // the file edited
    int not_saved;                // the loaded name is "Not Saved": never asked to save
    unsigned char start_image[token_header_bytes];  // the header block as it was loaded
    int spectra_shown;   // F4: the marked channel's spectra instead of the summary
    int template_shown;  // F6: the template sums are shown
    // The BIN file.
    bin_header header;
    int held;  // records in the file
    int item;  // the current record (from 0)
    bin_record record;
    // The suggested waves of the EEG channel, shown until accepted or a V is marked.
    peak_suggestion suggested;
    int suggested_channel;
};
screen_state screen;

float bin_sums[4 * bin_max_points];        // A1, A2, B1, B2 of the current list item
float template_sums[4 * token_max_words];  // records 7 to 10 of an ABR file
float original_sums[4 * token_max_words];  // the final sums, as the screen loaded them

// The latency table's column in the status panel: after the "Go To:" prompt when it fits.
int table_column() {
    const int columns = (info_panel.right - info_panel.left - 7) / std::max(1, char_width);
    return columns >= 49 ? 7 : 0;
}

void info_row(int row, const std::string& text) {
    panel_text(info_panel, row, table_column(), text.c_str());
}

double amp_gain_of_result() {
    if (screen.bin) return screen.header.gain;
    const double g = abr_stored_gain(abr.header);
    return g > 0 ? g : amp_gain_number();
}

double counts_per_volt() {
    if (screen.bin && screen.header.sensitivities[1] != 0) return screen.header.sensitivities[1];
    return settings.AD_sensitivity;
}

// nV per count of a sum of the channel: h / W, or 0 when the channel was not recorded.
double channel_scale(int channel) {
    const double h = nanovolts_per_count(counts_per_volt(), amp_gain_of_result());
    return sum_scale(view_data.weight[channel], h);
}

int cursor_sample() {
    return std::clamp(view.offset + view.cursor, 0, std::max(0, view_data.points - 1));
}

// [SECTION] Loading into the view

void view_from_sums(float* a1, float* a2, float* b1, float* b2, int points, int rate, double w_a,
                    double w_b, int channels) {
    view_data.sums[0] = a1;
    view_data.sums[1] = a2;
    view_data.sums[2] = b1;
    view_data.sums[3] = b2;
    view_data.points = points;
    view_data.rate = rate;
    view_data.weight[0] = (channels & 1) ? w_a : 0.0;
    view_data.weight[1] = (channels & 2) ? w_b : 0.0;
    view.offset = std::clamp(view.offset, 0, std::max(0, points - 1));
    view.length = std::clamp(view.length, 1, std::max(1, points - view.offset));
    view.cursor = std::clamp(view.cursor, 0, view.length - 1);
    plot_scale(counts_per_volt(), settings.MP_sensitivity, amp_gain_of_result());
}

void view_from_abr() {
    view_from_sums(abr.A1, abr.A2, abr.B1, abr.B2, abr.size, abr.header.rate, abr.params.W_A,
                   abr.params.W_B, abr.header.channels > 0 ? abr.header.channels : 3);
    view_data.electrode_polarity = abr.header.electrode_polarity;
    marks_from_abr(abr.params.peak_marks, view_data.marks);
}

// The marks of the view into the result's parameter block.
void marks_into_result() {
    marks_to_abr(view_data.marks, abr.params.peak_marks);
}

// Loads record i of the BIN file: its fixed part, its sums, and its marks into the view.
int load_bin_item(int i) {
    bin_reader f{};
    if (bin_open_read(f, screen.name) != BIN_OK) return 1;
    const int ok = i >= 0 && i < f.held && bin_read_record(f, i, screen.record, bin_sums) == 0;
    screen.held = f.held;
    bin_close_read(f);
    if (!ok) return 1;
    screen.item = i;
    const int n = screen.header.size;
    // W_A is the weight of both channels: the record keeps one.
    view_from_sums(bin_sums, bin_sums + n, bin_sums + 2 * n, bin_sums + 3 * n, n,
                   screen.header.rate, screen.record.W_A, screen.record.W_A, 3);
    std::copy(screen.record.marks, screen.record.marks + bin_mark_count, view_data.marks);
    return 0;
}

// [SECTION] Drawing

void draw_waveforms() {
    view_draw();
    view_labels();
    draw_suggestion(screen.suggested);
    view_cursor();
}

// [SECTION] The review aids

// The suggestion for the result in the view: an ABR result's level is a click level (its file
// does not say the stimulus kind); a BIN record says its list's kind and its signal.
void make_suggestion() {
    const int ch = suggestion_channel();
    screen.suggested_channel = ch;
    if (screen.bin) {
        const int click = screen.header.list_type == 0;
        screen.suggested = suggestion_of_view(ch, screen.record.signal_level,
                                              click ? 0.0 : screen.record.signal_freq);
    } else {
        screen.suggested = suggestion_of_view(ch, abr.params.level, 0.0);
    }
}

// The accept key: the suggestion becomes the channel's marks, a change like any mark key's.
void accept_shown_suggestion() {
    if (!screen.suggested.found) {
        status_show("No suggestion");
        return;
    }
    if (accept_into_view(screen.suggested, screen.suggested_channel, screen.bin ? 6 : 5) > 0)
        review.marks_changed = 1;
    screen.suggested = peak_suggestion{};
    if (!screen.bin) marks_into_result();
}

// The overlay key: the ABR result reviewed before this one, when it is of the same patient.
void overlay_reviewed_before() {
    const char* before = last_reviewed.before;
    if (before[0] == '\0' || std::strcmp(before, screen.name) == 0) {
        press_any_key({"No result was reviewed before this one."});
        return;
    }
    // Its patient, from its file (one it cannot read is reported by the overlay).
    result_trace other{};
    const int ch = suggestion_channel();
    if (read_result_trace(before, ch, settings.AD_sensitivity, other, nullptr, 0) == 0 &&
        (abr.patient.id[0] == '\0' || std::strcmp(other.id, abr.patient.id) != 0)) {
        press_any_key({"The result reviewed before is of another patient:", before});
        return;
    }
    show_overlay_of(before, ch);
}

void draw_side_panels(int label) {
    if (screen.spectra_shown)
        marked_spectra();
    else
        review_summary_panel(label);
}

int current_label() {
    return screen.template_shown ? abr.template_status : 0;
}

void redraw_all() {
    screen_layout();
    status_show(screen.bin ? "Edit BIN" : "Edit");
    latency_heading(screen.bin);
    draw_side_panels(current_label());
    draw_waveforms();
    if (screen.bin)
        latency_box();
    else
        latency_text_lines();
}

// [SECTION] Keys both screens share

// F: the four sums filtered between F1 and F2 and their spectra shown.
void filter_sums() {
    const int n = view_data.points;
    const int rate = view_data.rate;
    if (n < 2 || rate <= 0) return;
    for (float* s : view_data.sums)
        if (s) zero_phase_filter(s, n, settings.F1 / rate, settings.F2 / rate);
    screen.spectra_shown = 1;
    draw_waveforms();
    marked_spectra();
}

// F5: the patient, then the termination lines, until a key.
void show_patient_and_termination() {
    const patient_info& p = screen.bin ? screen.header.patient : abr.patient;
    box_draw(info_panel);
    const int c = table_column();
    panel_text(info_panel, 0, c, text_format("Name: %s, %s", p.last_name, p.first_name).c_str());
    panel_text(info_panel, 1, c,
               text_format("ID: %s  Ear: %s", p.id,
                           p.ear == 'R'   ? "Right"
                           : p.ear == 'L' ? "Left"
                                          : "?")
                   .c_str());
    panel_text(info_panel, 2, c, text_format("DoB: %s", p.birth_date).c_str());
    panel_text(info_panel, 3, c, text_format("Comment: %s", p.comment).c_str());
    termination_lines();
    event_wait();
    box_draw(info_panel);
    latency_heading(screen.bin);
}

// The final sums (templ 0) or the template sums in the result's arrays, with their weights.
void show_sums(int templ) {
    const int n = abr.size;
    float* shown[4] = {abr.A1, abr.A2, abr.B1, abr.B2};
    screen.template_shown = templ;
    const float* from = templ ? template_sums : original_sums;
    for (int k = 0; k < 4; ++k)
        std::copy(from + k * n, from + (k + 1) * n, shown[k]);
    const double w = templ ? 1.0 * abr.header.template_pairs * abr.sweeps : abr.params.W_A;
    view_data.weight[0] = view_data.weight[0] > 0 ? w : 0.0;
    view_data.weight[1] = view_data.weight[1] > 0 ? w : 0.0;
}

// F6: the final sums or the template sums, with the acceptance and the time of the template.
void toggle_template() {
    if (screen.bin || abr.records < 10 || abr.template_status == 0) return;
    show_sums(!screen.template_shown);
    draw_side_panels(current_label());
    draw_waveforms();
    latency_text_lines();
}

// The yes/no question of leaving or choosing: 1 for yes. Not asked once the program is ending
// (the window closed): no box could be answered.
int ask_save() {
    if (quit_requested()) return 0;
    const char* line = save_question;
    return test_question_ask(1, &line) == 1;
}

// The header block as loaded with the result's marks in its parameter block: the loader adapts
// other fields (the weights become plain sums), so only the marks are taken from the result.
void image_with_marks(unsigned char* image) {
    std::memcpy(image, screen.start_image, token_header_bytes);
    marks_into_result();
    for (int i = 0; i < abr_peak_marks; ++i)
        le_put_i16(image + ah_params + ap_peak_marks + 2 * i, abr.params.peak_marks[i]);
}

// 1 when the parameter block would differ from the one loaded.
int abr_block_changed() {
    unsigned char now[token_header_bytes];
    image_with_marks(now);
    return std::memcmp(now + ah_params, screen.start_image + ah_params, abr_param_bytes) != 0;
}

// A screen of the review aids over this one (it clears the whole surface): the surface as it
// was comes back when it returns, or is drawn anew when it could not be kept.
void aside(void (*show)()) {
    const int kept = save_under(0, 0, screen_width - 1, screen_height - 1);
    show();
    if (kept)
        restore_under();
    else
        redraw_all();
}

// What one key of either screen did: 1 when the screen ends.
int screen_key(int code) {
    if (code == EV_QUIT) return 1;
    const view_key_result r = view_key(code, 1);
    if (r.leave) return 1;
    if (r.handled) {
        if (r.marks_redraw && !screen.bin) marks_into_result();
        if (r.redraw || r.marks_redraw || r.cursor_moved) draw_waveforms();
        if (r.history_redraw && !screen.bin) {
            replay_history(0);
            quality_lines();
            latency_heading(0);
        }
        if (screen.bin)
            latency_box();
        else
            latency_text_lines();
        return 0;
    }
    switch (code) {
        case review_key_filter: filter_sums(); break;
        case KEY_F4:
            screen.spectra_shown = !screen.spectra_shown;
            draw_side_panels(current_label());
            break;
        case KEY_F5:
            show_patient_and_termination();
            if (screen.bin)
                latency_box();
            else
                latency_text_lines();
            break;
        case KEY_F6: toggle_template(); break;
        case review_key_accept:
            accept_shown_suggestion();
            draw_waveforms();
            if (screen.bin)
                latency_box();
            else
                latency_text_lines();
            break;
        case review_key_overlay:
            if (!screen.bin) aside(overlay_reviewed_before);
            break;
        case review_key_series:
            if (screen.bin) aside([] { show_bin_series(screen.name, SERIES_LATENCY); });
            break;
        case review_key_stacked:
            if (screen.bin) aside([] { show_bin_series(screen.name, SERIES_STACKED); });
            break;
        case review_key_log:
            if (!screen.bin) write_log();
            break;
        case review_key_dat:
            if (screen.bin) write_dat();
            break;
        case review_key_parameter:
            if (!screen.bin) break;
            if (review.marks_changed && !screen.not_saved && ask_save()) save_bin_marks();
            if (choose_parameter() > 0) {
                review_reset();
                make_suggestion();
            }
            redraw_all();
            latency_heading(1);
            break;
        default: break;
    }
    return 0;
}

void run_screen() {
    while (!screen_key(event_wait())) {}
}

// What the interaural difference needs of the result just reviewed.
void note_reviewed_ear() {
    const patient_info& p = abr.patient;
    copy_text(last_reviewed.id, p.id);
    // A result kept in the work file is not one to come back to: the next test overwrites it.
    if (!screen.not_saved) copy_text(last_reviewed.name, screen.name);
    last_reviewed.ear = p.ear;
    for (int ch = 0; ch < 2; ++ch) {
        const int v = view_data.marks[mark_index(ch, 5)];
        last_reviewed.wave_v[ch] =
            v > 0 ? mark_latency(v, view_data.marks[mark_t0], view_data.rate) : -1;
    }
}

}  // namespace

// [SECTION] Texts

void latency_heading(int bin) {
    info_row(0, bin ? bin_heading_first : abr_heading_first);
    info_row(4, latency_heading_second);
}

void latency_text_lines() {
    const int i = cursor_sample();
    const auto value = [i](int t) {
        const float* s = view_data.sums[t];
        return s && i < view_data.points ? s[i] * channel_scale(t / 2) : 0.0;
    };
    const cursor_values cursor{
        i * ms_per_sample(view_data.rate), value(0), value(1), value(2), value(3),
        screen.bin ? 0.0 : abr.stimulus[i]};
    const latency_lines l =
        latency_table(view_data.marks, view_data.marked_channel, view_data.rate, cursor);
    info_row(1, l.t0_line);
    info_row(2, l.a_line);
    info_row(3, l.b_line);
    info_row(5, l.cursor_line);
    info_row(6, interpeak_line(interpeaks(view_data.marks, 0, view_data.rate), 0));
    info_row(7, interpeak_line(interpeaks(view_data.marks, 1, view_data.rate), 1));
    // The other ear of the same patient, reviewed just before: wave V of the EEG channel.
    const patient_info& p = abr.patient;
    const int ch = (settings.EP_channel & 2) ? 1 : 0;
    const int v = view_data.marks[mark_index(ch, 5)];
    std::string interaural;
    if (last_reviewed.ear != 0 && last_reviewed.ear != p.ear && p.id[0] != '\0' &&
        std::strcmp(last_reviewed.id, p.id) == 0 && v > 0 && last_reviewed.wave_v[ch] >= 0) {
        const double here = mark_latency(v, view_data.marks[mark_t0], view_data.rate);
        interaural = text_format("IA V %c-%c %5.2f", p.ear, last_reviewed.ear,
                                 here - last_reviewed.wave_v[ch]);
    }
    panel_text(side_text_panel, 7, 0, interaural.c_str());
}

void latency_box() {
    const int c = cursor_sample();
    const int n = view_data.points;
    const auto at = [n](int t, int i) {
        const float* s = view_data.sums[t];
        return s && i >= 0 && i < n ? s[i] : 0.0f;
    };
    const int16_t v = view_data.marks[mark_index(1, 5)];
    const int16_t w = view_data.marks[mark_index(1, 6)];
    // The mean of the displayed waveform: channel B's averaged waveform over the window, volts.
    double mean = 0;
    const double W = view_data.weight[1];
    if (W > 0 && view_data.sums[2] && view_data.sums[3]) {
        const int from = std::clamp(view.offset, 0, n),
                  to = std::clamp(view.offset + view.length, 0, n);
        double sum = 0;
        for (int i = from; i < to; ++i)
            sum += averaged_value(view_data.sums[2][i], view_data.sums[3][i], 1.0);
        const double per_count = 1.0 / counts_per_volt() / amp_gain_of_result() / W;
        mean = to > from ? sum / (to - from) * per_count : 0.0;
    }
    const latency_box_input in{view_data.rate,
                               view_data.marks[mark_t0],
                               static_cast<int16_t>(c),
                               v,
                               w,
                               at(2, c),
                               at(2, v),
                               at(3, v),
                               at(2, w),
                               at(3, w),
                               counts_per_volt(),
                               amp_gain_of_result(),
                               W,
                               mean,
                               screen.header.list_type};
    const latency_box_lines l = latency_box_text(in);
    for (int k = 0; k < 5; ++k)
        info_row(1 + k + (k >= 3 ? 1 : 0), l.lines[k]);
}

void review_summary_panel(int label) {
    if (!screen.bin) {
        summary_panel(label, screen.not_saved ? not_saved_name : screen.name);
        if (!screen.template_shown) return;
        // The template's own acceptance and time: its event slot (9 from A, 10 from B, 0 from the
        // operator).
        const int slot = abr.template_status == 1 ? 9 : abr.template_status == 2 ? 10 : 0;
        const abr_event& e = abr.params.events[slot];
        char text[abr_text_bytes + 2];
        acceptance_text(e.accepted_sets, e.sets_collected, text + 1, sizeof text - 1);
        text[0] = ' ';
        panel_text(side_plot_panel, 6, 0, text);
        panel_text(
            side_text_panel, 5, 0,
            text_format(" %d sec", static_cast<int>(std::lround(e.time_ms / 1000.0))).c_str());
        return;
    }
    const screen_box& top = side_text_panel;
    const screen_box& bottom = side_plot_panel;
    const char* base = screen.name;
    for (const char* p = screen.name; *p; ++p)
        if (*p == '/') base = p + 1;
    const double ms = ms_per_sample(screen.header.rate);
    if (top.right > top.left) {
        box_draw(top);
        panel_text(top, 0, 0, "Filename:");
        panel_text(top, 1, 0, text_format(" %s", base).c_str());
        panel_text(top, 2, 0, "Test Date:");
        panel_text(top, 3, 0, text_format(" %s", screen.header.test_date).c_str());
        panel_text(top, 4, 0, "Test Time:");
        panel_text(top, 5, 0, text_format(" %d sec", screen.header.run_time).c_str());
        panel_text(top, 6, 0, summary_label(label));
    }
    if (bottom.right > bottom.left) {
        box_draw(bottom);
        panel_text(bottom, 0, 0,
                   text_format("LevSig=%3.0f dB", screen.record.signal_level).c_str());
        panel_text(bottom, 1, 0,
                   text_format("LevMask=%3.0f dB", screen.record.masker_level).c_str());
        panel_text(bottom, 2, 0,
                   text_format("T1=%4.1f ms", screen.header.params.window_start * ms).c_str());
        panel_text(bottom, 3, 0,
                   text_format("T2=%4.1f ms", screen.header.params.window_end * ms).c_str());
        panel_text(bottom, 4, 0, text_format("Parameter #%d", screen.record.item).c_str());
    }
}

void termination_lines() {
    const abr_params& p = screen.bin ? screen.header.params : abr.params;
    char text[64];
    termination_text(end_code(), text, sizeof text);
    const int c = table_column();
    const auto occurred = [&p](int code) {
        return (static_cast<uint16_t>(p.event_bits) >> code) & 1;
    };
    panel_text(info_panel, 5, c, text);
    panel_text(info_panel, 6, c,
               occurred(QE_OPERATOR_OK) ? text_format("+ Oper. O.K. at %.0f s",
                                                      p.events[QE_OPERATOR_OK].time_ms / 1000.0)
                                              .c_str()
                                        : "- No oper. O.K.");
    panel_text(info_panel, 7, c,
               occurred(QE_MAX_PAIRS)
                   ? text_format("+ Max. sweeps at %.0f s", p.events[QE_MAX_PAIRS].time_ms / 1000.0)
                         .c_str()
                   : "- Not max. sweeps");
}

void marked_spectra() {
    const screen_box& box = side_plot_panel;
    if (box.right <= box.left) return;
    box_draw(box);
    const int x = view_data.marked_channel ? 1 : 0;
    const float* s1 = view_data.sums[2 * x];
    const float* s2 = view_data.sums[2 * x + 1];
    // The spectrum workspace follows the working sweep length: a result of another length
    // shows none.
    if (!s1 || !s2 || view_data.points < 2 || view_data.points != settings.work.size) return;
    const int pairs = screen.bin ? std::max(1, static_cast<int>(screen.record.sweeps))
                                 : std::max(1, static_cast<int>(abr.header.pairs));
    if (spectrum_workspace(1) < 2) return;
    static constexpr int trace_colour[2] = {LIGHTRED, LIGHTBLUE};
    if (spectrum_of_average(s1, s2, static_cast<float>(pairs), AVERAGE_SUM) > 0 &&
        power_spectrum() > 0)
        spectrum_show(spectrum.values, spectrum.M, settings.FFTkHz, settings.FFTdB, trace_colour[x],
                      1);
    // The difference: second minus first sub-average.
    if (spectrum_of_average(s2, s1, static_cast<float>(pairs), AVERAGE_DIFFERENCE) > 0 &&
        power_spectrum() > 0)
        spectrum_show(spectrum.values, spectrum.M, settings.FFTkHz, settings.FFTdB,
                      x == 0 ? WHITE : YELLOW, 0);
}

// [SECTION] The Edit screen

void edit_abr() {
    review_screens_reset();
    const char* current = loaded.kind == LOADED_ABR ? loaded.name : abr.data_file_name;
    screen.not_saved = std::strcmp(current, not_saved_name) == 0;
    copy_text(screen.name, screen.not_saved ? abr_work_file : current);
    if (std::strcmp(last_reviewed.name, screen.name) != 0)
        copy_text(last_reviewed.before, last_reviewed.name);
    token_file* file = open_abr(screen.name, 1);
    if (!file || load_abr(*file) != 0) {
        if (file) tclose(file);
        status_show("Open Error");
        event_wait();
        return;
    }
    // Loading names the file it read: a result kept in the work file is still "Not Saved" (the
    // File menu names it when it is saved).
    if (screen.not_saved) copy_text(abr.data_file_name, not_saved_name);
    if (abr.records == 1) {
        tclose(file);
        return;
    }
    restore_result_settings();
    test_working_copies();
    std::memcpy(screen.start_image, file->header, sizeof screen.start_image);
    // The final sums and, when the test took a template, records 7 to 10.
    const int n = abr.size;
    const float* finals[4] = {abr.A1, abr.A2, abr.B1, abr.B2};
    for (int k = 0; k < 4; ++k)
        std::copy(finals[k], finals[k] + n, original_sums + k * n);
    if (abr.records >= 10)
        for (int k = 0; k < 4; ++k)
            load_record(*file, 7 + k, template_sums + k * n);
    tclose(file);

    review_reset();
    view_from_abr();
    make_suggestion();
    redraw_all();
    run_screen();

    if (screen.template_shown) show_sums(0);  // the result keeps its final sums
    marks_into_result();
    note_reviewed_ear();
    if (abr_block_changed() && !screen.not_saved && ask_save()) save_abr_marks(screen.name);
}

int save_abr_marks(const char* name) {
    unsigned char image[token_header_bytes];
    image_with_marks(image);
    const std::string work = std::string(name) + ".tmp";
    if (patch_file(name, work.c_str(), 0, image, sizeof image) != 0) {
        press_any_key({"The marks could not be saved in", name, "The file is as it was."});
        return 1;
    }
    std::memcpy(screen.start_image, image, sizeof image);
    return 0;
}

// [SECTION] The Edit BIN screen

void edit_bin() {
    review_screens_reset();
    screen.bin = 1;
    const char* current = loaded.kind == LOADED_BIN ? loaded.name : "";
    screen.not_saved = std::strcmp(current, not_saved_name) == 0;
    copy_text(screen.name, screen.not_saved ? bin_work_file : current);
    bin_reader f{};
    if (bin_open_read(f, screen.name) != BIN_OK) {
        status_show("BIN file Open Error");
        event_wait();
        return;
    }
    screen.header = f.header;
    bin_close_read(f);
    if (load_bin_item(0) != 0) {
        status_show("BIN file Open Error");
        event_wait();
        return;
    }
    review_reset();
    make_suggestion();
    redraw_all();
    run_screen();
    if (review.marks_changed && !screen.not_saved && ask_save()) save_bin_marks();
}

int save_bin_marks() {
    unsigned char fixed[bin_fixed_bytes];
    bin_record r = screen.record;
    std::copy(view_data.marks, view_data.marks + bin_mark_count, r.marks);
    bin_encode_record(fixed, r);
    const int64_t at = bin_record_offset(screen.header.size, screen.item) + br_marks;
    const std::string work = std::string(screen.name) + ".tmp";
    if (patch_file(screen.name, work.c_str(), at, fixed + br_marks, bin_fixed_bytes - br_marks) !=
        0) {
        press_any_key({"The marks could not be saved in", screen.name, "The file is as it was."});
        return 1;
    }
    screen.record = r;
    review_reset();
    write_dat();
    return 0;
}

// [SECTION] The chooser

namespace {

struct chooser_rows {
    std::vector<chooser_item> items;
    int current = 0;  // the highlighted item
    int first = 0;    // the first visible item
};

screen_box chooser_box(int rows) {
    const int left = main_plot.left + 20, top = main_plot.top + 10;
    return {left, top, left + 60 * char_width, top + (rows + 2) * line_height + 4, BLACK, WHITE};
}

void chooser_draw(const chooser_rows& c, int list_type) {
    const int rows = std::min<int>(chooser_visible, static_cast<int>(c.items.size()));
    const screen_box box = chooser_box(std::max(1, rows));
    box_draw(box);
    panel_text(box, 0, 0, chooser_heading(list_type));
    for (int k = 0; k < rows; ++k) {
        const int i = c.first + k;
        screen_box line = box;
        if (i == c.current) line = {box.left, box.top, box.right, box.bottom, WHITE, BLUE};
        panel_text(line, 1 + k, 0, chooser_row(list_type, c.items[i]).c_str());
    }
}

// The record list of the BIN file as chooser items.
std::vector<chooser_item> chooser_items() {
    std::vector<chooser_item> items;
    bin_reader f{};
    if (bin_open_read(f, screen.name) != BIN_OK) return items;
    for (int i = 0; i < f.held; ++i) {
        bin_record r{};
        if (bin_read_record(f, i, r, nullptr) != 0) break;
        items.push_back({r.item, r.signal_freq, r.signal_level, r.signal_duration, r.masker_freq,
                         r.masker_level, r.masker_duration, r.sweeps});
    }
    bin_close_read(f);
    return items;
}

}  // namespace

int chooser_step(int code, int row_clicked, int count, int& current, int& first) {
    if (count <= 0) return -1;
    const int visible = std::min(chooser_visible, count);
    const int last_first = count - visible;
    switch (code) {
        case KEY_UP:
            if (current > 0) --current;
            break;
        case KEY_DOWN:
            if (current < count - 1) ++current;
            break;
        case KEY_PGUP:
            first = std::max(0, first - chooser_visible);
            current = first;
            break;
        case KEY_PGDN:
            first = std::min(last_first, first + chooser_visible);
            current = first + visible - 1;
            break;
        case KEY_HOME: current = first; break;
        case KEY_END: current = first + visible - 1; break;
        case KEY_CTRL_HOME: current = 0; break;
        case KEY_CTRL_END: current = count - 1; break;
        case 13: return current;
        case EV_CLICK:
            if (row_clicked < 0) return -2;  // outside: closed without a choice
            if (row_clicked >= visible) return -1;
            if (first + row_clicked == current) return current;
            current = first + row_clicked;
            break;
        case EV_QUIT:
        case KEY_ESC: return -2;
        default: return -1;
    }
    // The window follows the highlight one row at a time at its edges.
    if (current < first) first = current;
    if (current >= first + visible) first = current - visible + 1;
    return -1;
}

int choose_parameter() {
    chooser_rows c;
    c.items = chooser_items();
    if (c.items.empty()) {
        const screen_box box = chooser_box(1);
        box_draw(box);
        panel_text(box, 0, 0, "ERROR: could not read parameter list");
        event_wait();
        return 0;
    }
    c.current = std::clamp(screen.item, 0, static_cast<int>(c.items.size()) - 1);
    c.first = std::max(0, std::min(c.current, static_cast<int>(c.items.size()) - chooser_visible));
    const int list_type = screen.header.list_type;
    for (;;) {
        chooser_draw(c, list_type);
        const int code = event_wait();
        int row = -1;
        if (code == EV_CLICK) {
            const mouse_point m = mouse_position();
            const screen_box box =
                chooser_box(std::min<int>(chooser_visible, static_cast<int>(c.items.size())));
            if (m.x >= box.left && m.x <= box.right && m.y >= box.top && m.y <= box.bottom) {
                // Row k's text sits at top + (k + 2) * line_height + 2; the row is the band above.
                row = (m.y - box.top - 2) / line_height - 1;
                if (row < 0) row = chooser_visible;  // the heading: nothing
            }
        }
        const int chosen =
            chooser_step(code, row, static_cast<int>(c.items.size()), c.current, c.first);
        if (chosen == -2) return 0;
        if (chosen >= 0) {
            if (load_bin_item(chosen) != 0) return 0;
            return c.items[chosen].number;
        }
    }
}

// [SECTION] The latency page

void latency_page(const char* name) {
    review_screens_reset();
    copy_text(screen.name, name);
    token_file* file = open_abr(name, 1);
    if (!file) return;
    if (load_abr(*file) != 0 || token_records(*file) == 1) {
        tclose(file);
        return;
    }
    std::memcpy(screen.start_image, file->header, sizeof screen.start_image);
    tclose(file);
    restore_result_settings();
    test_working_copies();
    status_show(name);
    screen_layout();
    view_from_abr();
    latency_heading(0);
    summary_panel(0, name);
    replay_history(1);
    quality_lines();
    marked_spectra();
    latency_text_lines();
    view_draw();
    view_labels();
    if (view_data.points > 0) view_cursor();
}

int write_log() {
    return write_log_of(screen.name);
}

int write_dat() {
    return write_dat_of(screen.name);
}

void review_screens_reset() {
    screen = screen_state{};
}
