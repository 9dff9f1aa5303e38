// One channel of a result for the overlay.
#include "review/result_trace.h"

#include <string>

#include "base/text_field.h"
#include "datafiles/result_math.h"

namespace {

// When sensitivity or gain is missing, the nV factor is not positive and 1 takes its place, which
// leaves the wave in counts per sweep.
double scale_of(double weight, double counts_per_volt, double gain) {
    const double nv = nanovolts_per_count(counts_per_volt, gain);
    return sum_scale(weight, nv > 0 ? nv : 1.0);
}

// A null message is allowed, for callers that want only the status.
void say(char* message, std::size_t size, const char* name, const char* why) {
    if (message) copy_text(message, size, std::string(name) + " " + why);
}

}  // namespace

void result_trace_of(const abr_data& r, int channel, double counts_per_volt, double gain,
                     result_trace& out) {
    // The size is held to 0..token_max_words before it serves as an allocation size and a loop
    // count; a negative size gives an empty trace.
    const int n = r.size < 0 ? 0 : r.size > token_max_words ? token_max_words : r.size;
    const bool b = channel == 1;
    const double scale = scale_of(b ? r.params.W_B : r.params.W_A, counts_per_volt, gain);
    // The vector must have its n points before averaged_waveform writes through the bare pointer.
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
    // Cleared before anything can fail, so a failed read never leaves the previous trace in out.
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
    // Layout, size and rate are checked before the buffers are allocated and the sums read.
    if (h.param_layout != 2 || n < 1 || n > token_max_words || rate == 0) {
        say(message, message_size, name, "is of an older layout or has no usable size or rate.");
        status = 2;
    } else if (h.pairs <= 0 || token_records(*f) < (channel == 1 ? 5 : 3)) {
        say(message, message_size, name, "holds no average of that channel.");
        status = 3;
    } else {
        std::vector<float> s1(static_cast<std::size_t>(n)), s2(s1.size());
        // Channel A's two sums are records 2 and 3, channel B's are 4 and 5, hence the minimum of
        // 3 or 5 records tested above.
        const int first = channel == 1 ? 4 : 2;
        read_record_floats(*f, first, n, s1.data());
        read_record_floats(*f, first + 1, n, s2.data());
        // The gain comes from this file's own header, so an overlay is scaled by its own recording
        // and not by the loaded result.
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
    // Every outcome after a successful open passes here, so the file is closed once.
    tclose(f);
    // Success empties the message, so a text from an earlier failure does not linger.
    if (status == 0 && message && message_size) message[0] = 0;
    return status;
}

peak_suggestion suggest_for_sums(const float* s1, const float* s2, int size, double weight,
                                 int rate, int t0, double level, double tone_hz,
                                 const norm_tables& norms) {
    const int n = size < 0 ? 0 : size > token_max_words ? token_max_words : size;
    if (!s1 || !s2 || n == 0) return peak_suggestion{};
    // Counts per sweep: the suggestion compares the waves with each other only.
    const double scale = sum_scale(weight, 1.0);
    std::vector<float> avg(static_cast<std::size_t>(n)), sub1(avg.size()), sub2(avg.size());
    averaged_waveform(s1, s2, scale, n, avg.data());
    // The sub-averages take the same scale as the average. suggest_peaks uses only ratios and a
    // correlation, so a common positive factor cancels out. A scale of 0 leaves flat waves, in
    // which no peak is found.
    for (int i = 0; i < n; ++i) {
        sub1[static_cast<std::size_t>(i)] = static_cast<float>(s1[i] * scale);
        sub2[static_cast<std::size_t>(i)] = static_cast<float>(s2[i] * scale);
    }
    // The values follow the field order of suggest_input; swapping rate with t0, or level with
    // tone_hz, would still compile. The pointers refer to the local vectors, which outlive the
    // call.
    const suggest_input in{avg.data(), sub1.data(), sub2.data(), n, rate, t0, level, tone_hz};
    return suggest_peaks(in, norms);
}

// The level is the caller's, not the one stored in r. Any channel other than 1 is taken as A.
peak_suggestion suggest_for_result(const abr_data& r, int channel, double level, double tone_hz,
                                   const norm_tables& norms) {
    const bool b = channel == 1;
    return suggest_for_sums(b ? r.B1 : r.A1, b ? r.B2 : r.A2, r.size,
                            b ? r.params.W_B : r.params.W_A, r.header.rate, r.params.peak_marks[0],
                            level, tone_hz, norms);
}

int accept_suggestion(const peak_suggestion& s, int channel, int per_channel, int16_t* marks) {
    if (!s.found || !marks || (per_channel != 5 && per_channel != 6)) return 0;
    // Channel B starts after t0, A's marks and S. With 5 marks per channel its mark 1 is at index
    // 7 and V at 11, the last of 12; with 6 they are at 8 and 12, and V' at 13.
    int16_t* own = marks + 1 + (channel == 1 ? per_channel + 1 : 0);  // mark 1 of the channel
    int set = 0;
    const auto put = [&](int mark, int sample) {
        // Sample 0 means not proposed and leaves the old mark; one above 32767 would not fit the
        // 16-bit mark.
        if (sample <= 0 || sample > 32767) return;
        own[mark - 1] = static_cast<int16_t>(sample);
        ++set;
    };
    put(1, s.wave_i);
    put(3, s.wave_iii);
    put(5, s.wave_v);
    // With 5 marks per channel there is no mark 6: for channel A that place is S, and for channel
    // B it lies beyond the array.
    if (per_channel == 6) put(6, s.trough_v);
    return set;
}
