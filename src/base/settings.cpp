// The settings record, the printer setup and the one table of their keys: accept rules and
// built-in defaults.
#include "base/settings.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "base/ini_tokenizer.h"
#include "base/text_field.h"
#include "base/version.h"

settings_record settings;
printer_record printer;

namespace {

// [SECTION] Ranges

constexpr double float_max = std::numeric_limits<float>::max();
constexpr double int16_max = std::numeric_limits<int16_t>::max();
constexpr double int_max = std::numeric_limits<int>::max();
constexpr double int_min = std::numeric_limits<int>::min();

constexpr setting_range any_real{-float_max, float_max, false, false};
constexpr setting_range positive{0.0, float_max, true, false};
constexpr setting_range non_negative{0.0, float_max, false, false};
constexpr setting_range any_int{int_min, int_max, false, false};
constexpr setting_range positive_int{1.0, int_max, false, false};
constexpr setting_range positive_int16{1.0, int16_max, false, false};

constexpr setting_range between(double lo, double hi) {
    return {lo, hi, false, false};
}

// Levels in dB (SPL, peSPL or nHL): from below the best hearing threshold to beyond what an
// earphone plays. The highest output level and the reference of 0 dB nHL have narrower ranges
// of their own, and attenuations stay within the outputs' range.
constexpr setting_range level_db = between(-20, 140);
constexpr setting_range max_level_db = between(40, 140);
constexpr setting_range nhl_reference_db = between(0, 60);
constexpr setting_range attenuation_db = between(0, max_attenuation_db);
constexpr setting_range indices(std::span<const char* const> names) {
    return between(0.0, static_cast<double>(names.size()) - 1.0);
}

// [SECTION] Names of the list and letter keys

const char* const quality_names[] = {"Fsp", "Scor", "Repr", "SNR", "Fmp"};
const char* const hpf_names[] = {"1", "10", "30", "50", "100", "150", "300", "500"};
const char* const lpf_names[] = {"30", "100", "300", "500", "1000", "1500", "3000", "5000"};
const char* const gain_names[] = {"30", "50", "75", "100", "150", "200", "250", "300"};
const char* const pregain_names[] = {"1000", "50"};
const char* const coupling_names[] = {"AC", "DC"};
const char* const notch_names[] = {"In", "Out"};
const char* const printer_type_names[] = {"PostScript", "PCL"};  // colour PostScript: dialog only
const char* const orient_names[] = {"Landscape", "Portrait"};
const char* const paper_names[] = {"A4", "Letter"};

const char* const reject_letters[] = {"N", "M", "R"};
const char* const filter_letters[] = {"N", "Z"};
const char* const polarity_letters[] = {"N", "R"};
const char* const channel_letters[] = {"Aa", "Bb"};

// The entries of the dialog-only choices.
const char* const unit_names[] = {"V", "Pa"};
const char* const points_names[] = {"ALL", "128", "256", "512"};
const char* const track_names[] = {"PQM", "AQM", "Nsp", "Nav"};
const char* const no_yes_names[] = {"No", "Yes"};
const char* const correlate_names[] = {"TEMPLATE", "REPLICATION"};
const char* const signal_names[] = {"File", "Click", "Tone Burst"};
const char* const masker_names[] = {"Not Present", "Cont. Tone", "Ramp. Tone"};
const char* const calibration_names[] = {"Cavity", "In-the-Ear"};
const char* const stim_polarity_names[] = {"ORIGINAL", "REVERSED"};
const char* const window_names[] = {"Square", "Blackman"};
const char* const tone_channel_names[] = {"A", "B"};
const char* const electrode_names[] = {"Reversed", "Normal"};
const char* const ear_names[] = {"Left", "Right"};

// The values of the weighting rule, for its notices.
const char* const weighting_names[] = {"NO", "RMS", "VAR", "SPVAR", "SPRMS"};

// [SECTION] Rules of their own

// 0 redraws on request only.
std::optional<double> refresh_rule(double number, const char* text) {
    // Compared before rounding to a float.
    if (ini_is_number(text) && number >= 0.0 && number < 600.0) return number;
    return std::nullopt;
}

std::optional<double> input_sign_rule(double number, const char* text) {
    if (text[0] && std::strchr("ADWTM", text[0])) return 1.0;
    if (text[0] == 'P') return -1.0;
    return std::trunc(number) == 2.0 ? -1.0 : 1.0;  // an integer key: 2.5 reads as 2
}

std::optional<double> channel_bits_rule(double, const char* text) {
    int bits = (std::strchr(text, 'A') ? 1 : 0) | (std::strchr(text, 'B') ? 2 : 0);
    return bits ? bits : 3;
}

// The first letter, else the third: "SPVAR" and "SPRMS" share their first two.
std::optional<double> weighting_rule(double, const char* text) {
    char first = text[0];
    char third = (first && text[1]) ? text[2] : '\0';
    if (first == '0' || first == 'N') return WT_NO;
    if (first == '1' || first == 'R') return WT_RMS;
    if (first == '2' || first == 'V') return WT_VAR;
    if (first == '3' || third == 'V') return WT_SPVAR;
    if (first == '4' || third == 'R') return WT_SPRMS;
    return std::nullopt;
}

// [SECTION] Record makers, one per kind

constexpr auto none = ini_section::none;
constexpr auto sys = ini_section::system;
constexpr auto prn = ini_section::printer;
constexpr auto abr = ini_section::abr;
constexpr auto tone = ini_section::tone;

template <class T>
constexpr setting_key integer(ini_section sec, const char* key, T& field, setting_range r,
                              double def) {
    return {sec, key, &field, setting_kind::integer, r, def, nullptr, false, {}, nullptr};
}
constexpr setting_key real(ini_section sec, const char* key, float& field, setting_range r,
                           double def) {
    return {sec, key, &field, setting_kind::real, r, def, nullptr, false, {}, nullptr};
}
constexpr setting_key percent(ini_section sec, const char* key, float& field, double def) {
    return {sec, key, &field, setting_kind::percent, positive, def, nullptr, false, {}, nullptr};
}
constexpr setting_key flag(ini_section sec, const char* key, int& field, double def) {
    return {sec, key, &field, setting_kind::flag, between(0, 1), def, nullptr, false, {}, nullptr};
}
template <std::size_t N>
constexpr setting_key word(ini_section sec, const char* key, char (&field)[N], const char* def,
                           setting_kind kind = setting_kind::word, bool rest_of_line = false) {
    return {sec, key, text_ref{field, N}, kind, {}, 0.0, def, rest_of_line, {}, nullptr};
}
constexpr setting_key choice(setting_kind kind, ini_section sec, const char* key, int& field,
                             std::span<const char* const> names, double def, setting_range r) {
    return {sec, key, &field, kind, r, def, nullptr, false, names, nullptr};
}
// The range may be wider than the names when the dialogs offer more choices than the INI file.
constexpr setting_key list(ini_section sec, const char* key, int& field,
                           std::span<const char* const> names, double def,
                           std::optional<setting_range> r = std::nullopt) {
    return choice(setting_kind::list, sec, key, field, names, def, r ? *r : indices(names));
}
constexpr setting_key letter(ini_section sec, const char* key, int& field,
                             std::span<const char* const> letters, double def) {
    return choice(setting_kind::letter, sec, key, field, letters, def, indices(letters));
}
constexpr setting_key rule(ini_section sec, const char* key, int& field, setting_rule r,
                           setting_range range, double def,
                           std::span<const char* const> names = {}) {
    return {sec, key, &field, setting_kind::rule, range, def, nullptr, false, names, r};
}
constexpr setting_key rule(ini_section sec, const char* key, float& field, setting_rule r,
                           setting_range range, double def) {
    return {sec, key, &field, setting_kind::rule, range, def, nullptr, false, {}, r};
}
constexpr setting_key ignored(ini_section sec, const char* key) {
    return {sec, key, {}, setting_kind::ignored, {}, 0.0, nullptr, false, {}, nullptr};
}

// [SECTION] The table

constexpr auto& s = settings;
constexpr auto& p = printer;

// clang-format off
constexpr setting_key table[] = {
    real(sys, "MP_sensitivity", s.MP_sensitivity, positive, 5),
    real(sys, "AD_sensitivity", s.AD_sensitivity, positive, 9400),
    real(sys, "DA1_sensitivity", s.DA1_sensitivity, positive, 1700),
    real(sys, "DA2_sensitivity", s.DA2_sensitivity, positive, 1700),
    real(sys, "LS1_sensitivity", s.LS1_sensitivity, positive, 2),
    real(sys, "LS2_sensitivity", s.LS2_sensitivity, positive, 2),
    rule(sys, "Refresh", s.Refresh, refresh_rule, {0, 600, false, true}, 0),  // 0: on request
    ignored(sys, "GREG"),
    ignored(sys, "AD_type"),
    word(sys, "DSP_code", s.DSP_code, ""),
    rule(sys, "DSP", s.DSP, input_sign_rule, between(-1, 1), 1),
    letter(sys, "MP_channel", s.MP_channel, channel_letters, 0),
    rule(sys, "EP_channel", s.EP_channel, channel_bits_rule, between(1, 3), 3),
    real(sys, "EP_start", s.EP_start, any_real, 0),
    integer(sys, "Round_trip", s.Round_trip, between(0, 1), 0),

    word(prn, "Port", p.Port, "screen.ps", setting_kind::nonempty_word),
    list(prn, "Type", p.Type, printer_type_names, PRINT_COLOR_POSTSCRIPT,
         between(PRINT_POSTSCRIPT, PRINT_COLOR_POSTSCRIPT)),
    list(prn, "Orient", p.Orient, orient_names, ORIENT_PORTRAIT),
    word(prn, "Label", p.Label, owner_line, setting_kind::word, true),
    list(prn, "Paper", p.Paper, paper_names, PAPER_A4),  // the PDF report's page

    // The rate is snapped to the nearest rate of the audio device when a test applies it.
    integer(abr, "rate", s.rate, between(100, int_max), 32000),
    integer(abr, "sweeps", s.sweeps, between(1, max_sweeps_per_set), 20),
    integer(abr, "sets", s.sets, positive_int16, 100),
    integer(abr, "size", s.size, between(1, max_test_points), 1024),
    word(abr, "stimulus", s.stimulus, ""),
    real(abr, "limit", s.limit, positive, 1500),  // mV at the analogue input
    real(abr, "Time1", s.Time1, positive, 4),
    real(abr, "Time2", s.Time2, positive, 14),
    real(abr, "Target", s.Target, level_db, 68),
    integer(abr, "FFTkHz", s.FFTkHz, positive_int16, 2),
    integer(abr, "FFTdB", s.FFTdB, positive_int16, 40),
    real(abr, "Tolerance", s.Tolerance, positive, 3),
    integer(abr, "chk_swps", s.chk_swps, positive_int16, 20),
    real(abr, "chk_atten", s.chk_atten, attenuation_db, 31.5),
    real(abr, "F1", s.F1, any_real, 0),
    real(abr, "F2", s.F2, any_real, 0),
    real(abr, "MAX_level", s.MAX_level, max_level_db, 70),
    real(abr, "Xrange", s.Xrange, positive, 16),
    real(abr, "Yrange", s.Yrange, positive, 0.000002),
    rule(abr, "Wt_Av", s.Wt_Av, weighting_rule, between(WT_NO, WT_SPRMS), WT_VAR,
         weighting_names),
    letter(abr, "Reject_Mode", s.Reject_Mode, reject_letters, REJECT_RAW),
    integer(abr, "Min_Sets", s.Min_Sets, positive_int, 20),
    real(abr, "VR1", s.VR1, positive, 2),
    real(abr, "VR2", s.VR2, positive, 3),
    percent(abr, "repr1", s.repr1, 0.6),
    percent(abr, "repr2", s.repr2, 0.9),
    real(abr, "Tone_Freq", s.Tone_Freq, positive, 1000),
    real(abr, "Tone_Level", s.Tone_Level, level_db, 65),
    integer(abr, "Run_mode", s.Run_mode, between(RUN_REAL_TIME, RUN_PLAYBACK), RUN_REAL_TIME),
    word(abr, "Record_File", s.Record_File, "record.swp"),
    list(abr, "AQM", s.AQM, quality_names, QM_FSP),
    list(abr, "PQM", s.PQM, quality_names, QM_FMP),
    letter(abr, "Filter", s.Filter, filter_letters, 0),
    integer(abr, "Nmp", s.Nmp, between(1, 31), 5),
    real(abr, "NHL_level", s.NHL_level, nhl_reference_db, 35),
    list(abr, "EPA_HPF", s.EPA_HPF, hpf_names, 1),
    list(abr, "EPA_LPF", s.EPA_LPF, lpf_names, 1),
    list(abr, "EPA_AGN", s.EPA_AGN, gain_names, 4),
    list(abr, "EPA_PGN", s.EPA_PGN, pregain_names, 0),
    list(abr, "EPA_ACC", s.EPA_ACC, coupling_names, 0),
    list(abr, "EPA_NTF", s.EPA_NTF, notch_names, 1),
    integer(abr, "PQM_Stop", s.PQM_Stop, between(0, 6), 0),  // 3, 4, 6: on input B
    integer(abr, "OK_Stop", s.OK_Stop, between(0, 2), 0),
    flag(abr, "Make_Template", s.Make_Template, 1),
    word(abr, "List", s.List, ""),
    real(abr, "cal_atten", s.cal_atten, attenuation_db, 11.5),
    letter(abr, "polarity", s.polarity, polarity_letters, 0),
    integer(abr, "cal_type", s.cal_type, between(0, int_max), 0),
    integer(abr, "cal_swps", s.cal_swps, positive_int16, 20),
    integer(abr, "chk_size", s.chk_size, between(1, max_test_points), 1024),
    integer(abr, "check_signal", s.check_signal, any_int, 0),
    integer(abr, "EPA_FLAG", s.EPA_FLAG, any_int, 0),
    real(abr, "RN_target", s.RN_target, non_negative, 0),
    word(abr, "EPA_program", s.EPA_program, "optiamp"),
    real(abr, "RN_absent", s.RN_absent, positive, 25),
    word(abr, "Stop_Table", s.Stop_Table, ""),
    integer(abr, "Stage_Pairs", s.Stage_Pairs, between(0, int16_max), 0),

    integer(tone, "rate", s.tone.rate, positive_int, 32000),
    integer(tone, "size", s.tone.size, positive_int16, 1024),
    real(tone, "frequency", s.Tone_Freq, positive, 1000),  // shares [ABR] Tone_Freq
    real(tone, "level", s.Tone_Level, {0, 140, true, false}, 65),  // shares [ABR] Tone_Level
    real(tone, "duration", s.tone.duration, positive, 1),
    ignored(tone, "ramp"),

    list(none, nullptr, s.Display_Units, unit_names, 1),
    list(none, nullptr, s.Points_Displayed, points_names, 0),
    list(none, nullptr, s.First_Track, track_names, 0),
    list(none, nullptr, s.Show_QM, no_yes_names, 0),
    list(none, nullptr, s.Correlate_With, correlate_names, 0),
    list(none, nullptr, s.Signal_Type, signal_names, 1),
    list(none, nullptr, s.Masker_Type, masker_names, 0),
    list(none, nullptr, s.Calibration_Type, calibration_names, 1),
    list(none, nullptr, s.Stim_Polarity, stim_polarity_names, 0),
    list(none, nullptr, s.Window_Choice, window_names, 1),
    real(none, nullptr, s.Stim_Level, level_db, 0),
    real(none, nullptr, s.Click_Duration, any_real, 0.1),
    real(none, nullptr, s.Click_Level, level_db, 0),
    real(none, nullptr, s.Signal_Frequency, any_real, 1000),
    real(none, nullptr, s.Signal_Level, level_db, 0),
    real(none, nullptr, s.Signal_Duration, any_real, 2),
    real(none, nullptr, s.Signal_Start, any_real, 0),
    real(none, nullptr, s.Masker_Frequency, any_real, 1000),
    real(none, nullptr, s.Masker_Level, level_db, 0),
    real(none, nullptr, s.Masker_Duration, any_real, 100),
    real(none, nullptr, s.Masker_Ramp, any_real, 2),
    list(none, nullptr, s.Tone_Channel, tone_channel_names, 0),
    list(none, nullptr, s.Electrode_Polarity, electrode_names, 1),
    list(none, nullptr, s.Ear_Choice, ear_names, 0),
    word(none, nullptr, s.ini_file, "evoka.ini"),  // set by the command line
    word(none, nullptr, s.ini_read, ""),           // set by the settings reader
    word(none, nullptr, p.title, program_caption),
    word(none, nullptr, p.creator, print_creator),
};
// clang-format on

constexpr int key_count(ini_section section) {
    int n = 0;
    for (const setting_key& k : table)
        n += k.section == section ? 1 : 0;
    return n;
}
static_assert(key_count(sys) == 15 && key_count(prn) == 5);  // the printer's four and Paper
static_assert(key_count(abr) == 57 && key_count(tone) == 6);

// [SECTION] Storing

void store(const setting_field& field, double value) {
    if (int* const* i = std::get_if<int*>(&field))
        **i = static_cast<int>(value);
    else if (int16_t* const* h = std::get_if<int16_t*>(&field))
        **h = static_cast<int16_t>(value);
    else if (float* const* f = std::get_if<float*>(&field))
        **f = static_cast<float>(value);
}

void store_text(const setting_field& field, const char* text) {
    if (const text_ref* t = std::get_if<text_ref>(&field)) copy_text(t->text, t->size, text);
}

// A value that a float cannot hold is refused like one out of range.
setting_outcome take_real(const setting_key& k, double number) {
    if (!(std::fabs(number) <= float_max)) return setting_outcome::out_of_range;  // also NaN
    float f = static_cast<float>(number);
    if (!setting_in_range(k.range, f)) return setting_outcome::out_of_range;
    store(k.field, f);
    return setting_outcome::taken;
}

// Why a number was refused: none given, no number, or one out of range.
setting_outcome number_refused(const char* text) {
    if (!text[0]) return setting_outcome::no_value;
    return ini_is_number(text) ? setting_outcome::out_of_range : setting_outcome::not_a_number;
}

// [SECTION] Notices

// The field's value as the INI file would give it.
void value_text(const setting_key& k, char* out, std::size_t size) {
    double v = 0;
    if (const text_ref* t = std::get_if<text_ref>(&k.field)) {
        std::snprintf(out, size, "%s", t->text);
        return;
    }
    if (int* const* i = std::get_if<int*>(&k.field)) v = **i;
    if (int16_t* const* h = std::get_if<int16_t*>(&k.field)) v = **h;
    if (float* const* f = std::get_if<float*>(&k.field)) v = **f;
    if (!k.names.empty() && v >= 0 && v < static_cast<double>(k.names.size())) {
        const char* name = k.names[static_cast<std::size_t>(v)];
        std::snprintf(out, size, k.kind == setting_kind::letter ? "%.1s" : "%s", name);
    } else {
        std::snprintf(out, size, "%g", k.kind == setting_kind::percent ? v * 100 : v);
    }
}

// "1 to 128", "above 0", "at least 100", "at least 0 and below 600".
void range_text(const setting_key& k, char* out, std::size_t size) {
    const setting_range& r = k.range;
    const double scale = k.kind == setting_kind::percent ? 100 : 1;
    const bool low = r.lo > int_min && r.lo > -float_max;
    const bool high = r.hi < int_max && r.hi < float_max;
    const char* above = r.lo_open ? "above" : "at least";
    const char* below = r.hi_open ? "below" : "at most";
    if (low && high && !r.lo_open && !r.hi_open)
        std::snprintf(out, size, "%g to %g", r.lo * scale, r.hi * scale);
    else if (low && high)
        std::snprintf(out, size, "%s %g and %s %g", above, r.lo * scale, below, r.hi * scale);
    else if (low)
        std::snprintf(out, size, "%s %g", above, r.lo * scale);
    else if (high)
        std::snprintf(out, size, "%s %g", below, r.hi * scale);
    else
        std::snprintf(out, size, "what a float holds");
}

}  // namespace

const char* weighting_name(int mode) {
    return mode >= WT_NO && mode <= WT_SPRMS ? weighting_names[mode] : "?";
}

std::span<const setting_key> setting_keys() {
    return table;
}

bool setting_in_range(const setting_range& r, double v) {
    bool above = r.lo_open ? v > r.lo : v >= r.lo;
    bool below = r.hi_open ? v < r.hi : v <= r.hi;
    return above && below;
}

setting_outcome setting_take(const setting_key& k, double number, const char* text) {
    using outcome = setting_outcome;
    switch (k.kind) {
        case setting_kind::ignored: return outcome::no_effect;
        case setting_kind::integer: {
            if (!ini_is_number(text) || !std::isfinite(number)) return number_refused(text);
            double t = std::trunc(number);
            if (!setting_in_range(k.range, t)) return outcome::out_of_range;
            store(k.field, t);  // the range keeps the type
            return outcome::taken;
        }
        case setting_kind::real:
            return ini_is_number(text) ? take_real(k, number) : number_refused(text);
        case setting_kind::percent:
            return ini_is_number(text) ? take_real(k, number / 100.0) : number_refused(text);
        case setting_kind::flag: store(k.field, std::trunc(number) > 0.0 ? 1 : 0); break;
        case setting_kind::nonempty_word:
            if (!text[0]) return outcome::no_value;
            store_text(k.field, text);
            break;
        case setting_kind::word: store_text(k.field, text); break;
        case setting_kind::list:
            for (std::size_t i = k.names.size(); i-- > 0;) {
                if (!same_text_nocase(k.names[i], text)) continue;
                store(k.field, i);
                return outcome::taken;
            }
            return text[0] ? outcome::unknown_value : outcome::no_value;
        case setting_kind::letter:
            for (std::size_t i = 0; text[0] && i < k.names.size(); ++i) {
                if (!std::strchr(k.names[i], text[0])) continue;
                store(k.field, i);
                return outcome::taken;
            }
            return text[0] ? outcome::unknown_value : outcome::no_value;
        case setting_kind::rule:
            if (std::optional<double> v = k.rule(number, text)) {
                store(k.field, *v);
                break;
            }
            if (k.names.empty()) return number_refused(text);  // a number rule
            return text[0] ? outcome::unknown_value : outcome::no_value;
    }
    return outcome::taken;
}

void setting_refusal_text(const setting_key& k, setting_outcome o, char* out, std::size_t size) {
    if (size == 0) return;
    char kept[96];
    value_text(k, kept, sizeof kept);
    char range[96];
    switch (o) {
        case setting_outcome::taken: out[0] = 0; break;
        case setting_outcome::not_a_number:
            std::snprintf(out, size, "not a number, %s kept", kept);
            break;
        case setting_outcome::out_of_range:
            range_text(k, range, sizeof range);
            std::snprintf(out, size, "out of range (%s), %s kept", range, kept);
            break;
        case setting_outcome::unknown_value:
            std::snprintf(out, size, "unknown value, %s kept", kept);
            break;
        case setting_outcome::no_value: std::snprintf(out, size, "no value, %s kept", kept); break;
        case setting_outcome::no_effect: std::snprintf(out, size, "not used, ignored"); break;
    }
}

void settings_reset() {
    settings = settings_record{};
    printer = printer_record{};
    for (const setting_key& k : table) {
        store(k.field, k.default_number);
        store_text(k.field, k.default_text ? k.default_text : "");
    }
    auto& r = settings;
    r.work = {r.size, r.sweeps, r.sets, r.rate, r.Wt_Av, r.AQM, r.PQM};
}

float signed_input_sensitivity() {
    return static_cast<float>(settings.DSP) * settings.AD_sensitivity;
}

double amp_gain_number() {
    const int i = settings.EPA_AGN;
    return i >= 0 && i < amp_gain_count ? amp_gains[i] : 1.0;
}

double setting_number(const setting_field& field) {
    if (int* const* i = std::get_if<int*>(&field)) return **i;
    if (int16_t* const* h = std::get_if<int16_t*>(&field)) return **h;
    if (float* const* f = std::get_if<float*>(&field)) return **f;
    return NAN;
}

void setting_store(const setting_field& field, double value) {
    store(field, value);
}
