// One channel of a result for the overlay.
#include "review/result_trace.h"

#include <string>

#include "base/text_field.h"
#include "datafiles/result_math.h"

namespace {

double scale_of(double weight, double counts_per_volt, double gain) {
    const double nv = nanovolts_per_count(counts_per_volt, gain);
    return sum_scale(weight, nv > 0 ? nv : 1.0);
}

void say(char* message, std::size_t size, const char* name, const char* why) {
    if (message) copy_text(message, size, std::string(name) + " " + why);
}

}  // namespace

void result_trace_of(const abr_data& r, int channel, double counts_per_volt, double gain,
                     result_trace& out) {
    const int n = r.size < 0 ? 0 : r.size > token_max_words ? token_max_words : r.size;
    const bool b = channel == 1;
    const double scale = scale_of(b ? r.params.W_B : r.params.W_A, counts_per_volt, gain);
    out.average.assign(static_cast<std::size_t>(n), 0.0f);
    averaged_waveform(b ? r.B1 : r.A1, b ? r.B2 : r.A2, scale, n, out.average.data());
    out.size = n;
    out.rate = r.header.rate;
    out.t0 = r.params.peak_marks[0];
    out.level = r.params.level;
    out.window_start = r.params.window_start;
    out.window_end = r.params.window_end;
    copy_text(out.id, r.patient.id);
    out.ear = r.patient.ear;
    copy_text(out.name, r.data_file_name);
}

int read_result_trace(const char* name, int channel, double counts_per_volt, result_trace& out,
                      char* message, std::size_t message_size) {
    out = result_trace{};
    token_file* f = open_abr(name, 0);
    if (!f) {
        say(message, message_size, name, "is not a result file.");
        return 1;
    }
    abr_header h{};
    abr_params p{};
    abr_decode_header(f->header, h, p);
    const int n = token_words(*f);
    const int rate = abr_header_rate(f->header);
    int status = 0;
    if (h.param_layout != 2 || n < 1 || n > token_max_words || rate == 0) {
        say(message, message_size, name, "is of an older layout or has no usable size or rate.");
        status = 2;
    } else if (h.pairs <= 0 || token_records(*f) < (channel == 1 ? 5 : 3)) {
        say(message, message_size, name, "holds no average of that channel.");
        status = 3;
    } else {
        std::vector<float> s1(static_cast<std::size_t>(n)), s2(s1.size());
        const int first = channel == 1 ? 4 : 2;
        read_record_floats(*f, first, n, s1.data());
        read_record_floats(*f, first + 1, n, s2.data());
        const double scale =
            scale_of(channel == 1 ? p.W_B : p.W_A, counts_per_volt, abr_stored_gain(h));
        out.average.assign(s1.size(), 0.0f);
        averaged_waveform(s1.data(), s2.data(), scale, n, out.average.data());
        out.size = n;
        out.rate = rate;
        out.t0 = p.peak_marks[0];
        out.level = p.level;
        out.window_start = p.window_start;
        out.window_end = p.window_end;
        patient_info patient{};
        abr_decode_patient(f->index + ai_patient, patient);
        copy_text(out.id, patient.id);
        out.ear = patient.ear;
        copy_text(out.name, name);
    }
    tclose(f);
    if (status == 0 && message && message_size) message[0] = 0;
    return status;
}
