// The inspection tool's JSON description and CSV export.
#include "datafiles/file_report.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/settings.h"
#include "datafiles/abr_file.h"
#include "datafiles/bin_file.h"
#include "datafiles/cal_file.h"
#include "datafiles/le.h"
#include "datafiles/result_math.h"
#include "datafiles/sweep_header.h"
#include "datafiles/token_file.h"
#include "platform/file_io.h"

namespace {

void refuse(const char* name, const char* why) {
    const char* lines[] = {name, why};
    abr_reporter_call(lines, 2);
}

// A small JSON writer: objects and arrays with keys, commas placed by nesting level.
struct json {
    std::FILE* out;
    bool need_comma[16];
    int depth;

    void separate() {
        if (need_comma[depth]) std::fputc(',', out);
        need_comma[depth] = true;
        if (depth > 0) std::fprintf(out, "\n%*s", 2 * depth, "");
    }
    void key(const char* k) {
        separate();
        if (k) std::fprintf(out, "\"%s\": ", k);
    }
    void open(const char* k, char bracket) {
        key(k);
        std::fputc(bracket, out);
        need_comma[++depth] = false;
    }
    void close(char bracket) {
        bool had = need_comma[depth];
        --depth;
        if (had) std::fprintf(out, "\n%*s", 2 * depth, "");
        std::fputc(bracket, out);
    }
    void number(const char* k, long long v) {
        key(k);
        std::fprintf(out, "%lld", v);
    }
    void boolean(const char* k, bool v) {
        key(k);
        std::fputs(v ? "true" : "false", out);
    }
    void real(const char* k, double v) {
        key(k);
        if (std::isfinite(v))
            std::fprintf(out, "%.9g", v);
        else
            std::fputs("null", out);
    }
    void text(const char* k, std::string_view s) {
        key(k);
        report_json_string(s, out);
    }
    void field_text(const char* k, const unsigned char* field, std::size_t width) {
        char buffer[th_type_bytes + 1];
        le_get_text(buffer, sizeof buffer, field, width);
        text(k, buffer);
    }
};

void show_container_header(json& j, const token_file& f, bool abr_kind) {
    const unsigned char* h = f.header;
    j.open("container", '{');
    j.number("data_blocks", le_get_i16(h + th_data_blocks));
    j.number("int_116", le_get_i32(h + th_one));
    j.number("magic", le_get_i16(h + th_magic));
    j.number("second_magic", le_get_i16(h + th_magic2));
    if (abr_kind) {
        j.field_text("type", h + th_type, 4);
    } else {
        j.number("word_120", le_get_i16(h + th_word_120));
        j.number("word_122", le_get_i16(h + th_word_122));
        j.field_text("type", h + th_type, th_type_bytes);
        j.number("word_256", le_get_i16(h + th_word_256));
        j.open("ints_258", '[');
        for (int i = 0; i < th_ones_count; ++i)
            j.number(nullptr, le_get_i32(h + th_ones + 4 * i));
        j.close(']');
    }
    const unsigned char* x = f.index;
    j.number("records", le_get_i16(x + ti_records));
    j.number("words", le_get_i16(x + ti_words));
    j.number("word_4", le_get_i16(x + ti_word_4));
    j.number("current_record", le_get_i16(x + ti_current));
    j.field_text("label1", x + ti_label1, ti_label_bytes);
    j.field_text("label2", x + ti_label2, ti_label_bytes);
    j.field_text("label3", x + ti_label3, ti_label_bytes);
    if (!abr_kind) j.field_text("comment", x + ti_comment, ti_comment_bytes);
    j.close('}');
}

void show_event(json& j, const abr_event& e) {
    j.open(nullptr, '{');
    j.number("time_ms", e.time_ms);
    j.number("accepted_sets", e.accepted_sets);
    j.number("sets_collected", e.sets_collected);
    j.real("AQM_A", e.AQM_A);
    j.real("AQM_B", e.AQM_B);
    j.real("PQM_A", e.PQM_A);
    j.real("PQM_B", e.PQM_B);
    j.close('}');
}

void show_parameters(json& j, const abr_params& p);

void show_abr_header(json& j, const token_file& f) {
    abr_header h{};
    abr_params p{};
    abr_decode_header(f.header, h, p);
    j.open("header", '{');
    j.number("Wt_Av", h.Wt_Av);
    j.number("param_layout", h.param_layout);
    j.number("AQM", h.AQM);
    j.number("noise_label", h.noise_label);
    j.number("version", h.version);
    j.number("PQM", h.PQM);
    j.number("template_pairs", h.template_pairs);
    j.number("pairs", h.pairs);
    j.number("restarts", h.restarts);
    j.number("channels", h.channels);
    j.number("gain_unit", h.gain_unit);
    j.number("gain_code", h.gain_code);
    j.number("history_records", h.history_records);
    j.number("electrode_polarity", h.electrode_polarity);
    j.number("rate_exponent", le_get_i16(f.header + ah_rate_exponent));
    j.number("rate_mantissa", le_get_i16(f.header + ah_rate_mantissa));
    j.number("rate", h.rate);
    j.number("end_code", h.end_code);
    j.number("verdict_kind", h.verdict.kind);
    j.text("verdict_rule", field_text(h.verdict.rule));
    j.number("verdict_sweeps", h.verdict.sweeps);
    j.real("verdict_rn_nv", h.verdict.rn_nv);
    j.real("verdict_rn_absent", h.verdict.rn_absent);
    char verdict[96];
    verdict_text(h.verdict, verdict, sizeof verdict);
    j.text("verdict", verdict);
    j.close('}');
    show_parameters(j, p);
}

void show_parameters(json& j, const abr_params& p) {
    j.open("parameters", '{');
    j.number("level", p.level);
    j.number("event_bits", p.event_bits);
    j.number("window_start", p.window_start);
    j.number("window_end", p.window_end);
    j.number("single_point", p.single_point);
    j.number("Min_Sets", p.Min_Sets);
    j.open("peak_marks", '[');
    for (int16_t mark : p.peak_marks)
        j.number(nullptr, mark);
    j.close(']');
    j.real("repr1", p.repr1);
    j.real("repr2", p.repr2);
    j.real("VR1", p.VR1);
    j.real("VR2", p.VR2);
    j.open("events", '[');
    for (const abr_event& e : p.events)
        show_event(j, e);
    j.close(']');
    j.real("W_A", p.W_A);
    j.real("W_B", p.W_B);
    j.real("sp_squares_A", p.sp_squares_A);
    j.real("sp_squares_B", p.sp_squares_B);
    j.number("check_ms", p.check_ms);
    j.real("Nsp_A", p.Nsp_A);
    j.real("Nsp_B", p.Nsp_B);
    j.real("Nav_A", p.Nav_A);
    j.real("Nav_B", p.Nav_B);
    j.close('}');
}

void show_patient(json& j, const patient_info& patient) {
    j.open("patient", '{');
    j.text("comment", field_text(patient.comment));
    j.text("last_name", field_text(patient.last_name));
    j.text("first_name", field_text(patient.first_name));
    j.text("ear", std::string_view(&patient.ear, patient.ear ? 1 : 0));
    j.text("id", field_text(patient.id));
    j.text("birth_date", field_text(patient.birth_date));
    j.close('}');
}

void show_abr_index(json& j, const token_file& f) {
    const unsigned char* x = f.index;
    patient_info patient{};
    abr_decode_patient(x + ai_patient, patient);
    j.open("index", '{');
    show_patient(j, patient);
    j.real("Target", le_get_f32(x + ai_Target));
    j.real("float_162", le_get_f32(x + ai_float_162));
    j.real("limit", le_get_f32(x + ai_limit));
    j.number("int_170", le_get_i32(x + ai_int_170));
    j.number("run_time", le_get_i16(x + ai_run_time));
    j.field_text("test_date", x + ai_test_date, abr_text_bytes);
    j.field_text("acceptance", x + ai_acceptance, abr_text_bytes);
    j.field_text("sweeps_text", x + ai_sweeps_text, abr_text_bytes);
    j.number("template_status", le_get_i16(x + ai_template_status));
    j.close('}');
}

void show_record_header(json& j, const token_file& f, bool abr_kind) {
    const unsigned char* r = f.rechdr;
    j.open(nullptr, '{');
    j.number("number", le_get_i16(r + tr_number));
    j.number("first_block", le_get_i32(r + tr_first_block));
    j.number("int_6", le_get_i32(r + tr_int_6));
    if (abr_kind) {
        j.number("sweeps", le_get_i16(r + ar_sweeps));
        j.number("word_14", le_get_i16(r + ar_word_14));
        j.number("signal_atten_x100", le_get_i16(r + ar_signal_atten));
        j.number("masker_atten_x100", le_get_i16(r + ar_masker_atten));
        j.number("int_26", le_get_i32(r + ar_int_26));
        j.number("peak", le_get_i32(r + ar_peak));
        j.number("peak_word", le_get_i16(r + ar_peak_word));
        j.number("time", le_get_i32(r + ar_time));
        j.field_text("stimulus", r + ar_stimulus, tr_name_bytes);
        j.field_text("comment", r + ar_comment, tr_comment_bytes);
        j.number("window_start", le_get_i16(r + ar_window_start));
        j.number("window_end", le_get_i16(r + ar_window_end));
        j.number("limit_low", le_get_i16(r + ar_limit_low));
        j.number("limit_high", le_get_i16(r + ar_limit_high));
        j.number("int_172", le_get_i32(r + tr_ints_164 + 8));
        j.number("word_176", le_get_i16(r + tr_word_176));
        j.real("scale", le_get_f32(r + ar_scale));
        j.real("input_sensitivity", le_get_f32(r + ar_input_sensitivity));
        j.real("MP_sensitivity", le_get_f32(r + ar_MP_sensitivity));
    } else {
        j.number("int_36", le_get_i32(r + tr_int_36));
        j.field_text("name", r + tr_name, tr_name_bytes);
        j.field_text("comment", r + tr_comment, tr_comment_bytes);
        j.open("ints_164", '[');
        for (int i = 0; i < 3; ++i)
            j.number(nullptr, le_get_i32(r + tr_ints_164 + 4 * i));
        j.close(']');
        j.number("word_176", le_get_i16(r + tr_word_176));
    }
    j.close('}');
}

// What a calibration file's records measure: per record its sweeps, stimulus and attenuations and
// the peak and rms of the averaged microphone signal in pascals and dB SPL.
void show_calibration(json& j, const char* name) {
    static float sums[cal_max_records][token_max_words];
    float* const data[cal_max_records] = {sums[0], sums[1]};
    cal_contents c{};
    const int result = read_cal_file(name, c, data);
    if (result != CAL_OK) {
        j.text("calibration_error", cal_error_text(result));
        return;
    }
    j.open("calibration", '{');
    j.number("rate", c.rate);
    j.number("size", c.size);
    j.open("records", '[');
    for (int r = 0; r < c.records; ++r) {
        const cal_record_info& info = c.record[r];
        const double per_pa = static_cast<double>(info.sweeps) *
                              std::fabs(double{info.input_sensitivity}) * info.MP_sensitivity;
        double peak = 0;
        for (int i = 0; i < c.size; ++i)
            peak = std::fmax(peak, std::fabs(double{sums[r][i]}));
        const double rms =
            std::sqrt(std::fmax(0.0, moments_variance(moments_of(sums[r], 0, c.size))));
        const bool scaled = per_pa > 0 && std::isfinite(per_pa);
        j.open(nullptr, '{');
        j.number("sweeps", info.sweeps);
        j.text("stimulus", info.stimulus);
        j.real("signal_atten", info.signal_atten);
        j.real("masker_atten", info.masker_atten);
        j.real("peak_pa", scaled ? peak / per_pa : NAN);
        j.real("rms_pa", scaled ? rms / per_pa : NAN);
        j.real("peak_db_spl", scaled && peak > 0 ? 20 * std::log10(peak / per_pa / 2e-5) : NAN);
        j.real("rms_db_spl", scaled && rms > 0 ? 20 * std::log10(rms / per_pa / 2e-5) : NAN);
        j.close('}');
    }
    j.close(']');
    j.close('}');
}

// Opens a file for either command, or refuses it with the program's messages.
token_file* open_for_report(const char* name, bool need_abr) {
    file_refusal why = file_check(name);
    if (why == file_not_regular) {
        refuse(name, "is not a regular file.");
        return nullptr;
    }
    if (why != file_opened) {
        refuse("Can't open the file:", name);
        return nullptr;
    }
    if (need_abr) return open_abr(name, 1);
    token_file* f = topen(name);
    if (!f) refuse(name, "is not a valid token file.");
    return f;
}

// The records whose header block the file holds whole, of the ones its index claims.
int records_held(const token_file& f) {
    int64_t size = file_size(f.handle);
    int claimed = token_records(f);
    int held = 0;
    while (held < claimed) {
        int64_t header =
            (static_cast<int64_t>(token_data_blocks(f)) + 2 + held) * token_block_bytes;
        if (header + token_rechdr_bytes > size) break;
        ++held;
    }
    return held;
}

// Says how many records the file claims beyond the ones it holds.
void report_missing_records(const char* name, int claimed, int held) {
    char line[96];
    std::snprintf(line, sizeof line, "claims %d records beyond the %d it holds.", claimed - held,
                  held);
    refuse(name, line);
}

// [SECTION] Sweep files

// 1 when the file is a regular file that starts with one of the sweep-file magics.
bool is_sweep_file(const char* name) {
    unsigned char magic[4];
    return file_check(name) == file_opened && file_read_prefix(name, magic, 4) == 4 &&
           sweep_version_of(magic) >= 0;
}

// An open sweep file with its header checked and its set records counted.
struct sweep_report {
    int handle = -1;
    sweep_header h{};
    int64_t sets = 0;      // whole set records the file holds
    int64_t trailing = 0;  // bytes after the last whole record
};

int open_sweep_report(const char* name, sweep_report& r) {
    file_refusal refusal;
    r.handle = file_open_regular(name, 0, refusal);
    if (r.handle < 0) {
        refuse("Can't open the file:", name);
        return 1;
    }
    unsigned char bytes[sweep_header_max];
    const std::size_t n = file_read(r.handle, bytes, sizeof bytes);
    const int64_t size = file_size(r.handle);
    if (sweep_decode_header(bytes, n, r.h) != sweep_header_ok ||
        size < sweep_first_set_offset(r.h)) {
        file_close(r.handle);
        refuse(name, "Not a valid sweep file!");
        return 1;
    }
    const int64_t after = size - sweep_first_set_offset(r.h);
    r.sets = after / sweep_record_bytes(r.h);
    r.trailing = after % sweep_record_bytes(r.h);
    return 0;
}

int show_sweep_file(const char* name, std::FILE* out) {
    sweep_report r;
    if (open_sweep_report(name, r) != 0) return 1;
    const sweep_header& h = r.h;
    // A recording is as simulated as its first set says.
    static unsigned char first[sweep_record_max];
    const std::size_t bytes = static_cast<std::size_t>(sweep_record_bytes(h));
    const bool simulated = r.sets > 0 && file_seek(r.handle, sweep_first_set_offset(h)) == 0 &&
                           file_read(r.handle, first, bytes) == bytes &&
                           sweep_record_simulated(first, h);
    file_close(r.handle);
    json j{out, {}, 0};
    j.open(nullptr, '{');
    j.text("file", name);
    j.text("kind", "SWP");
    j.boolean("simulated", simulated);
    j.open("header", '{');
    j.text("magic", sweep_magic(h.version));
    j.number("version", h.version);
    j.real("level_dB", h.level);
    j.number("single_point_stored", h.single_stored);
    j.number("single_point", sweep_single_point(h));
    j.number("size", h.size);
    j.number("sweeps", h.sweeps);
    j.number("rate", h.rate);
    j.number("decimation", h.decimation);
    j.number("channels", h.channels);
    j.number("EPA_AGN", h.gain_index);
    j.real("input_sensitivity", h.sensitivity);
    j.number("header_bytes", sweep_header_bytes(h.version));
    j.close('}');
    j.number("first_set_offset", sweep_first_set_offset(h));
    j.number("set_records", r.sets);
    j.number("set_record_bytes", sweep_record_bytes(h));
    if (r.trailing) j.number("bytes_after_last_set", r.trailing);
    j.close('}');
    std::fputc('\n', out);
    return 0;
}

// The amplifier gain of a sweep file: its own index from version 5 on, else the settings'.
double sweep_gain(const sweep_header& h) {
    const int index = h.version >= 5 ? h.gain_index : settings.EPA_AGN;
    return index >= 0 && index < amp_gain_count ? amp_gains[index] : 1.0;
}

int csv_sweep_file(const char* name, int set_number, std::FILE* out) {
    sweep_report r;
    if (open_sweep_report(name, r) != 0) return 1;
    const sweep_header& h = r.h;
    static unsigned char record[sweep_record_max];
    static float sums[2 * sweep_max_points];
    const std::size_t length = static_cast<std::size_t>(sweep_record_bytes(h));
    const bool held = set_number >= 1 && set_number <= r.sets;
    const bool read =
        held &&
        file_seek(r.handle, sweep_first_set_offset(h) +
                                (set_number - 1) * static_cast<int64_t>(length)) == 0 &&
        file_read(r.handle, record, length) == length;
    file_close(r.handle);
    if (!read) {
        char line[96];
        std::snprintf(line, sizeof line, "has no set record %d (it holds %lld).", set_number,
                      static_cast<long long>(r.sets));
        refuse(name, line);
        return 1;
    }
    const double sensitivity = std::fabs(h.sensitivity);
    if (!(sensitivity > 0) || !std::isfinite(sensitivity)) {
        refuse(name, "has no amplitude scale (input sensitivity missing).");
        return 1;
    }
    sweep_set set{};
    set.sums = sums;
    sweep_decode_set(record, h, set);
    const double scale = nanovolts_per_count(sensitivity, sweep_gain(h));
    std::fputs("time_ms", out);
    if (h.channels & 1) std::fputs(",A_sum_nV", out);
    if (h.channels & 2) std::fputs(",B_sum_nV", out);
    std::fputc('\n', out);
    for (int i = 0; i < h.size; ++i) {
        std::fprintf(out, "%.6g", i * 1000.0 / h.rate);
        for (int c = 0; c < 2; ++c)
            if (h.channels & (1 << c)) std::fprintf(out, ",%.6g", sums[c * h.size + i] * scale);
        std::fputc('\n', out);
    }
    return 0;
}

}  // namespace

void report_json_string(std::string_view s, std::FILE* out) {
    std::fputc('"', out);
    for (unsigned char c : s) {
        if (c == '"' || c == '\\')
            std::fprintf(out, "\\%c", c);
        else if (c < 0x20 || c >= 0x7f)
            std::fprintf(out, "\\u%04x", c);
        else
            std::fputc(c, out);
    }
    std::fputc('"', out);
}

int report_show(const char* name, std::FILE* out) {
    if (is_bin_file(name)) return report_bin_show(name, out);
    if (is_sweep_file(name)) return show_sweep_file(name, out);
    token_file* f = open_for_report(name, false);
    if (!f) return 1;
    bool abr_kind = is_abr_token(*f) != 0;
    bool cal_kind = is_cal_token(*f) != 0;
    json j{out, {}, 0};
    j.open(nullptr, '{');
    j.text("file", name);
    j.text("kind", cal_kind ? "CAL" : abr_kind ? "ABR" : "token");
    if (abr_kind) j.boolean("simulated", abr_record_simulated(*f, 1) != 0);
    show_container_header(j, *f, abr_kind);
    if (abr_kind) {
        show_abr_header(j, *f);
        show_abr_index(j, *f);
    }
    int claimed = token_records(*f);
    int held = records_held(*f);
    j.open("records", '[');
    for (int r = 1; r <= held; ++r) {
        tread_rechdr(r, *f);
        show_record_header(j, *f, abr_kind);
    }
    j.close(']');
    if (held < claimed) j.number("records_beyond_file", claimed - held);
    tclose(f);
    if (cal_kind) show_calibration(j, name);
    j.close('}');
    std::fputc('\n', out);
    if (held < claimed) report_missing_records(name, claimed, held);
    return 0;
}

int report_csv(const char* name, std::FILE* out) {
    return report_csv_set(name, 1, out);
}

int report_abr_export(const char* name, abr_export& e) {
    token_file* f = open_for_report(name, true);
    if (!f) return 1;
    int failed = load_abr(*f);
    int claimed = token_records(*f);
    int held = records_held(*f);
    double sensitivity = 0;
    e.stimulus[0] = '\0';
    if (!failed && abr.records >= 2) {
        tread_rechdr(2, *f);
        sensitivity = std::fabs(le_get_f32(f->rechdr + ar_input_sensitivity));
        le_get_text(e.stimulus, sizeof e.stimulus, f->rechdr + ar_stimulus, tr_name_bytes);
    }
    tclose(f);
    static const char* const load_failures[] = {"", "Not enough memory!",
                                                "has a record size this program cannot hold.",
                                                "has no usable sampling rate."};
    if (failed) {
        refuse(name, load_failures[failed]);
        return 1;
    }
    const abr_header& h = abr.header;
    const double gain = abr_stored_gain(h);
    e.channel_a = h.channels & 1;
    e.channel_b = h.channels & 2;
    e.nv_per_count = nanovolts_per_count(sensitivity, gain);
    // Each channel's sums by its own weight, as the display and the measures take them.
    e.scale_a = sum_scale(abr.params.W_A, e.nv_per_count);
    e.scale_b = sum_scale(abr.params.W_B, e.nv_per_count);
    if (h.pairs <= 0 || !(abr.params.W_A > 0) || (e.channel_b && !(abr.params.W_B > 0))) {
        refuse(name, "holds no averaged waveform.");
        return 1;
    }
    if (!e.channel_a && !e.channel_b) {
        refuse(name, "records no channel.");
        return 1;
    }
    if (!(gain > 0) && h.gain_unit > 10 && h.gain_code > 0) {
        // Older results keep the gain to the nearest 100 only: 150 and 200 both read as 200.
        char line[128];
        std::snprintf(line, sizeof line,
                      "stores the amplifier gain only to the nearest %g (as %g): its nanovolts "
                      "cannot be told.",
                      h.gain_unit / 10.0, h.gain_code * h.gain_unit / 10.0);
        refuse(name, line);
        return 1;
    }
    if (!(e.nv_per_count > 0)) {
        refuse(name, "has no amplitude scale (input sensitivity or gain missing).");
        return 1;
    }
    // Samples of records the file does not hold read as zero: say so rather than pass them off.
    if (held < claimed) report_missing_records(name, claimed, held);
    return 0;
}

int report_csv_set(const char* name, int set_number, std::FILE* out) {
    if (is_bin_file(name)) return report_bin_csv(name, out);
    if (is_sweep_file(name)) return csv_sweep_file(name, set_number, out);
    abr_export e{};
    if (report_abr_export(name, e) != 0) return 1;
    const abr_header& h = abr.header;
    std::fputs("time_ms", out);
    if (e.channel_a) std::fputs(",A_avg_nV,A_pm_nV", out);
    if (e.channel_b) std::fputs(",B_avg_nV,B_pm_nV", out);
    std::fputc('\n', out);
    for (int i = 0; i < abr.size; ++i) {
        std::fprintf(out, "%.6g", i * 1000.0 / h.rate);
        if (e.channel_a)
            std::fprintf(out, ",%.6g,%.6g", averaged_value(abr.A1[i], abr.A2[i], e.scale_a),
                         plus_minus_value(abr.A1[i], abr.A2[i], e.scale_a));
        if (e.channel_b)
            std::fprintf(out, ",%.6g,%.6g", averaged_value(abr.B1[i], abr.B2[i], e.scale_b),
                         plus_minus_value(abr.B1[i], abr.B2[i], e.scale_b));
        std::fputc('\n', out);
    }
    return 0;
}

// [SECTION] BIN files

namespace {

// Opens a BIN file for either command, or refuses it with the program's messages.
int open_bin_for_report(bin_reader& f, const char* name) {
    const int refusal = bin_open_read(f, name);
    if (refusal == BIN_OK) return 0;
    if (refusal == BIN_CANNOT_OPEN)
        refuse("Can't open the file:", name);
    else
        refuse(name, bin_refusal_text(refusal));
    return 1;
}

void show_bin_header(json& j, const bin_header& h) {
    static const char* const sensitivity_keys[6] = {"MP_sensitivity",  "AD_sensitivity",
                                                    "DA1_sensitivity", "DA2_sensitivity",
                                                    "LS1_sensitivity", "LS2_sensitivity"};
    j.open("header", '{');
    j.number("fixed_bytes", bin_fixed_bytes);
    j.number("record_bytes", bin_record_bytes(h.size));
    j.number("rate", h.rate);
    j.number("size", h.size);
    j.number("list_type", h.list_type);
    j.number("list_items", h.list_items);
    j.text("list_name", field_text(h.list_name));
    j.number("records", h.records);
    j.real("gain", h.gain);
    j.text("test_date", field_text(h.test_date));
    j.number("run_time", h.run_time);
    j.number("version", h.version);
    j.number("sweeps", h.sweeps);
    show_patient(j, h.patient);
    for (int i = 0; i < 6; ++i)
        j.real(sensitivity_keys[i], h.sensitivities[i]);
    show_parameters(j, h.params);
    j.close('}');
}

void show_bin_record(json& j, const bin_record& r) {
    j.open(nullptr, '{');
    j.real("signal_frequency", r.signal_freq);
    j.real("masker_frequency", r.masker_freq);
    j.real("signal_level", r.signal_level);
    j.real("masker_level", r.masker_level);
    j.real("signal_duration", r.signal_duration);
    j.real("masker_duration", r.masker_duration);
    j.real("signal_start", r.signal_start);
    j.number("sweeps", r.sweeps);
    j.number("item", r.item);
    j.real("W_A", r.W_A);
    j.open("peak_marks", '[');
    for (int16_t mark : r.marks)
        j.number(nullptr, mark);
    j.close(']');
    j.close('}');
}

}  // namespace

int report_bin_show(const char* name, std::FILE* out) {
    bin_reader f{};
    if (open_bin_for_report(f, name) != 0) return 1;
    json j{out, {}, 0};
    j.open(nullptr, '{');
    j.text("file", name);
    j.text("kind", "BIN");
    j.boolean("simulated", f.header.simulated != 0);
    show_bin_header(j, f.header);
    j.open("records", '[');
    bin_record r{};
    for (int i = 0; i < f.held && bin_read_record(f, i, r, nullptr) == 0; ++i)
        show_bin_record(j, r);
    j.close(']');
    if (f.held < f.header.records) j.number("records_beyond_file", f.header.records - f.held);
    j.close('}');
    std::fputc('\n', out);
    const int claimed = f.header.records, held = f.held;
    bin_close_read(f);
    if (held < claimed) report_missing_records(name, claimed, held);
    return 0;
}

int report_bin_export(const char* name, bin_export& e) {
    bin_reader f{};
    if (open_bin_for_report(f, name) != 0) return 1;
    e.header = f.header;
    const bin_header& h = e.header;
    const int n = h.size, held = f.held;
    const double sensitivity = std::fabs(double{h.sensitivities[1]});
    const char* why = nullptr;
    if (held <= 0)
        why = "holds no averaged waveform.";
    else if (!(sensitivity > 0) || !std::isfinite(sensitivity) || !(h.gain > 0) ||
             !std::isfinite(h.gain))
        why = "has no amplitude scale (input sensitivity or gain missing).";
    e.nv_per_count = nanovolts_per_count(sensitivity, h.gain);
    if (!why) {
        e.sums.resize(static_cast<std::size_t>(held) * 4 * n);
        e.scale.resize(static_cast<std::size_t>(held));
        e.records.resize(static_cast<std::size_t>(held));
        for (int i = 0; i < held && !why; ++i) {
            bin_record& r = e.records[i];
            if (bin_read_record(f, i, r, e.sums.data() + static_cast<std::size_t>(i) * 4 * n) != 0)
                why = "could not be read.";
            // A record without weight has no average to scale: its cells stay empty.
            e.scale[i] = sum_scale(r.W_A, e.nv_per_count);
        }
    }
    bin_close_read(f);
    if (why) {
        refuse(name, why);
        return 1;
    }
    if (held < h.records) report_missing_records(name, h.records, held);
    return 0;
}

int report_bin_csv(const char* name, std::FILE* out) {
    bin_export e;
    if (report_bin_export(name, e) != 0) return 1;
    const int n = e.header.size, held = static_cast<int>(e.records.size());
    static const char* const sum_names[4] = {"A1", "A2", "B1", "B2"};
    std::fputs("time_ms", out);
    for (int i = 0; i < held; ++i)
        for (const char* s : sum_names)
            std::fprintf(out, ",r%d_%s_nV", i + 1, s);
    std::fputc('\n', out);
    for (int k = 0; k < n; ++k) {
        std::fprintf(out, "%.6g", k * 1000.0 / e.header.rate);
        for (int i = 0; i < held; ++i)
            for (int s = 0; s < 4; ++s) {
                if (e.scale[i] > 0)
                    std::fprintf(out, ",%.6g", e.sum(i, s)[k] * e.scale[i]);
                else
                    std::fputc(',', out);
            }
        std::fputc('\n', out);
    }
    return 0;
}
