// The review screens' arithmetic and texts: latencies from t0, the latency table lines, the
// interpeak intervals, the result box with its unit rule, and the chooser rows.
#include <gtest/gtest.h>

#include <cmath>

#include "review/review_text.h"

namespace {

TEST(latency_table, latencies_from_t0_with_negative_ones_shown_as_zero) {
    int16_t marks[review_mark_count] = {};
    marks[mark_t0] = 32;
    marks[mark_index(0, 5)] = 224;  // 192 samples after t0 at 32000 Hz: 6 ms
    marks[mark_index(0, 1)] = 10;   // before t0
    marks[mark_index(1, 3)] = 64;
    marks[mark_s] = 16;
    const latency_lines l = latency_table(marks, 1, 32000, {1.25, 10.4, -3.6, 0, 2, 4000});
    EXPECT_EQ(l.t0_line, " t0,st= 1.00, 0.50 ");
    EXPECT_EQ(l.a_line, "   A     0.00   0.00   0.00   0.00   6.00 ");
    EXPECT_EQ(l.b_line, " > B     0.00   0.00   1.00   0.00   0.00 ");
    EXPECT_EQ(l.cursor_line, "  1.25     10     -4      0      2      4");
    EXPECT_DOUBLE_EQ(mark_latency(224, 32, 32000), 6.0);
    EXPECT_DOUBLE_EQ(mark_latency(10, 32, 32000), 0.0);
}

TEST(latency_table, abr_files_keep_twelve_of_the_fourteen_marks) {
    int16_t abr_marks[12];
    for (int i = 0; i < 12; ++i)
        abr_marks[i] = static_cast<int16_t>(100 + i);
    int16_t marks[review_mark_count];
    marks_from_abr(abr_marks, marks);
    const int16_t expected[review_mark_count] = {100, 101, 102, 103, 104, 105, 0,
                                                 106, 107, 108, 109, 110, 111, 0};
    for (int i = 0; i < review_mark_count; ++i)
        EXPECT_EQ(marks[i], expected[i]) << i;
    int16_t back[12] = {};
    marks_to_abr(marks, back);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(back[i], abr_marks[i]) << i;
}

TEST(interpeak, intervals_in_ms_and_missing_marks) {
    int16_t marks[review_mark_count] = {};
    marks[mark_index(1, 1)] = 50;   // I
    marks[mark_index(1, 3)] = 114;  // III: 2 ms later at 32 kHz
    marks[mark_index(1, 5)] = 178;  // V
    const interpeak_intervals b = interpeaks(marks, 1, 32000);
    EXPECT_DOUBLE_EQ(b.i_iii, 2.0);
    EXPECT_DOUBLE_EQ(b.iii_v, 2.0);
    EXPECT_DOUBLE_EQ(b.i_v, 4.0);
    EXPECT_EQ(interpeak_line(b, 1), "B  I-III 2.00  III-V 2.00  I-V 4.00");
    const interpeak_intervals a = interpeaks(marks, 0, 32000);
    EXPECT_EQ(interpeak_line(a, 0), "A  I-III  --   III-V  --   I-V  -- ");
}

// Volts of the box from a sum value: t = 1 / AD / G / W_B with AD 1, G 1 and W_B 1.
latency_box_input box_input(double c, double v, double w) {
    latency_box_input in{};
    in.rate = 32000;
    in.t0 = 32;
    in.cursor = 64;
    in.v = 224;
    in.w = 256;
    in.b1_cursor = static_cast<float>(c);
    in.b1_v = in.b2_v = static_cast<float>(v);
    in.b1_w = in.b2_w = static_cast<float>(w);
    in.counts_per_volt = 1;
    in.gain = 1;
    in.W_B = 1;
    in.list_type = 1;
    return in;
}

TEST(latency_box, the_unit_is_the_coarsest_that_every_value_reaches) {
    struct unit_case {
        double c, v, w;
        const char* unit;
    } cases[] = {
        {1e-6, 2e-6, 1.5e-6, "uV"},
        {1e-6, 2e-6, 0.5e-6, "nV"},
        {0.5, 0.2, 0, "V "},
        {0.5, 0.05, 0, "mV"},
        {0, 0, 0, "V "},
        {-3e-3, 0, 1e-3, "mV"},
        {2e-5, -4e-6, 0, "uV"},
        {1e-10, 0, 0, "nV"},
    };
    for (const unit_case& k : cases)
        EXPECT_STREQ(choose_box_unit(k.c, k.v, k.w).name, k.unit)
            << k.c << " " << k.v << " " << k.w;
}

TEST(latency_box, lines_with_the_mean_removed_and_latencies_from_t0) {
    latency_box_input in = box_input(1.25e-6, 2.25e-6, 1.75e-6);
    in.mean = 0.25e-6;  // left: c 1 uV, V 2 uV, V' 1.5 uV
    latency_box_lines l = latency_box_text(in);
    EXPECT_EQ(l.lines[0], "Stim Type: Sig = Ramp Tone, Mask = Cont Tone");
    EXPECT_EQ(l.lines[1], "t0 =    1.000");
    EXPECT_EQ(l.lines[2], "             Curr     V      V'     V-V'");
    EXPECT_EQ(l.lines[3], "Lat  (ms)    1.00    6.00    7.00   -1.00");
    EXPECT_EQ(l.lines[4], "Volts(uV)    1.00    2.00    1.50    0.50");
    in.b1_w = in.b2_w = 0.75e-6f;  // V' 0.5 uV after the mean: nanovolts
    l = latency_box_text(in);
    EXPECT_EQ(l.lines[4], "Volts(nV) 1000.00 2000.00  500.00 1500.00");
}

TEST(latency_box, without_channel_b_every_amplitude_is_zero_in_volts) {
    latency_box_input in = box_input(5, 7, 9);
    in.mean = 3;
    in.W_B = 0;
    in.list_type = 0;
    const latency_box_lines l = latency_box_text(in);
    EXPECT_EQ(l.lines[0], "Stim Type: Sig = Click, Mask = No Mask");
    EXPECT_EQ(l.lines[4], "Volts(V )    0.00    0.00    0.00    0.00");
    in.list_type = 7;
    in.v = 0;  // an unset mark has latency 0
    const latency_box_lines u = latency_box_text(in);
    EXPECT_EQ(u.lines[0], "Stim Type: Sig = , Mask = ");
    EXPECT_EQ(u.lines[3], "Lat  (ms)    1.00    0.00    7.00   -7.00");
}

TEST(chooser, rows_by_list_type) {
    const chooser_item it{3, 1000, 60.5f, 5.9f, 500, 40, 12.7f, 2000};
    EXPECT_EQ(chooser_row(1, it), "    3   1000.00  60.50   5   500.00   40.00   2000   ");
    EXPECT_EQ(chooser_row(2, it), " 3   1000.00  60.50   5   500.00   40.00   12   2000 ");
    EXPECT_STREQ(chooser_heading(1), "   Parm#  Fsig    Lsig  Dsig  Fmask   Lmask  Sweeps");
    EXPECT_STREQ(chooser_heading(2), "Parm#  Fsig    Lsig  Dsig  Fmask   Lmask Dmask  Sweeps");
}

}  // namespace
