// Latencies, the latency table, interpeak intervals, the result box and the chooser rows.
#include "review/review_text.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

// Turns sample indices and channel sums into milliseconds, volts and fixed-width text for the
// review screens; it draws nothing and keeps nothing between calls. Times go through
// ms_per_sample, so a rate of 0 or less gives 0 ms instead of a division by zero. Formatted text
// goes through text_format, which works in a 256-byte buffer and cuts a longer result at 255
// characters. The printf widths line the columns up with the heading strings, so a width and its
// heading have to change together.
std::string text_format(const char* format, ...) {
    char buffer[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

// All 14 entries are cleared first, so the two V' marks, indices 6 and 13, come out 0. A caller
// that wants to keep them has to save them and put them back, as accept_into_view does.
void marks_from_abr(const int16_t* abr_marks, int16_t* marks) {
    std::fill(marks, marks + review_mark_count, int16_t{0});
    marks[mark_t0] = abr_marks[0];
    for (int k = 1; k <= 5; ++k) {
        marks[mark_index(0, k)] = abr_marks[k];
        // Channel B lands one place higher than in the ABR layout, 7 to 11 going to 8 to 12,
        // because V' of channel A takes index 6 and pushes S to 7.
        marks[mark_index(1, k)] = abr_marks[6 + k];
    }
    marks[mark_s] = abr_marks[6];
}

void marks_to_abr(const int16_t* marks, int16_t* abr_marks) {
    abr_marks[0] = marks[mark_t0];
    for (int k = 1; k <= 5; ++k) {
        abr_marks[k] = marks[mark_index(0, k)];
        abr_marks[6 + k] = marks[mark_index(1, k)];
    }
    abr_marks[6] = marks[mark_s];
}

double ms_per_sample(int rate) {
    return rate > 0 ? 1000.0 / rate : 0.0;
}

double mark_latency(int mark, int t0, int rate) {
    const double ms = ms_per_sample(rate);
    // At 20000 Hz a sample is 0.05 ms, so mark 140 with t0 at 20 gives 7.00 - 1.00 = 6.00 ms. An
    // unset mark (0) ends as 0.00, just like a mark placed on t0.
    return std::max(0.0, mark * ms - t0 * ms);
}

const char* const abr_heading_first = "           I     II    III     IV      V ";
const char* const bin_heading_first = "           V      V'";
const char* const latency_heading_second = "   Lat     A1     A2     B1     B2      S";

latency_lines latency_table(const int16_t* marks, int marked_channel, int rate,
                            const cursor_values& cursor) {
    const double ms = ms_per_sample(rate);
    const int t0 = marks[mark_t0];
    latency_lines out;
    out.t0_line = text_format(" t0,st=%5.2f,%5.2f ", t0 * ms, marks[mark_s] * ms);
    for (int ch = 0; ch < 2; ++ch) {
        double lat[5];
        for (int k = 1; k <= 5; ++k)
            lat[k - 1] = mark_latency(marks[mark_index(ch, k)], t0, rate);
        std::string line =
            text_format(" %c %c   %6.2f %6.2f %6.2f %6.2f %6.2f ", marked_channel == ch ? '>' : ' ',
                        ch == 0 ? 'A' : 'B', lat[0], lat[1], lat[2], lat[3], lat[4]);
        (ch == 0 ? out.a_line : out.b_line) = line;
    }
    // Only the stimulus is scaled down here: 12400 prints as 12.
    out.cursor_line = text_format("%6.2f %6.0f %6.0f %6.0f %6.0f %6.0f", cursor.ms, cursor.a1,
                                  cursor.a2, cursor.b1, cursor.b2, cursor.stimulus / 1000.0);
    return out;
}

interpeak_intervals interpeaks(const int16_t* marks, int channel, int rate) {
    const double ms = ms_per_sample(rate);
    const int i = marks[mark_index(channel, 1)];
    const int iii = marks[mark_index(channel, 3)];
    const int v = marks[mark_index(channel, 5)];
    const auto interval = [ms](int from, int to) {
        // A mark of 0 is not set, so it must not be used as a time. interpeak_line shows any
        // negative interval as dashes.
        return from > 0 && to > 0 ? (to - from) * ms : -1.0;
    };
    return {interval(i, iii), interval(iii, v), interval(i, v)};
}

std::string interpeak_line(const interpeak_intervals& ip, int channel) {
    const auto part = [](double x) {
        // The dashes are five characters wide like %5.2f, which keeps the rest of the line in
        // place.
        return x < 0 ? std::string("  -- ") : text_format("%5.2f", x);
    };
    return text_format("%c  I-III%s  III-V%s  I-V%s", channel == 0 ? 'A' : 'B',
                       part(ip.i_iii).c_str(), part(ip.iii_v).c_str(), part(ip.i_v).c_str());
}

// Tries the units from the largest down, so the smallest value that is not 0 decides. For 0.25 V,
// 0.0004 V and 0, "V " and "mV" both fail on 0.0004, and "uV" shows 250000 and 400.
box_unit choose_box_unit(double c, double v, double w) {
    struct unit_limit {
        box_unit unit;
        double least;  // volts every value that is not 0 must reach
    };
    static constexpr unit_limit units[] = {
        {{1.0, "V "}, 0.1}, {{1e3, "mV"}, 1e-3}, {{1e6, "uV"}, 1e-6}};
    for (const unit_limit& u : units) {
        // The allowance, about a float's precision, keeps a value that is the limit itself
        // (1 uV computed from float sums as 0.9999999 uV) in the unit.
        const double least = u.least * (1 - 1e-6);
        // A 0 fits every unit, so an unset V or V' does not push the box down to nV.
        const auto fits = [least](double x) { return x == 0 || std::fabs(x) >= least; };
        if (fits(c) && fits(v) && fits(w)) return u.unit;
    }
    return {1e9, "nV"};
}

latency_box_lines latency_box_text(const latency_box_input& in) {
    const double ms = ms_per_sample(in.rate);
    const double t0 = in.t0 * ms;
    // Without a channel B weight, a sensitivity and a gain the sums cannot be turned into volts.
    // The scale and the mean are then both 0, which makes the amplitudes 0 and avoids dividing by
    // zero.
    const int recorded = in.W_B > 0 && in.counts_per_volt != 0 && in.gain != 0;
    // Volts per unit of a sum: 1000 counts per volt, a gain of 100 and a weight of 50 give 2e-7,
    // so a sum of 10 is 2 uV.
    const double t = recorded ? 1.0 / in.counts_per_volt / in.gain / in.W_B : 0.0;
    const double mean = recorded ? in.mean : 0.0;
    const double c = in.b1_cursor * t - mean;
    double v = in.v != 0 ? (in.b1_v + in.b2_v) * t / 2 : 0.0;
    double w = in.w != 0 ? (in.b1_w + in.b2_w) * t / 2 : 0.0;
    // The mean comes off only where there is a value. Taken from an unset mark, it would show
    // minus the mean as an amplitude.
    if (v != 0) v -= mean;
    if (w != 0) w -= mean;
    const double lat_c = in.cursor * ms - t0;
    const double lat_v = in.v != 0 ? in.v * ms - t0 : 0.0;
    const double lat_w = in.w != 0 ? in.w * ms - t0 : 0.0;
    const box_unit u = choose_box_unit(c, v, w);

    static constexpr const char* names[3][2] = {
        {"Click", "No Mask"}, {"Ramp Tone", "Cont Tone"}, {"Ramp Tone", "Ramp Mask"}};
    // A list type outside 0 to 2 leaves both names blank instead of reading past the table.
    const int known = in.list_type >= 0 && in.list_type < 3;
    latency_box_lines out;
    out.lines[0] =
        text_format("Stim Type: Sig = %s, Mask = %s", known ? names[in.list_type][0] : "",
                    known ? names[in.list_type][1] : "");
    out.lines[1] = text_format("t0 = %8.3f", t0);
    out.lines[2] = "             Curr     V      V'     V-V'";
    out.lines[3] = text_format("Lat  (ms)%8.2f%8.2f%8.2f%8.2f", lat_c, lat_v, lat_w, lat_v - lat_w);
    out.lines[4] = text_format("Volts(%s)%8.2f%8.2f%8.2f%8.2f", u.name, c * u.factor, v * u.factor,
                               w * u.factor, (v - w) * u.factor);
    return out;
}

const char* chooser_heading(int list_type) {
    return list_type == 1 ? "   Parm#  Fsig    Lsig  Dsig  Fmask   Lmask  Sweeps"
                          : "Parm#  Fsig    Lsig  Dsig  Fmask   Lmask Dmask  Sweeps";
}

// List type 1 has no Dmask column, so its rows leave out the masker duration. Durations are cut to
// whole numbers, not rounded: 9.9 prints as 9.
std::string chooser_row(int list_type, const chooser_item& it) {
    if (list_type == 1)
        return text_format("%5d%10.2f%7.2f%4d%9.2f%8.2f%7d   ", it.number, it.signal_freq,
                           it.signal_level, static_cast<int>(it.signal_duration), it.masker_freq,
                           it.masker_level, it.sweeps);
    return text_format("%2d%10.2f%7.2f%4d%9.2f%8.2f%5d%7d ", it.number, it.signal_freq,
                       it.signal_level, static_cast<int>(it.signal_duration), it.masker_freq,
                       it.masker_level, static_cast<int>(it.masker_duration), it.sweeps);
}
