// The arithmetic and the texts of the review screens: latencies of the peak marks, the latency
// table lines, the interpeak intervals, the result box of list results with its unit rule, and
// the rows of the list-item chooser. Functions of their arguments only; any thread.
#pragma once

#include <cstdint>
#include <string>

// The marks as the review screens keep them: t0, channel A marks 1 to 6, the S mark, channel B
// marks 1 to 6; sample indices, 0 not set. Marks 1 to 5 are waves I to V, mark 6 is V'.
inline constexpr int review_mark_count = 14;
inline constexpr int mark_t0 = 0;
inline constexpr int mark_s = 7;
// The index of mark k (1 to 6) of channel (0 A, 1 B).
inline constexpr int mark_index(int channel, int k) {
    return channel == 0 ? k : 7 + k;
}

// An ABR file keeps 12 of them: t0, A marks 1 to 5, S, B marks 1 to 5 (no V').
void marks_from_abr(const int16_t* abr_marks, int16_t* marks);
void marks_to_abr(const int16_t* marks, int16_t* abr_marks);

// 1000 / rate; 0 for a rate not above 0.
double ms_per_sample(int rate);
// The latency of a mark from t0 in ms, never below 0: max(0, mark x ms - t0 x ms).
double mark_latency(int mark, int t0, int rate);

// The two heading lines over the latency table: the ABR one (waves I to V) and the BIN one.
extern const char* const abr_heading_first;
extern const char* const bin_heading_first;
extern const char* const latency_heading_second;

// The four lines of the latency table: t0 and S, the channel lines (">" flags the marked
// channel), and the cursor line.
struct latency_lines {
    std::string t0_line, a_line, b_line, cursor_line;
};
// What the cursor line shows: the cursor time (not from t0), the four sub-averages at the
// cursor in nV and the stimulus record's value there.
struct cursor_values {
    double ms;
    double a1, a2, b1, b2;
    double stimulus;
};
latency_lines latency_table(const int16_t* marks, int marked_channel, int rate,
                            const cursor_values& cursor);

// Interpeak intervals of one channel in ms (I-III, III-V, I-V); -1 where a mark is unset.
struct interpeak_intervals {
    double i_iii, iii_v, i_v;
};
interpeak_intervals interpeaks(const int16_t* marks, int channel, int rate);
// "A  I-III 2.00  III-V 1.90  I-V 3.90" (a missing interval shows "  -- ").
std::string interpeak_line(const interpeak_intervals& ip, int channel);

// The unit of the result box: the factor that scales volts and its two-letter name.
struct box_unit {
    double factor;
    const char* name;
};
// The unit of the values (volts): "V " when each is 0 or at least 0.1 V, else "mV" when each is
// 0 or at least 1 mV, else "uV" when each is 0 or at least 1 uV, else "nV".
box_unit choose_box_unit(double c, double v, double w);

// What the result box shows of one list result.
struct latency_box_input {
    int rate;
    int16_t t0, cursor, v, w;  // sample indices; v the V mark, w the V' mark
    float b1_cursor;           // channel B first sub-average sum at the cursor
    float b1_v, b2_v, b1_w, b2_w;
    double counts_per_volt;  // AD_sensitivity
    double gain;             // amplifier gain number
    double W_B;              // channel B weight; 0 when B was not recorded
    double mean;             // the displayed waveform's mean, volts
    int list_type;
};
// The five lines of the box: stimulus type, t0, the heading, latencies, amplitudes.
struct latency_box_lines {
    std::string lines[5];
};
latency_box_lines latency_box_text(const latency_box_input& in);

// The list-item chooser: its heading and a row, by the list type.
struct chooser_item {
    int number;
    float signal_freq, signal_level, signal_duration;
    float masker_freq, masker_level, masker_duration;
    int sweeps;
};
const char* chooser_heading(int list_type);
std::string chooser_row(int list_type, const chooser_item& item);

// printf into a std::string.
std::string text_format(const char* format, ...) __attribute__((format(printf, 1, 2)));
