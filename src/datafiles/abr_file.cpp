// The ABR result file: checks, layout, storing and loading, and the in-memory result.
#include "datafiles/abr_file.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string_view>

#include "base/rounding.h"
#include "base/settings.h"
#include "base/text_field.h"
#include "datafiles/le.h"
#include "datafiles/simulated_mark.h"
#include "platform/file_io.h"

abr_data abr;
abr_arrays abr_storage;

namespace {

// Words of one record on their way to or from the file.
int16_t record_words[token_max_words];

void report_on_stderr(const char* const* lines, int count) {
    for (int i = 0; i < count; ++i)
        std::fprintf(stderr, "%s\n", lines[i]);
}

abr_reporter reporter = report_on_stderr;

int16_t truncate_to_word(double v) {
    if (!(v == v)) return 0;
    if (v >= 32767) return 32767;
    if (v <= -32768) return -32768;
    return static_cast<int16_t>(v);
}

int32_t truncate_to_int32(double v) {
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return 2147483647;
    if (v <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(v);
}

// The ABR fields of the record-header image for a record of n sweeps, peak P and largest word Q.
void fill_rechdr(token_file& f, int n, double peak, int largest, std::string_view comment) {
    unsigned char* h = f.rechdr;
    le_put_i16(h + ar_sweeps, n);
    le_put_i16(h + ar_word_14, 0);
    le_put_i16(h + ar_signal_atten, truncate_to_word(abr.signal_atten * 100.0));
    le_put_i16(h + ar_masker_atten, truncate_to_word(abr.masker_atten * 100.0));
    le_put_i32(h + ar_int_26, 0);
    le_put_i32(h + ar_peak, truncate_to_int32(peak));
    le_put_i16(h + ar_peak_word, largest);
    le_put_i32(h + ar_time, static_cast<int32_t>(std::time(nullptr)));
    le_put_text(h + ar_stimulus, tr_name_bytes, field_text(abr.stimulus_text));
    le_put_text(h + ar_comment, tr_comment_bytes,
                abr.simulated ? std::string_view(simulated_mark) : comment);
    le_put_i16(h + ar_window_start, abr.params.window_start);
    le_put_i16(h + ar_window_end, abr.params.window_end);
    le_put_i16(h + ar_limit_low, -abr.limit_counts);
    le_put_i16(h + ar_limit_high, abr.limit_counts);
    double denominator = static_cast<double>(n) * settings.AD_sensitivity * settings.MP_sensitivity;
    float scale = 1.0f;
    if (largest != 0)
        scale = denominator != 0 ? static_cast<float>(peak / largest / denominator) : 0.0f;
    le_put_f32(h + ar_scale, scale);
    le_put_f32(h + ar_input_sensitivity, signed_input_sensitivity());
    le_put_f32(h + ar_MP_sensitivity, settings.MP_sensitivity);
}

void decode_event(const unsigned char* p, abr_event& e) {
    e.time_ms = le_get_i32(p);
    e.accepted_sets = le_get_i16(p + 4);
    e.sets_collected = le_get_i16(p + 6);
    e.AQM_A = le_get_f32(p + 8);
    e.AQM_B = le_get_f32(p + 12);
    e.PQM_A = le_get_f32(p + 16);
    e.PQM_B = le_get_f32(p + 20);
}

void encode_event(unsigned char* p, const abr_event& e) {
    le_put_i32(p, e.time_ms);
    le_put_i16(p + 4, e.accepted_sets);
    le_put_i16(p + 6, e.sets_collected);
    le_put_f32(p + 8, e.AQM_A);
    le_put_f32(p + 12, e.AQM_B);
    le_put_f32(p + 16, e.PQM_A);
    le_put_f32(p + 20, e.PQM_B);
}

// The older packing of the event slots: seven of 16 bytes, without the PQM values.
void convert_layout_0(const unsigned char* block, abr_params& p) {
    for (int k = 0; k < abr_event_slots; ++k)
        p.events[k] = abr_event{};
    for (int k = 0; k < ap_old_event_slots; ++k) {
        const unsigned char* e = block + ap_old_events + ap_old_event_bytes * k;
        p.events[k].time_ms = le_get_i32(e);
        p.events[k].accepted_sets = le_get_i16(e + 4);
        p.events[k].sets_collected = le_get_i16(e + 6);
        p.events[k].AQM_A = le_get_f32(e + 8);
        p.events[k].AQM_B = le_get_f32(e + 12);
    }
    p.repr1 = le_get_i16(block + ap_Min_Sets);
    p.repr2 = p.VR1 = p.VR2 = 0;
    p.single_point = 0;
}

// The record's sweep count, from its header.
int record_sweeps(token_file& f, int r) {
    if (r < 1 || r > token_records(f)) return 0;
    tread_rechdr(r, f);
    return le_get_i16(f.rechdr + ar_sweeps);
}

// Older files: what their header lacks or meant otherwise.
void adapt_older_version(token_file& f) {
    abr_header& h = abr.header;
    int v = h.version;
    if (v < 112) {
        h.pairs = static_cast<int16_t>(abr.sweeps > 0 ? record_sweeps(f, 2) / abr.sweeps : 0);
        h.template_pairs =
            static_cast<int16_t>(abr.sweeps > 0 ? record_sweeps(f, 7) / abr.sweeps : 0);
    }
    if (v < 117) {
        h.channels = 3;
        h.AQM = static_cast<int16_t>(h.AQM + 2);
    }
    if (v < 125) h.gain_unit = 1000;
    if (v < 119) h.history_records = v < 117 ? 1 : 2;
    if (v < 124) h.electrode_polarity = (v == 117 || v == 122 || v == 123) ? 1 : 0;
}

// Sample indices read from a file must point into the records they index.
void check_indices() {
    abr_params& p = abr.params;
    auto within = [](int16_t& v, int high) {
        if (v < 0 || v > high) v = 0;
    };
    within(p.window_start, abr.size);
    within(p.window_end, abr.size);
    within(p.single_point, abr.size - 1);
    for (int16_t& mark : p.peak_marks)
        within(mark, abr.size - 1);
}

void clear_floats(float* x, int n) {
    if (x) std::memset(x, 0, sizeof(float) * static_cast<std::size_t>(n));
}

}  // namespace

int abr_reset() {
    abr = abr_data{};
    return 0;
}

void abr_set_reporter(abr_reporter r) {
    reporter = r ? r : report_on_stderr;
}

void abr_reporter_call(const char* const* lines, int count) {
    reporter(lines, count);
}

int is_abr_token(const token_file& f) {
    char type[th_type_bytes];
    token_type(f, type, sizeof type);
    return le_get_i16(f.header + th_magic2) == token_second_magic && std::strcmp(type, "ABR") == 0;
}

token_file* open_abr(const char* name, int report) {
    token_file* f = topen(name);
    if (!f) {
        file_refusal why = file_check(name);
        if (why == file_not_regular) {
            if (report) {
                const char* lines[] = {name, "is not a regular file."};
                reporter(lines, 2);
            }
            return nullptr;
        }
        if (why != file_opened) {
            if (report) {
                const char* lines[] = {"Can't open the file:", name};
                reporter(lines, 2);
            }
            return nullptr;
        }
    }
    // A file that opens but is no token file at all is as invalid as one of another type.
    if (!f || !is_abr_token(*f)) {
        if (report) {
            const char* lines[] = {name, "is not a valid ABR token file.", abr_continue_prompt};
            reporter(lines, 3);
        }
        tclose(f);
        return nullptr;
    }
    return f;
}

int is_bin_file(const char* name) {
    unsigned char head[638];
    std::size_t n = file_read_prefix(name, head, sizeof head);
    return n >= 6 && std::memcmp(head, "EVOKA", 6) == 0 ? 1 : 0;
}

int layout_abr(token_file& work, int records) {
    if (abr.size < 1 || abr.size > token_max_words) return 1;
    le_put_i16(work.header + ah_rate_exponent, 1);
    le_put_i16(work.header + ah_rate_mantissa, abr.header.rate / 10);
    token_set_layout(work, records, abr.size);
    le_put_i16(work.index + ti_current, 0);
    abr_encode_patient(work.index + ai_patient, abr.patient);
    le_put_f32(work.index + ai_Target, abr.Target);
    le_put_i16(work.index + ai_template_status, 0);
    tinit(work);
    fill_rechdr(work, abr.sets, 0, 0, "");
    twrite_rechdr(1, work);
    return 0;
}

long store_record(token_file& work, int record, int pairs, const float* x) {
    if (pairs <= 0 || abr.size < 1 || abr.size > token_max_words) return 0;
    int n = abr.size;
    double peak = 0;
    for (int i = 0; i < n; ++i)
        if (std::fabs(x[i]) > peak) peak = std::fabs(x[i]);  // NaN never compares greater
    int largest = 0;
    std::memset(record_words, 0, sizeof record_words);
    if (peak > 32767) {
        for (int i = 0; i < n; ++i)
            record_words[i] = round_to_word(x[i] * 32767.0 / peak);
    } else {
        for (int i = 0; i < n; ++i)
            record_words[i] = truncate_to_word(x[i]);
    }
    for (int i = 0; i < n; ++i) {
        int magnitude = std::abs(static_cast<int>(record_words[i]));
        if (magnitude > largest) largest = magnitude;
    }
    fill_rechdr(work, pairs * abr.sweeps, peak, largest, field_text(abr.patient.comment));
    return twrite_record(record_words, token_max_words, record, work);
}

void store_header(token_file& work) {
    abr_header h = abr.header;
    h.version = abr_version;
    h.param_layout = 2;
    h.gain_unit = abr_gain_unit;
    abr_encode_header(work.header, h, abr.params);
    twrite_header(work);
}

void store_index(token_file& work) {
    unsigned char* x = work.index;
    abr_encode_patient(x + ai_patient, abr.patient);
    le_put_f32(x + ai_Target, abr.Target);
    le_put_f32(x + ai_float_162, 0);
    le_put_f32(x + ai_limit, abr.limit);
    le_put_i32(x + ai_int_170, 0);
    le_put_i16(x + ai_run_time, abr.run_time);
    le_put_text(x + ai_test_date, abr_text_bytes, field_text(abr.test_date));
    le_put_text(x + ai_acceptance, abr_text_bytes, field_text(abr.acceptance));
    le_put_text(x + ai_sweeps_text, abr_text_bytes, field_text(abr.sweeps_text));
    le_put_i16(x + ai_template_status, abr.template_status);
    twrite_index(work);
}

int16_t abr_gain_code(double gain_number) {
    return round_to_word(gain_number * 10.0 / abr_gain_unit);
}

double abr_stored_gain(const abr_header& h) {
    if (h.gain_unit <= 0) return 0;
    if (h.gain_unit <= 10) return std::fmax(0.0, h.gain_code * h.gain_unit / 10.0);
    double found = 0;
    for (int gain : amp_gains) {
        if (round_to_word(gain * 10.0 / h.gain_unit) != h.gain_code) continue;
        if (found > 0) return 0;
        found = gain;
    }
    return found;
}

int read_record_floats(token_file& file, int record, int size, float* out) {
    size = size < 0 ? 0 : size > token_max_words ? token_max_words : size;
    if (record < 1 || record > token_records(file)) {
        clear_floats(out, size);
        return 1;
    }
    tread_record(record_words, token_max_words, record, file);
    int32_t peak = le_get_i32(file.rechdr + ar_peak);
    int largest = le_get_i16(file.rechdr + ar_peak_word);
    double factor = largest > 0 ? static_cast<double>(peak) / largest : 1.0;
    for (int i = 0; i < size; ++i)
        out[i] = static_cast<float>(record_words[i] * factor);
    return 0;
}

int load_record(token_file& file, int record, float* out) {
    return read_record_floats(file, record, abr.size, out);
}

int abr_record_simulated(token_file& file, int r) {
    if (r < 1 || r > token_records(file)) return 0;
    tread_rechdr(r, file);
    return has_simulated_mark(file.rechdr + ar_comment, tr_comment_bytes, simulated_mark);
}

int load_abr(token_file& file) {
    int size = token_words(file);
    if (size < 1 || size > token_max_words) return 2;
    int rate = abr_header_rate(file.header);
    if (rate == 0) return 3;

    abr.size = size;
    abr.records = token_records(file);
    copy_text(abr.data_file_name, file.name);
    abr.Target = le_get_f32(file.index + ai_Target);
    abr.limit = le_get_f32(file.index + ai_limit);
    abr_decode_patient(file.index + ai_patient, abr.patient);
    abr.sweeps = record_sweeps(file, 1);
    abr.simulated = static_cast<int16_t>(abr_record_simulated(file, 1));

    abr_decode_header(file.header, abr.header, abr.params);
    abr.header.rate = rate;
    abr.template_status = le_get_i16(file.index + ai_template_status);
    adapt_older_version(file);
    if (abr.header.param_layout == 0) convert_layout_0(file.header + ah_params, abr.params);
    check_indices();

    load_record(file, 2, abr.A1);
    int pairs = abr.header.pairs;
    if (pairs > 0) {
        load_record(file, 3, abr.A2);
        if (abr.records < 5) {
            clear_floats(abr.B1, size);
            clear_floats(abr.B2, size);
        } else {
            load_record(file, 4, abr.B1);
            load_record(file, 5, abr.B2);
        }
        // The whole history a record size can fill, so no earlier result shows through.
        std::memset(abr.history, 0, sizeof(int16_t) * 3 * static_cast<std::size_t>(size));
        static float history_record[token_max_words];
        int history_records = abr.header.history_records < 3 ? abr.header.history_records : 3;
        for (int k = 0; k < history_records && 6 + k <= abr.records; ++k) {
            load_record(file, 6 + k, history_record);
            for (int i = 0; i < size; ++i)
                abr.history[k * size + i] = round_to_word(history_record[i]);
        }
        load_record(file, 1, abr.stimulus);
        abr.params.W_A = abr.params.W_B = static_cast<float>(pairs) * abr.sweeps;
    }
    abr.run_time = le_get_i16(file.index + ai_run_time);
    le_get_text(abr.test_date, file.index + ai_test_date, abr_text_bytes);
    le_get_text(abr.acceptance, file.index + ai_acceptance, abr_text_bytes);
    le_get_text(abr.sweeps_text, file.index + ai_sweeps_text, abr_text_bytes);
    return 0;
}

void abr_decode_header(const unsigned char* b, abr_header& h, abr_params& p) {
    h.Wt_Av = le_get_i16(b + ah_Wt_Av);
    h.param_layout = le_get_i16(b + ah_param_layout);
    h.AQM = le_get_i16(b + ah_AQM);
    h.noise_label = le_get_i16(b + ah_noise_label);
    h.version = le_get_i16(b + ah_version);
    h.PQM = le_get_i16(b + ah_PQM);
    h.template_pairs = le_get_i16(b + ah_template_pairs);
    h.pairs = le_get_i16(b + ah_pairs);
    h.restarts = le_get_i16(b + ah_restarts);
    h.channels = le_get_i16(b + ah_channels);
    h.gain_unit = le_get_i16(b + ah_gain_unit);
    h.gain_code = le_get_i16(b + ah_gain_code);
    h.history_records = le_get_i16(b + ah_history_records);
    h.electrode_polarity = le_get_i16(b + ah_electrode_polarity);
    h.rate = abr_header_rate(b);
    h.end_code = le_get_i16(b + ah_end_code);
    h.verdict = result_verdict{};
    h.verdict.kind = le_get_i16(b + ah_verdict);
    h.verdict.sweeps = le_get_i32(b + ah_verdict_sweeps);
    h.verdict.rn_nv = le_get_f32(b + ah_verdict_rn);
    h.verdict.rn_absent = le_get_f32(b + ah_verdict_rn_absent);
    le_get_text(h.verdict.rule, b + ah_verdict_rule, verdict_rule_bytes);

    const unsigned char* q = b + ah_params;
    p.level = le_get_i16(q + ap_level);
    p.event_bits = le_get_i16(q + ap_event_bits);
    p.window_start = le_get_i16(q + ap_window_start);
    p.window_end = le_get_i16(q + ap_window_end);
    p.single_point = le_get_i16(q + ap_single_point);
    p.Min_Sets = le_get_i16(q + ap_Min_Sets);
    for (int i = 0; i < abr_peak_marks; ++i)
        p.peak_marks[i] = le_get_i16(q + ap_peak_marks + 2 * i);
    p.repr1 = le_get_f32(q + ap_repr1);
    p.repr2 = le_get_f32(q + ap_repr2);
    p.VR1 = le_get_f32(q + ap_VR1);
    p.VR2 = le_get_f32(q + ap_VR2);
    for (int k = 0; k < abr_event_slots; ++k)
        decode_event(q + ap_events + ap_event_bytes * k, p.events[k]);
    p.W_A = le_get_f32(q + ap_W_A);
    p.W_B = le_get_f32(q + ap_W_B);
    p.sp_squares_A = le_get_f32(q + ap_sp_squares_A);
    p.sp_squares_B = le_get_f32(q + ap_sp_squares_B);
    p.check_ms = le_get_i32(q + ap_check_ms);
    p.Nsp_A = le_get_f32(q + ap_Nsp_A);
    p.Nsp_B = le_get_f32(q + ap_Nsp_B);
    p.Nav_A = le_get_f32(q + ap_Nav_A);
    p.Nav_B = le_get_f32(q + ap_Nav_B);
}

void abr_encode_header(unsigned char* b, const abr_header& h, const abr_params& p) {
    int16_t data_blocks = le_get_i16(b + th_data_blocks);
    std::memset(b, 0, th_one);
    le_put_i16(b + th_data_blocks, data_blocks);
    le_put_i16(b + ah_Wt_Av, h.Wt_Av);
    le_put_i16(b + ah_param_layout, h.param_layout);
    le_put_i16(b + ah_AQM, h.AQM);
    le_put_i16(b + ah_noise_label, h.noise_label);
    le_put_i16(b + ah_version, h.version);
    le_put_i16(b + ah_PQM, h.PQM);
    le_put_i16(b + ah_template_pairs, h.template_pairs);
    le_put_i16(b + ah_pairs, h.pairs);
    le_put_i16(b + ah_restarts, h.restarts);
    le_put_i16(b + ah_channels, h.channels);
    le_put_i16(b + ah_gain_unit, h.gain_unit);
    le_put_i16(b + ah_gain_code, h.gain_code);
    le_put_i16(b + ah_history_records, h.history_records);
    le_put_i16(b + ah_electrode_polarity, h.electrode_polarity);
    le_put_i16(b + ah_end_code, h.end_code);
    le_put_i16(b + ah_verdict, h.verdict.kind);
    le_put_i32(b + ah_verdict_sweeps, h.verdict.sweeps);
    le_put_f32(b + ah_verdict_rn, h.verdict.rn_nv);
    le_put_f32(b + ah_verdict_rn_absent, h.verdict.rn_absent);
    le_put_text(b + ah_verdict_rule, verdict_rule_bytes, field_text(h.verdict.rule));
    le_put_i32(b + th_one, 1);
    le_put_i16(b + ah_rate_exponent, 1);
    le_put_i16(b + ah_rate_mantissa, h.rate / 10);
    le_put_i16(b + th_magic, token_magic);
    le_put_i16(b + th_magic2, token_second_magic);
    le_put_text(b + th_type, 4, "ABR");

    unsigned char* q = b + ah_params;
    std::memset(q, 0, token_header_bytes - ah_params);
    le_put_i16(q + ap_level, p.level);
    le_put_i16(q + ap_event_bits, p.event_bits);
    le_put_i16(q + ap_window_start, p.window_start);
    le_put_i16(q + ap_window_end, p.window_end);
    le_put_i16(q + ap_single_point, p.single_point);
    le_put_i16(q + ap_Min_Sets, p.Min_Sets);
    for (int i = 0; i < abr_peak_marks; ++i)
        le_put_i16(q + ap_peak_marks + 2 * i, p.peak_marks[i]);
    le_put_f32(q + ap_repr1, p.repr1);
    le_put_f32(q + ap_repr2, p.repr2);
    le_put_f32(q + ap_VR1, p.VR1);
    le_put_f32(q + ap_VR2, p.VR2);
    for (int k = 0; k < abr_event_slots; ++k)
        encode_event(q + ap_events + ap_event_bytes * k, p.events[k]);
    le_put_f32(q + ap_W_A, p.W_A);
    le_put_f32(q + ap_W_B, p.W_B);
    le_put_f32(q + ap_sp_squares_A, p.sp_squares_A);
    le_put_f32(q + ap_sp_squares_B, p.sp_squares_B);
    le_put_i32(q + ap_check_ms, p.check_ms);
    le_put_f32(q + ap_Nsp_A, p.Nsp_A);
    le_put_f32(q + ap_Nsp_B, p.Nsp_B);
    le_put_f32(q + ap_Nav_A, p.Nav_A);
    le_put_f32(q + ap_Nav_B, p.Nav_B);
}

void abr_decode_patient(const unsigned char* f, patient_info& patient) {
    le_get_text(patient.comment, f + pi_comment, pi_last_name - pi_comment);
    le_get_text(patient.last_name, f + pi_last_name, pi_first_name - pi_last_name);
    le_get_text(patient.first_name, f + pi_first_name, pi_ear - pi_first_name);
    patient.ear = static_cast<char>(f[pi_ear]);
    le_get_text(patient.id, f + pi_id, pi_birth_date - pi_id);
    le_get_text(patient.birth_date, f + pi_birth_date, abr_patient_bytes - pi_birth_date);
}

void abr_encode_patient(unsigned char* f, const patient_info& patient) {
    le_put_text(f + pi_comment, pi_last_name - pi_comment, field_text(patient.comment));
    le_put_text(f + pi_last_name, pi_first_name - pi_last_name, field_text(patient.last_name));
    le_put_text(f + pi_first_name, pi_ear - pi_first_name, field_text(patient.first_name));
    f[pi_ear] = static_cast<unsigned char>(patient.ear);
    le_put_text(f + pi_id, pi_birth_date - pi_id, field_text(patient.id));
    le_put_text(f + pi_birth_date, abr_patient_bytes - pi_birth_date,
                field_text(patient.birth_date));
}

int abr_header_rate(const unsigned char* b) {
    int exponent = le_get_i16(b + ah_rate_exponent);
    int mantissa = le_get_i16(b + ah_rate_mantissa);
    if (exponent < 0 || exponent > 6 || mantissa <= 0) return 0;
    long long rate = mantissa;
    for (int i = 0; i < exponent; ++i)
        rate *= 10;
    return rate <= 10000000 ? static_cast<int>(rate) : 0;
}
