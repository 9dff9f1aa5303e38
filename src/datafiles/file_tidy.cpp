// The tidy export: long CSV rows and summary lines.
#include "datafiles/file_tidy.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

#include "datafiles/abr_file.h"
#include "datafiles/bin_file.h"
#include "datafiles/file_report.h"
#include "datafiles/le.h"
#include "datafiles/result_math.h"
#include "datafiles/sweep_header.h"
#include "platform/file_io.h"

namespace {

// Sweep files hold single sets, not results: they are left out with a word that says so.
bool refuse_sweep_file(const char* name) {
    unsigned char magic[4];
    if (file_check(name) != file_opened || file_read_prefix(name, magic, 4) != 4 ||
        sweep_version_of(magic) < 0)
        return false;
    const char* lines[] = {name, "is a sweep file: only ABR and BIN results are exported."};
    abr_reporter_call(lines, 2);
    return true;
}

// One CSV cell: quoted, with quotes doubled, when it holds a comma, quote or line break.
void csv_text(std::string_view s, std::FILE* out) {
    if (s.find_first_of(",\"\r\n") == std::string_view::npos) {
        std::fwrite(s.data(), 1, s.size(), out);
        return;
    }
    std::fputc('"', out);
    for (char c : s) {
        if (c == '"') std::fputc('"', out);
        std::fputc(c, out);
    }
    std::fputc('"', out);
}

// What every row of one record and channel repeats before the time point.
struct row_key {
    const char* file;
    const char* kind;
    const patient_info* patient;
    const char* test_date;
    int record;
    char channel;
    double level;
    const char* stimulus;
    int rate;
    int sweeps;
};

// The rows of one channel: n points of the sums s1 and s2 at scale.
void write_rows(const row_key& k, const float* s1, const float* s2, double scale, int n,
                std::FILE* out) {
    for (int i = 0; i < n; ++i) {
        csv_text(k.file, out);
        std::fprintf(out, ",%s,", k.kind);
        csv_text(field_text(k.patient->id), out);
        std::fputc(',', out);
        csv_text(std::string_view(&k.patient->ear, k.patient->ear ? 1 : 0), out);
        std::fputc(',', out);
        csv_text(k.test_date, out);
        std::fprintf(out, ",%d,%c,%g,", k.record, k.channel, k.level);
        csv_text(k.stimulus, out);
        std::fprintf(out, ",%d,%d,%.6g,%.6g,%.6g\n", k.rate, k.sweeps, i * 1000.0 / k.rate,
                     averaged_value(s1[i], s2[i], scale), plus_minus_value(s1[i], s2[i], scale));
    }
}

// A BIN record's stimulus: its signal frequency and duration as listed.
void bin_stimulus(const bin_record& r, char* out, std::size_t size) {
    std::snprintf(out, size, "%g Hz %g ms", r.signal_freq, r.signal_duration);
}

int long_rows(const char* name, std::FILE* out) {
    if (refuse_sweep_file(name)) return 1;
    if (is_bin_file(name)) {
        bin_export e;
        if (report_bin_export(name, e) != 0) return 1;
        const bin_header& h = e.header;
        for (std::size_t i = 0; i < e.records.size(); ++i) {
            const bin_record& r = e.records[i];
            if (!(e.scale[i] > 0)) continue;  // no weight, no average
            char stimulus[64];
            bin_stimulus(r, stimulus, sizeof stimulus);
            row_key k{name, "BIN",          &h.patient, h.test_date, static_cast<int>(i) + 1,
                      'A',  r.signal_level, stimulus,   h.rate,      r.sweeps};
            const int at = static_cast<int>(i);
            write_rows(k, e.sum(at, 0), e.sum(at, 1), e.scale[i], h.size, out);
            k.channel = 'B';
            write_rows(k, e.sum(at, 2), e.sum(at, 3), e.scale[i], h.size, out);
        }
        return 0;
    }
    abr_export e{};
    if (report_abr_export(name, e) != 0) return 1;
    const int sweeps = 2 * abr.header.pairs * abr.sweeps;
    row_key k{name,
              "ABR",
              &abr.patient,
              abr.test_date,
              1,
              'A',
              static_cast<double>(abr.params.level),
              e.stimulus,
              abr.header.rate,
              sweeps};
    if (e.channel_a) write_rows(k, abr.A1, abr.A2, e.scale_a, abr.size, out);
    k.channel = 'B';
    if (e.channel_b) write_rows(k, abr.B1, abr.B2, e.scale_b, abr.size, out);
    return 0;
}

// [SECTION] Summary lines

// Names of the stop-rule events, by their bit.
constexpr const char* event_names[abr_event_slots] = {
    "operator_ok",   "max_pairs",   "AQM_A_first", "AQM_B_first",  "AQM_A_second", "AQM_B_second",
    "operator_quit", "PQM_A_first", "PQM_B_first", "PQM_A_second", "PQM_B_second", "RN_target"};

// A one-line JSON writer: keys and values with commas between.
struct line_json {
    std::FILE* out;
    bool comma = false;
    void key(const char* k) {
        if (comma) std::fputc(',', out);
        comma = true;
        if (k) std::fprintf(out, "\"%s\":", k);
    }
    void open(const char* k, char bracket) {
        key(k);
        std::fputc(bracket, out);
        comma = false;
    }
    void close(char bracket) {
        std::fputc(bracket, out);
        comma = true;
    }
    void text(const char* k, std::string_view s) {
        key(k);
        report_json_string(s, out);
    }
    void real(const char* k, double v) {
        key(k);
        if (std::isfinite(v))
            std::fprintf(out, "%.6g", v);
        else
            std::fputs("null", out);
    }
    void number(const char* k, long long v) {
        key(k);
        std::fprintf(out, "%lld", v);
    }
};

void patient_fields(line_json& j, const char* file, const char* kind, const patient_info& p,
                    const char* test_date) {
    j.text("file", file);
    j.text("kind", kind);
    j.text("patient_id", field_text(p.id));
    j.text("ear", std::string_view(&p.ear, p.ear ? 1 : 0));
    j.text("test_date", test_date);
}

// stop_reason and events from the parameter block: the reason is every recorded event of the
// latest time (events of one set pair share it), the events all that are recorded.
void stop_fields(line_json& j, const abr_params& p) {
    auto occurred = [&p](int k) { return ((p.event_bits >> k) & 1) != 0; };
    int32_t last = -1;
    for (int k = 0; k < abr_event_slots; ++k)
        if (occurred(k)) last = std::max(last, p.events[k].time_ms);
    j.open("stop_reason", '[');
    for (int k = 0; k < abr_event_slots; ++k)
        if (occurred(k) && p.events[k].time_ms == last) j.text(nullptr, event_names[k]);
    j.close(']');
    j.open("events", '[');
    for (int k = 0; k < abr_event_slots; ++k)
        if (occurred(k)) j.text(nullptr, event_names[k]);
    j.close(']');
}

// The residual noise of one channel: the RMS of its plus-minus estimate over the analysis
// window, nV at the electrodes; not finite without weight or window.
double residual_noise(const float* s1, const float* s2, double weight, const abr_params& p,
                      int size, double nv_per_count) {
    const int from = std::clamp<int>(p.window_start, 0, size);
    const int to = std::clamp<int>(p.window_end, from, size);
    if (!(weight > 0) || from >= to) return NAN;
    const double var = plus_minus_variance(pair_moments_of(s1, s2, from, to), weight);
    return std::sqrt(std::max(0.0, var)) * nv_per_count;
}

void noise_fields(line_json& j, double a, double b) {
    j.open("residual_noise_nV", '{');
    j.real("A", a);
    j.real("B", b);
    j.close('}');
}

// Peak marks in ms (null when not set): t0, then per channel its marks, S between them.
void mark_fields(line_json& j, const int16_t* marks, int count, int rate) {
    const int per_channel = (count - 2) / 2;
    auto mark = [&](const char* k, int16_t m) { j.real(k, m > 0 ? m * 1000.0 / rate : NAN); };
    j.open("marks_ms", '{');
    mark("t0", marks[0]);
    char k[16];
    for (int i = 0; i < per_channel; ++i) {
        std::snprintf(k, sizeof k, "A%d", i + 1);
        mark(k, marks[1 + i]);
    }
    mark("S", marks[1 + per_channel]);
    for (int i = 0; i < per_channel; ++i) {
        std::snprintf(k, sizeof k, "B%d", i + 1);
        mark(k, marks[2 + per_channel + i]);
    }
    j.close('}');
}

int summary_line(const char* name, std::FILE* out) {
    if (refuse_sweep_file(name)) return 1;
    line_json j{out};
    if (is_bin_file(name)) {
        bin_export e;
        if (report_bin_export(name, e) != 0) return 1;
        const bin_header& h = e.header;
        j.open(nullptr, '{');
        patient_fields(j, name, "BIN", h.patient, h.test_date);
        stop_fields(j, h.params);
        j.open("records", '[');
        for (std::size_t i = 0; i < e.records.size(); ++i) {
            const bin_record& r = e.records[i];
            const int at = static_cast<int>(i);
            char stimulus[64];
            bin_stimulus(r, stimulus, sizeof stimulus);
            j.open(nullptr, '{');
            j.number("record", at + 1);
            j.number("item", r.item);
            j.real("level_dB", r.signal_level);
            j.text("stimulus", stimulus);
            j.number("sweeps", r.sweeps);
            noise_fields(
                j,
                residual_noise(e.sum(at, 0), e.sum(at, 1), r.W_A, h.params, h.size, e.nv_per_count),
                residual_noise(e.sum(at, 2), e.sum(at, 3), r.W_A, h.params, h.size,
                               e.nv_per_count));
            mark_fields(j, r.marks, bin_mark_count, h.rate);
            j.close('}');
        }
        j.close(']');
        j.close('}');
        std::fputc('\n', out);
        return 0;
    }
    abr_export e{};
    if (report_abr_export(name, e) != 0) return 1;
    const abr_params& p = abr.params;
    j.open(nullptr, '{');
    patient_fields(j, name, "ABR", abr.patient, abr.test_date);
    stop_fields(j, p);
    j.real("level_dB", p.level);
    j.text("stimulus", e.stimulus);
    j.number("sweeps", 2LL * abr.header.pairs * abr.sweeps);
    noise_fields(
        j, e.channel_a ? residual_noise(abr.A1, abr.A2, p.W_A, p, abr.size, e.nv_per_count) : NAN,
        e.channel_b ? residual_noise(abr.B1, abr.B2, p.W_B, p, abr.size, e.nv_per_count) : NAN);
    mark_fields(j, p.peak_marks, abr_peak_marks, abr.header.rate);
    j.close('}');
    std::fputc('\n', out);
    return 0;
}

}  // namespace

int tidy_csv_long(const char* const* names, int count, std::FILE* out) {
    std::fputs(
        "file,kind,patient_id,ear,test_date,record,channel,level_dB,stimulus,rate_Hz,"
        "sweeps,time_ms,value_nV,pm_nV\n",
        out);
    int refused = 0;
    for (int i = 0; i < count; ++i)
        refused |= long_rows(names[i], out);
    return refused;
}

int tidy_summary(const char* const* names, int count, std::FILE* out) {
    int refused = 0;
    for (int i = 0; i < count; ++i)
        refused |= summary_line(names[i], out);
    return refused;
}
