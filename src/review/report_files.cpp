// The log and dat files: their texts from the result, and writing them whole.
#include "review/report_files.h"

#include <cmath>
#include <cstring>

#include "acquisition/quality.h"
#include "base/settings.h"
#include "base/version.h"
#include "platform/file_io.h"
#include "review/review_text.h"
#include "ui/menu.h"

namespace {

// Any character but R or L, a zero included, prints as "?". The log and the dat file share this
// wording.
const char* ear_name(char ear) {
    return ear == 'R' ? "Right" : ear == 'L' ? "Left" : "?";
}

// The index comes out of the file's header, so it is checked against the table before use. An
// index outside it gives an empty name and the line is still written.
const char* measure_name(int index) {
    return index >= 0 && index < quality_measure_count ? quality_names[index] : "";
}

// The threshold an event of a measure used: first or second, "Repr" in percent.
double event_threshold(const abr_params& p, int measure, int second) {
    // The two Repr thresholds are kept as fractions and shown in percent: 0.95 prints as 95.00.
    // The other measures share VR1 and VR2, printed as they are stored.
    if (measure == QM_REPR) return 100.0 * (second ? p.repr2 : p.repr1);
    return second ? p.VR2 : p.VR1;
}

// The event's line: its sign and text, for the measure events with the name and threshold.
std::string event_line(const abr_data& r, int k, int occurred) {
    // Events of the operator, the sweep limit and the noise target have fixed texts and return
    // from the switch; what falls through is a threshold event of a quality measure.
    const char sign = occurred ? '+' : '-';
    switch (k) {
        case QE_OPERATOR_OK:
            return occurred ? "+ Oper. accepted ABR" : "- Oper. did not accept ABR";
        case QE_MAX_PAIRS: return occurred ? "+ Max. sweeps reached." : "- Max. sweeps not reached";
        case QE_OPERATOR_QUIT:
            return occurred ? "+ Oper. forced termination " : "- Oper. did not force termination ";
        case QE_RN_TARGET: return occurred ? "+ " : "- ";
        default: break;
    }
    // The measure codes run in blocks, one for AQM and a later one for PQM. Within a block the
    // offset gives threshold and channel: 0 is first on A, 1 first on B, 2 second on A, 3 second
    // on B. Reordering the codes would silently change these lines.
    const int pqm = k >= QE_PQM_A_FIRST;
    const int measure = pqm ? r.header.PQM : r.header.AQM;
    const int first_code = pqm ? QE_PQM_A_FIRST : QE_AQM_A_FIRST;
    const int second = k - first_code >= 2;
    const char channel = (k - first_code) % 2 == 0 ? 'A' : 'B';
    return text_format("%c %s >= %.2f %sreached on chan. %c ", sign, measure_name(measure),
                       event_threshold(r.params, measure, second), occurred ? "" : "not ", channel);
}

// The part after the last slash, or the whole name when it has none. The name must not be null.
std::string base_name(const char* name) {
    const char* base = name;
    for (const char* p = name; *p; ++p)
        if (*p == '/') base = p + 1;
    return base;
}

}  // namespace

// A dot counts only after the last slash, so "run.1/test" with "log" becomes "run.1/test.log" and
// the directory keeps its dot. A null name is taken as empty and gives just the dot and the
// extension.
std::string report_name(const char* name, const char* extension) {
    std::string out = name ? name : "";
    const std::size_t slash = out.rfind('/');
    const std::size_t dot = out.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) out.resize(dot);
    return out + "." + extension;
}

std::string log_text(const abr_data& r, const char* file_name, int end_code) {
    const patient_info& pi = r.patient;
    const abr_params& p = r.params;
    // T1, T2 and SP are kept as samples and multiplied by this to print in ms: at 0.05 ms per
    // sample, sample 100 prints as 5.0.
    const double ms = ms_per_sample(r.header.rate);
    std::string t;
    t += text_format(";LastName:  %s\n;FirstName: %s\n", pi.last_name, pi.first_name);
    t += text_format(";Ear: %5s\n;ID: %s\n", ear_name(pi.ear), pi.id);
    t += text_format(";DoB: %s\n", pi.birth_date);
    t += text_format(";Comment: %s\n\n", pi.comment);
    t += text_format("Filename:  %s\n", base_name(file_name).c_str());
    t += text_format("Test Date:  %s,  ", r.test_date);
    // Seconds rounded half up.
    t += text_format("Check Fit Time: %d sec\n",
                     static_cast<int>(std::floor(p.check_ms / 1000.0 + 0.5)));
    t += text_format("Test Time:  %d sec,  ", r.run_time);
    t += text_format("reset count = %d\n", r.header.restarts);
    // The %f conversion takes a double, and an integer passed through the variable arguments would
    // not be converted by itself.
    t += text_format("Level=%3.0f dB, ", static_cast<double>(p.level));
    t += text_format("T1=%4.1f ms, ", p.window_start * ms);
    t += text_format("T2=%4.1f ms, ", p.window_end * ms);
    t += text_format("SP=%4.1f, ", p.single_point * ms);
    t += text_format("Min.Swps.=%d, ", p.Min_Sets);
    t += text_format("Wt.Av. = %s\n", weighting_name(r.header.Wt_Av));
    t += text_format("Nsp_A = %4.1f dBV  Nsp_B = %4.1f dBV  ", p.Nsp_A, p.Nsp_B);
    t += text_format("Nmn_A = %4.1f dBV  Nmn_B = %4.1f dBV\n", p.Nav_A, p.Nav_B);
    t += text_format("Accepted:  %s %s \n", r.acceptance, r.sweeps_text);
    t += text_format("Terminated %s.\n", end_code_text(end_code));
    // The verdict the test ended with, when the file keeps one.
    char verdict[160];
    verdict_text(r.header.verdict, verdict, sizeof verdict);
    if (verdict[0] != '\0') t += text_format("%s\n", verdict);
    // Both names are fetched once, because the readings under an event list AQM and PQM on both
    // channels, whichever measure raised it.
    const char* aqm = measure_name(r.header.AQM);
    const char* pqm = measure_name(r.header.PQM);
    for (int k = 0; k < abr_event_slots; ++k) {
        // The cast to 16 unsigned bits comes before the shift, so a set top bit is not spread by
        // sign extension. With event_bits 5, slots 0 and 2 have occurred.
        const int occurred = (static_cast<uint16_t>(p.event_bits) >> k) & 1;
        t += event_line(r, k, occurred) + "\n";
        // A slot that did not occur keeps its "-" line but gets no readings.
        if (!occurred) continue;
        const abr_event& e = p.events[k];
        // Whole division drops the fraction here: 12900 ms prints as 12 s, unlike the check time
        // above, which is rounded.
        t += text_format("  run_time=%4d s", e.time_ms / 1000);
        t += text_format(", swp_acc=%4d", e.accepted_sets);
        t += text_format(", swp_tot=%4d\n", e.sets_collected);
        t += text_format("  %s(A)=%5.2f", aqm, e.AQM_A);
        t += text_format(", %s(B)=%5.2f", aqm, e.AQM_B);
        t += text_format(", %s(A)=%5.2f", pqm, e.PQM_A);
        t += text_format(", %s(B)=%5.2f\n", pqm, e.PQM_B);
    }
    return t;
}

// Lines of patient, list and closing data start with a semicolon; the rows between them do not.
// The rate is used only for turning marks into latencies.
std::string dat_text(const bin_header& h, const std::vector<dat_row>& rows, const char* dat_name,
                     int rate) {
    const patient_info& pi = h.patient;
    std::string t = ";EVOKA\n;";
    t += version_banner;
    t += "\n";
    t += text_format(";LastName: %s\n", pi.last_name);
    t += text_format(";FirstName: %s\n", pi.first_name);
    t += text_format(";Ear: %s\n", ear_name(pi.ear));
    t += text_format(";ID: %s\n", pi.id);
    t += text_format(";D.O.B: %s\n", pi.birth_date);
    t += text_format(";Comment: %s\n", pi.comment);
    t += text_format(";Date: %s\n", h.test_date);
    t += text_format(";List File: %s\n", h.list_name);
    t += text_format(";Parameters: %d\n;\n", h.list_items);
    t += text_format(";Stimulus_Type=%d\n", h.list_type);
    // List types 1 and 2 have their own columns; type 2 adds the signal's start and the masker's
    // duration. Each heading belongs to a row format below, so a column changed in one must be
    // changed in the other.
    if (h.list_type == 1)
        t += ";  Fs    Ls  Dur_s   Fm     Lm    sweeps   LatV   LatV'           V             V'\n";
    else if (h.list_type == 2)
        t += ";  Fs    Ls  Dur_s  Start  Fm     Lm  Dur_m  sweeps   LatV   LatV'        V          "
             " V'\n";
    // Without a usable rate the factor is 0 and the latencies print as 0.00 instead of dividing by
    // zero.
    const float ms = rate > 0 ? 1000.0f / static_cast<float>(rate) : 0.0f;
    for (const dat_row& row : rows) {
        // A list of another type has no row layout, so its file holds only the semicolon lines.
        if (h.list_type != 1 && h.list_type != 2) break;
        const bin_record& r = row.record;
        // Latencies in this file count from S, not from the time-zero mark. With S at 100, V at
        // 240 and 20000 Hz, lat_v is 140 x 0.05 = 7.00 ms.
        const int s = r.marks[mark_s];
        // In single precision, from the S mark.
        const float lat_v = static_cast<float>(r.marks[mark_index(1, 5)] - s) * ms;
        const float lat_w = static_cast<float>(r.marks[mark_index(1, 6)] - s) * ms;
        if (h.list_type == 1)
            t += text_format(
                "%5.1f  %3.1f   %2d   %5.1f  %3.1f  %4d    %5.2f   %5.2f%16.3f%16.3f\n",
                r.signal_freq, r.signal_level, static_cast<int>(r.signal_duration), r.masker_freq,
                r.masker_level, r.sweeps, lat_v, lat_w, row.b1_v, row.b1_w);
        else
            t += text_format(
                "%5.1f  %3.1f   %2d   %2d   %5.1f  %3.1f   %2d  %4d    %5.2f   %5.2f%16.3f%16.3f\n",
                r.signal_freq, r.signal_level, static_cast<int>(r.signal_duration),
                static_cast<int>(r.signal_start), r.masker_freq, r.masker_level,
                static_cast<int>(r.masker_duration), r.sweeps, lat_v, lat_w, row.b1_v, row.b1_w);
    }
    t += text_format(";Filename: %s\n", dat_name);
    t += text_format(";Time: %d\n", h.run_time);
    return t;
}

// The work file lies in the report's own directory, so the rename stays within one file system.
int write_report(const char* name, const std::string& text) {
    const std::string work = std::string(name) + ".tmp";
    return file_replace(name, work.c_str(), text.data(), text.size());
}

// The text is made from the loaded result `abr` and the current end code; result_name supplies
// only the printed file name and the report's path. The caller must therefore have loaded that
// same result first.
int write_log_of(const char* result_name) {
    const std::string name = report_name(result_name, "log");
    if (write_report(name.c_str(), log_text(abr, result_name, end_code())) != 0) {
        press_any_key({"Can't write log file", name.c_str()});
        return 1;
    }
    return 0;
}

// Unlike the log, this reads the named file itself and does not depend on what a screen has
// loaded.
int write_dat_of(const char* bin_name) {
    bin_reader f{};
    if (bin_open_read(f, bin_name) != BIN_OK) {
        press_any_key({"Can't open dat file for writing"});
        return 1;
    }
    std::vector<dat_row> rows;
    const int n = f.header.size;
    // One record's four sums lie one after another as A1, A2, B1, B2. With n = 512 the buffer
    // holds 2048 values and B1 starts at 1024. It is reused for each record, so the amplitudes are
    // taken before the next read.
    std::vector<float> sums(4 * static_cast<std::size_t>(n));
    for (int i = 0; i < f.held; ++i) {
        dat_row row{};
        // The first unreadable record ends the list; the rows before it are still written.
        if (bin_read_record(f, i, row.record, sums.data()) != 0) break;
        const float* b1 = sums.data() + 2 * n;
        // A mark outside the sweep yields 0 instead of reading beyond the B1 sum.
        const auto at = [b1, n](int k) { return k >= 0 && k < n ? b1[k] : 0.0f; };
        row.b1_v = at(row.record.marks[mark_index(1, 5)]);
        row.b1_w = at(row.record.marks[mark_index(1, 6)]);
        rows.push_back(row);
    }
    // The header is copied out because the text is built after the reader is closed.
    const bin_header header = f.header;
    bin_close_read(f);
    // Refused only when the header announces no items and no row was read; a list with announced
    // items but no readable row still gets its header lines.
    if (header.list_items <= 0 && rows.empty()) {
        press_any_key({"No parameters available for writing"});
        return 1;
    }
    const std::string name = report_name(bin_name, "dat");
    const std::string base =
        name.substr(name.rfind('/') == std::string::npos ? 0 : name.rfind('/') + 1);
    if (write_report(name.c_str(), dat_text(header, rows, base.c_str(), header.rate)) != 0) {
        press_any_key({"Can't open dat file for writing", name.c_str()});
        return 1;
    }
    return 0;
}
