// The stimulus record, its settings, the level rule and the operator dialogs of the module.
#include "stimulus/stimulus.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/rounding.h"
#include "base/settings.h"
#include "base/text_field.h"
#include "datafiles/le.h"
#include "stimulus/stimulus_output.h"
#include "ui/display_layout.h"
#include "ui/menu.h"
#include "ui/screen.h"

stimulus_params stim_params;
float out_atten[2] = {80.0f, 80.0f};  // the start value; stimulus_reset restores it
float test_level;
int16_t stim_buffer[stim_buffer_capacity];
int16_t stim_master[stim_master_capacity];
char stim_name[stim_name_bytes];
stimulus_memo stim_memo;
cal_table cal_tables[2];

namespace {

int screen_box_dialog(int mode, int n, const char* const* lines) {
    return decide_lines(mode, n, lines);
}

// The retype prompt in the message panel: the line, then the prompt and the edit field.
void screen_retype(const char* line, char* name, int width) {
    const screen_box& box = message_panel;
    const int saved = save_under(box.left, box.top, box.right, box.bottom);
    const panel_scope scope;
    const int x = box_draw(box);
    const int y = box.top + line_height;
    text_printf(x, y, "%s", line);
    static constexpr char prompt[] = "Please retype stimulus file name: ";
    text_printf(x, y + line_height, "%s", prompt);
    char edit[edit_buffer_size];
    copy_text(edit, name);
    const int x_field = x + static_cast<int>(sizeof prompt - 1) * char_width;
    const int got = field_edit(x_field, y + line_height, width, 0, KIND_TEXT, edit);
    if (saved) restore_under();
    edit[width] = 0;
    copy_text(name, static_cast<std::size_t>(width) + 1, got > 0 ? edit : "");
}

constexpr stimulus_dialogs screen_dialogs{screen_box_dialog, screen_retype};
stimulus_dialogs dialogs = screen_dialogs;

int clamp_choice(int index, int count) {
    return index < 0 || index >= count ? 0 : index;
}

}  // namespace

void stimulus_reset() {
    stim_params = stimulus_params{};
    out_atten[0] = out_atten[1] = 80.0f;
    test_level = 0.0f;
    std::memset(stim_buffer, 0, sizeof stim_buffer);
    std::memset(stim_master, 0, sizeof stim_master);
    stim_name[0] = 0;
    stim_memo = stimulus_memo{};
    for (cal_table& t : cal_tables) {
        t.n = 0;
        t.rate = 0;
        std::fill(std::begin(t.H), std::end(t.H), 0.0f);
    }
    dialogs = screen_dialogs;
    stim_applied_rate = 0;
    dsp_params = dsp_param_block{};
}

const char* stim_type_label(int type) {
    static const char* const labels[] = {"Not Present", "File",       "Click", "Tone Burst",
                                         "Ramp. Tone",  "Cont. Tone", "Chirp"};
    return type >= 0 && type <= STIM_CHIRP ? labels[type] : "?";
}

void stim_set_dialogs(const stimulus_dialogs& d) {
    dialogs.box = d.box ? d.box : screen_dialogs.box;
    dialogs.retype = d.retype ? d.retype : screen_dialogs.retype;
}

int stim_box(int mode, int n, const char* const* lines) {
    return dialogs.box(mode, n, lines);
}

int stim_message(std::initializer_list<const char*> lines) {
    const key_message m = press_any_key_lines(lines);
    return stim_box(0, m.count, m.lines);
}

void stim_retype(const char* line, char* name, int width) {
    dialogs.retype(line, name, width);
}

void stim_apply_settings() {
    const settings_record& s = settings;
    stimulus_params& p = stim_params;
    p.rate = s.rate;
    p.size = s.size;
    p.signal_choice = static_cast<int16_t>(clamp_choice(s.Signal_Type, 3));
    settings.work.rate = stim_rate_in_use(s.rate);
    test_level = s.Stim_Level;

    char name[64];
    switch (p.signal_choice) {
        case 0:
            p.level[0] = s.Stim_Level;
            copy_text(stim_name, field_text(s.stimulus));
            break;
        case 1:
            p.level[0] = s.Click_Level;
            p.duration[0] = s.Click_Duration;
            std::snprintf(name, sizeof name, "Click:%.1fms", s.Click_Duration);
            copy_text(stim_name, name);
            break;
        default:
            p.level[0] = s.Signal_Level;
            p.duration[0] = s.Signal_Duration;
            std::snprintf(name, sizeof name, "Tone:%.1fms", s.Signal_Duration);
            copy_text(stim_name, name);
            break;
    }

    p.type[0] = signal_type_codes[p.signal_choice];
    p.type[1] = masker_type_codes[clamp_choice(s.Masker_Type, 3)];
    p.window[0] = static_cast<int16_t>(s.Window_Choice == WINDOW_SQUARE ? 0 : 1);
    p.window[1] = WINDOW_SQUARE;
    p.freq[0] = s.Signal_Frequency;
    p.freq[1] = s.Masker_Frequency;
    p.start[0] = s.Signal_Start;
    p.start[1] = 0;
    p.ramp[0] = 0;
    p.ramp[1] = s.Masker_Ramp;
    p.phase[0] = p.phase[1] = 0;
    p.atten[0] = out_atten[0];
    p.atten[1] = out_atten[1];

    // The masker's own dialog level and duration hold in single tests; list items overwrite
    // them. Without a usable calibration the masker keeps the working attenuation.
    p.level[1] = s.Masker_Level;
    p.duration[1] = s.Masker_Duration;
    if (p.type[1] != STIM_NONE) stim_attenuation(1, 1);
}

int stim_level_in_ear(int index) {
    if (index < 0 || index > 1) return 0;
    const int type = stim_params.type[index];
    return settings.Calibration_Type == 1 &&
           (type == STIM_BURST || type == STIM_RAMPED || type == STIM_CONTINUOUS);
}

int stim_attenuation(int index, int quiet) {
    if (index < 0 || index > 1) return STIM_BAD_LENGTH;
    stimulus_params& p = stim_params;
    double a;
    if (stim_level_in_ear(index)) {
        // The attenuation that brings a full-scale sine to the peak of level dB SPL at the probe.
        const cal_table& t = cal_tables[index];
        double atten = NAN;
        if (t.n > 0 && t.n <= cal_table_capacity && t.rate > 0) {
            const double k = frequency_bin(p.freq[index], t.n, t.rate);
            if (k >= 0 && k < t.n / 2 && std::isfinite(t.H[static_cast<int>(k)]) &&
                t.H[static_cast<int>(k)] > 0) {
                const double A = static_cast<double>(settings.AD_sensitivity) *
                                 settings.MP_sensitivity / t.H[static_cast<int>(k)];
                atten = 20 * std::log10(stim_full_scale / (std::pow(10.0, p.level[index] / 20.0) *
                                                           std::sqrt(2.0) * 2e-5 * A));
            }
        }
        if (!std::isfinite(atten)) {
            if (!quiet) {
                char line[80];
                std::snprintf(line, sizeof line, "The calibration of output %d is missing or",
                              index + 1);
                char line2[80];
                std::snprintf(line2, sizeof line2, "invalid at %.0f Hz: the item is not played.",
                              static_cast<double>(p.freq[index]));
                stim_message({line, line2});
            }
            return STIM_NO_CALIBRATION;
        }
        a = atten;
    } else {
        a = static_cast<double>(settings.MAX_level) - p.level[index];
    }
    if (std::isnan(a)) a = stim_max_attenuation;
    p.atten[index] = static_cast<float>(std::clamp(a, 0.0, double{stim_max_attenuation}));
    return STIM_OK;
}

double frequency_bin(double f, int n, int rate) {
    return round_half_away(static_cast<double>(n) * f / rate);
}

float stim_snap_frequency(float f, int n, int rate) {
    if (!(n > 0 && rate > 0) || !std::isfinite(f)) return f;
    return static_cast<float>(frequency_bin(f, n, rate) * rate / n);
}

void stim_toggle_polarity() {
    const int n = std::clamp(settings.work.size, 0, stim_master_capacity);
    for (int t = 0; t < n; ++t)
        stim_master[t] = stim_negated(stim_master[t]);
}
