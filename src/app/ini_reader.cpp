// The INI reader: section tables, the accept rules of every key, and the file walk.
#include "app/ini_reader.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>
#include <span>

#include "platform/find_on_path.h"
#include "base/ini_tokenizer.h"
#include "base/settings.h"
#include "base/text_field.h"

namespace {

// [SECTION] Key tables, in table order; a key's index is its place + 1. Each list gives both the
// names and the indices the handlers switch on.

// clang-format off
#define SYSTEM_KEYS(X) \
    X(MP_sensitivity) X(AD_sensitivity) X(DA1_sensitivity) X(DA2_sensitivity) X(LS1_sensitivity) \
    X(LS2_sensitivity) X(Refresh) X(GREG) X(AD_type) X(DSP_code) X(DSP) X(MP_channel) \
    X(EP_channel) X(EP_start)
#define PRINTER_KEYS(X) X(Port) X(Type) X(Orient) X(Label)
#define ABR_KEYS(X) \
    X(rate) X(sweeps) X(sets) X(size) X(stimulus) X(limit) X(Time1) X(Time2) X(Target) \
    X(FFTkHz) X(FFTdB) X(Tolerance) X(chk_swps) X(chk_atten) X(F1) X(F2) X(MAX_level) \
    X(Xrange) X(Yrange) X(Wt_Av) X(Reject_Mode) X(Min_Sets) X(VR1) X(VR2) X(repr1) X(repr2) \
    X(Tone_Freq) X(Tone_Level) X(Run_mode) X(Record_File) X(AQM) X(PQM) X(Filter) X(Nmp) \
    X(NHL_level) X(EPA_HPF) X(EPA_LPF) X(EPA_AGN) X(EPA_PGN) X(EPA_ACC) X(EPA_NTF) \
    X(PQM_Stop) X(OK_Stop) X(Make_Template) X(List) X(cal_atten) X(polarity) X(cal_type) \
    X(cal_swps) X(chk_size) X(check_signal) X(EPA_FLAG) X(RN_target)
#define TONE_KEYS(X) X(rate) X(size) X(frequency) X(level) X(duration) X(ramp)

#define KEY_NAME(key) #key,
#define S_KEY(key) S_##key,
#define P_KEY(key) P_##key,
#define A_KEY(key) A_##key,
#define T_KEY(key) T_##key,
// clang-format on

const char* const system_keys[] = {SYSTEM_KEYS(KEY_NAME)};
const char* const printer_keys[] = {PRINTER_KEYS(KEY_NAME)};
const char* const abr_keys[] = {ABR_KEYS(KEY_NAME)};
const char* const tone_keys[] = {TONE_KEYS(KEY_NAME)};

enum { S_none, SYSTEM_KEYS(S_KEY) };
enum { P_none, PRINTER_KEYS(P_KEY) };
enum { A_none, ABR_KEYS(A_KEY) };
enum { T_none, TONE_KEYS(T_KEY) };

static_assert(std::size(system_keys) == 14 && std::size(printer_keys) == 4);
static_assert(std::size(abr_keys) == 53 && std::size(tone_keys) == 6);

// Lists of the list-valued keys; the field takes the index of the last entry that matches.
const char* const quality_names[] = {"Fsp", "Scor", "Repr", "SNR", "Fmp"};
const char* const hpf_names[] = {"1", "10", "30", "50", "100", "150", "300", "500"};
const char* const lpf_names[] = {"30", "100", "300", "500", "1000", "1500", "3000", "5000"};
const char* const gain_names[] = {"30", "50", "75", "100", "150", "200", "250", "300"};
const char* const pregain_names[] = {"1000", "50"};
const char* const coupling_names[] = {"AC", "DC"};
const char* const notch_names[] = {"In", "Out"};
const char* const printer_type_names[] = {"PostScript", "PCL"};
const char* const orient_names[] = {"Landscape", "Portrait"};

struct section {
    const char* header;
    std::span<const char* const> keys;
    void (*handler)(int, double, const char*);
};

const section sections[] = {
    {"[SYSTEM]", system_keys, system_key},
    {"[PRINTER]", printer_keys, printer_key},
    {"[ABR]", abr_keys, abr_key},
    {"[TONE]", tone_keys, tone_key},
};

int find_index(std::span<const char* const> names, const char* word) {
    for (std::size_t i = 0; i < names.size(); ++i)
        if (same_text_nocase(names[i], word)) return static_cast<int>(i) + 1;
    return 0;
}

// [SECTION] Accept rules

// Integer fields take the value truncated toward zero; a value outside [lo, hi], which also
// keeps it within the field's type, leaves the field unchanged.
template <class T>
void take_int(T& field, double number, long long lo, long long hi) {
    if (!std::isfinite(number)) return;
    double t = std::trunc(number);
    if (t < static_cast<double>(lo) || t > static_cast<double>(hi)) return;
    field = static_cast<T>(t);
}

constexpr long long int16_max = std::numeric_limits<int16_t>::max();
constexpr long long int_max = std::numeric_limits<int>::max();
constexpr long long int_min = std::numeric_limits<int>::min();

void take_positive(int16_t& field, double number) {
    take_int(field, number, 1, int16_max);
}
void take_positive(int& field, double number) {
    take_int(field, number, 1, int_max);
}
void take_any(int& field, double number) {
    take_int(field, number, int_min, int_max);
}

enum class range { any, positive, non_negative };

// Float fields; a value that a float cannot hold is refused like one out of range.
void take_float(float& field, double number, range r) {
    if (!(std::fabs(number) <= std::numeric_limits<float>::max())) return;  // also NaN
    float f = static_cast<float>(number);
    if (r == range::positive && !(f > 0.0f)) return;
    if (r == range::non_negative && !(f >= 0.0f)) return;
    field = f;
}

void take_list(int& field, const char* text, std::span<const char* const> names) {
    for (std::size_t i = 0; i < names.size(); ++i)
        if (same_text_nocase(names[i], text)) field = static_cast<int>(i);
}

// A field chosen by the first letter of the value: letters[i] selects value i.
void take_letter(int& field, const char* text, const char* letters) {
    if (!text[0]) return;
    if (const char* p = std::strchr(letters, text[0])) field = static_cast<int>(p - letters);
}

void take_weighting(int& field, const char* text) {
    char first = text[0];
    char third = (first && text[1]) ? text[2] : '\0';
    if (first == '0' || first == 'N')
        field = WT_NO;
    else if (first == '1' || first == 'R')
        field = WT_RMS;
    else if (first == '2' || first == 'V')
        field = WT_VAR;
    else if (first == '3' || third == 'V')
        field = WT_SPVAR;
    else if (first == '4' || third == 'R')
        field = WT_SPRMS;
}

void take_input_sign(int& field, double number, const char* text) {
    if (text[0] && std::strchr("ADWTM", text[0]))
        field = 1;
    else if (text[0] == 'P')
        field = -1;
    else
        field = std::trunc(number) == 2.0 ? -1 : 1;  // an integer key: 2.5 reads as 2
}

void take_channel_bits(int& field, const char* text) {
    int bits = (std::strchr(text, 'A') ? 1 : 0) | (std::strchr(text, 'B') ? 2 : 0);
    field = bits ? bits : 3;
}

}  // namespace

// [SECTION] Section handlers

void system_key(int index, double number, const char* text) {
    auto& s = settings;
    switch (index) {
        case S_MP_sensitivity: take_float(s.MP_sensitivity, number, range::positive); break;
        case S_AD_sensitivity: take_float(s.AD_sensitivity, number, range::positive); break;
        case S_DA1_sensitivity: take_float(s.DA1_sensitivity, number, range::positive); break;
        case S_DA2_sensitivity: take_float(s.DA2_sensitivity, number, range::positive); break;
        case S_LS1_sensitivity: take_float(s.LS1_sensitivity, number, range::positive); break;
        case S_LS2_sensitivity: take_float(s.LS2_sensitivity, number, range::positive); break;
        case S_Refresh:
            if (number > 0.0 && number < 600.0) s.Refresh = static_cast<float>(number);
            break;
        case S_GREG:
        case S_AD_type: break;  // recognised, no effect
        case S_DSP_code: copy_text(s.DSP_code, text); break;
        case S_DSP: take_input_sign(s.DSP, number, text); break;
        case S_MP_channel:
            if (text[0] == 'A' || text[0] == 'a')
                s.MP_channel = 0;
            else if (text[0] == 'B' || text[0] == 'b')
                s.MP_channel = 1;
            break;
        case S_EP_channel: take_channel_bits(s.EP_channel, text); break;
        case S_EP_start: take_float(s.EP_start, number, range::any); break;
        default: break;
    }
}

void printer_key(int index, double, const char* text) {
    switch (index) {
        case P_Port:
            if (text[0]) printer_set_port(text);
            break;
        case P_Type: take_list(printer.Type, text, printer_type_names); break;
        case P_Orient: take_list(printer.Orient, text, orient_names); break;
        case P_Label: printer_set_label(text); break;
        default: break;
    }
}

void abr_key(int index, double number, const char* text) {
    auto& s = settings;
    switch (index) {
        // The rate is snapped to the nearest rate of the audio device when a test applies it.
        case A_rate: take_int(s.rate, number, 100, int_max); break;
        case A_sweeps: take_int(s.sweeps, number, 1, max_sweeps_per_set); break;
        case A_sets: take_positive(s.sets, number); break;
        case A_size: take_int(s.size, number, 1, max_sweep_points); break;
        case A_stimulus: copy_text(s.stimulus, text); break;
        case A_limit: take_float(s.limit, number, range::positive); break;
        case A_Time1: take_float(s.Time1, number, range::positive); break;
        case A_Time2: take_float(s.Time2, number, range::positive); break;
        case A_Target: take_float(s.Target, number, range::any); break;
        case A_FFTkHz: take_positive(s.FFTkHz, number); break;
        case A_FFTdB: take_positive(s.FFTdB, number); break;
        case A_Tolerance: take_float(s.Tolerance, number, range::positive); break;
        case A_chk_swps: take_positive(s.chk_swps, number); break;
        case A_chk_atten: take_float(s.chk_atten, number, range::non_negative); break;
        case A_F1: take_float(s.F1, number, range::any); break;
        case A_F2: take_float(s.F2, number, range::any); break;
        case A_MAX_level: take_float(s.MAX_level, number, range::positive); break;
        case A_Xrange: take_float(s.Xrange, number, range::positive); break;
        case A_Yrange: take_float(s.Yrange, number, range::positive); break;
        case A_Wt_Av: take_weighting(s.Wt_Av, text); break;
        case A_Reject_Mode: take_letter(s.Reject_Mode, text, "NMR"); break;
        case A_Min_Sets: take_positive(s.Min_Sets, number); break;
        case A_VR1: take_float(s.VR1, number, range::positive); break;
        case A_VR2: take_float(s.VR2, number, range::positive); break;
        case A_repr1: take_float(s.repr1, number / 100.0, range::positive); break;
        case A_repr2: take_float(s.repr2, number / 100.0, range::positive); break;
        case A_Tone_Freq: take_float(s.Tone_Freq, number, range::positive); break;
        case A_Tone_Level: take_float(s.Tone_Level, number, range::any); break;
        case A_Run_mode: take_int(s.Run_mode, number, RUN_REAL_TIME, RUN_PLAYBACK); break;
        case A_Record_File: copy_text(s.Record_File, text); break;
        case A_AQM: take_list(s.AQM, text, quality_names); break;
        case A_PQM: take_list(s.PQM, text, quality_names); break;
        case A_Filter: take_letter(s.Filter, text, "NZ"); break;
        case A_Nmp: take_int(s.Nmp, number, 1, 31); break;
        case A_NHL_level: take_float(s.NHL_level, number, range::positive); break;
        case A_EPA_HPF: take_list(s.EPA_HPF, text, hpf_names); break;
        case A_EPA_LPF: take_list(s.EPA_LPF, text, lpf_names); break;
        case A_EPA_AGN: take_list(s.EPA_AGN, text, gain_names); break;
        case A_EPA_PGN: take_list(s.EPA_PGN, text, pregain_names); break;
        case A_EPA_ACC: take_list(s.EPA_ACC, text, coupling_names); break;
        case A_EPA_NTF: take_list(s.EPA_NTF, text, notch_names); break;
        case A_PQM_Stop: take_int(s.PQM_Stop, number, 0, 2); break;
        case A_OK_Stop: take_int(s.OK_Stop, number, 0, 2); break;
        case A_Make_Template: s.Make_Template = std::trunc(number) > 0.0 ? 1 : 0; break;
        case A_List: copy_text(s.List, text); break;
        case A_cal_atten: take_float(s.cal_atten, number, range::non_negative); break;
        case A_polarity: take_letter(s.polarity, text, "NR"); break;
        case A_cal_type: take_int(s.cal_type, number, 0, int_max); break;
        case A_cal_swps: take_positive(s.cal_swps, number); break;
        case A_chk_size: take_positive(s.chk_size, number); break;
        case A_check_signal: take_any(s.check_signal, number); break;
        case A_EPA_FLAG: take_any(s.EPA_FLAG, number); break;
        case A_RN_target: take_float(s.RN_target, number, range::non_negative); break;
        default: break;
    }
}

void tone_key(int index, double number, const char*) {
    auto& s = settings;
    switch (index) {
        case T_rate: take_positive(s.tone.rate, number); break;
        case T_size: take_positive(s.tone.size, number); break;
        case T_frequency: take_float(s.Tone_Freq, number, range::positive); break;
        case T_level: take_float(s.Tone_Level, number, range::positive); break;
        case T_duration: take_float(s.tone.duration, number, range::positive); break;
        case T_ramp: break;  // recognised, no effect
        default: break;
    }
}

int ini_key_index(const char* header, const char* key) {
    for (const section& sec : sections)
        if (same_text_nocase(sec.header, header)) return find_index(sec.keys, key);
    return 0;
}

// [SECTION] The file walk

void read_settings(const char* file_name) {
    char name[128];
    copy_text(name, file_name ? file_name : "");
    if (!find_on_path(name, sizeof name)) return;
    std::FILE* file = std::fopen(name, "r");
    if (!file) return;

    static ini_tokenizer t;  // one line buffer for the whole program
    const section* current = nullptr;
    while (ini_read_line(t, file)) {
        const char* first = ini_first_word(t);
        const section* header = nullptr;
        for (const section& sec : sections)
            if (same_text_nocase(sec.header, first)) header = &sec;
        if (header) {
            current = header;
            continue;
        }
        if (!current) continue;  // nothing counts before the first section header
        int index = find_index(current->keys, first);
        if (index == 0) continue;
        const char* text = (current->handler == printer_key && index == P_Label)
                               ? ini_rest_of_line(t)
                               : ini_next_word(t);
        current->handler(index, ini_number(text), text);
    }
    std::fclose(file);
}
