// The ABR result file: round trips through the writer and reader, refusals, older versions.
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "abr_result.h"
#include "acquisition/result_settings.h"
#include "datafile_fixture.h"
#include "datafiles/le.h"

namespace {

std::vector<std::string> reported;

void keep_report(const char* const* lines, int count) {
    reported.assign(lines, lines + count);
}

class abr_file_test : public datafile_test {
  protected:
    void SetUp() override {
        datafile_test::SetUp();
        reported.clear();
        abr_set_reporter(keep_report);
    }
    // Opens and loads a file; fails the test when either step refuses it.
    static void load(const char* name) {
        token_file* f = open_abr(name, 1);
        ASSERT_NE(f, nullptr) << name;
        EXPECT_EQ(load_abr(*f), 0);
        tclose(f);
        restore_result_settings();
    }
};

int truncate_word(float x) {
    return static_cast<int>(x);
}

TEST_F(abr_file_test, result_reads_back_field_for_field) {
    constexpr int size = 1024;
    settings.AD_sensitivity = 2.5e6f;
    settings.MP_sensitivity = 0.05f;
    settings.DSP = -1;
    fill_result(size, 32000);
    fill_wave(abr.stimulus, size, 20000.0, 0.0);  // within +-32767: stored truncated
    fill_wave(abr.A1, size, 1234.567, 0.1);
    fill_wave(abr.A2, size, 3.0e6, 0.2);  // beyond: scaled to 32767
    fill_wave(abr.B1, size, -45.5, 0.3);
    fill_wave(abr.B2, size, -7.5e5, 0.4);
    for (int i = 0; i < 3 * size; ++i)
        abr.history[i] = static_cast<int16_t>(i % 6400 - 3200);
    const abr_data written = abr;
    std::vector<float> a1(abr.A1, abr.A1 + size), a2(abr.A2, abr.A2 + size),
        b1(abr.B1, abr.B1 + size), b2(abr.B2, abr.B2 + size),
        stim(abr.stimulus, abr.stimulus + size);
    std::vector<int16_t> history(abr.history, abr.history + 3 * size);
    std::time_t before = std::time(nullptr);
    ASSERT_EQ(write_result("26I22A00.ABR"), 0);

    settings_reset();
    ASSERT_EQ(abr_reset(), 0);
    load("26I22A00.ABR");
    EXPECT_TRUE(reported.empty());

    const abr_header& h = abr.header;
    const abr_header& w = written.header;
    EXPECT_EQ(h.version, 402);
    EXPECT_EQ(h.param_layout, 2);
    EXPECT_EQ(h.gain_unit, 10) << "the stored code is the gain number itself";
    EXPECT_EQ(h.rate, 32000);
    for (auto field : {&abr_header::Wt_Av, &abr_header::AQM, &abr_header::noise_label,
                       &abr_header::PQM, &abr_header::template_pairs, &abr_header::pairs,
                       &abr_header::restarts, &abr_header::channels, &abr_header::gain_code,
                       &abr_header::history_records, &abr_header::electrode_polarity})
        EXPECT_EQ(h.*field, w.*field);

    EXPECT_EQ(h.end_code, 9);
    char verdict[96];
    verdict_text(h.verdict, verdict, sizeof verdict);
    EXPECT_STREQ(verdict, "Response present (Fmp >= 3 on B, at 1240 sweeps)");
    EXPECT_EQ(h.verdict.rn_nv, 31.5f);
    EXPECT_EQ(h.verdict.rn_absent, 25.0f);

    const abr_params& p = abr.params;
    const abr_params& q = written.params;
    EXPECT_EQ(p.level, q.level);
    EXPECT_EQ(p.event_bits, q.event_bits);
    EXPECT_EQ(p.window_start, q.window_start);
    EXPECT_EQ(p.window_end, q.window_end);
    EXPECT_EQ(p.single_point, q.single_point);
    EXPECT_EQ(p.Min_Sets, q.Min_Sets);
    for (int i = 0; i < abr_peak_marks; ++i)
        EXPECT_EQ(p.peak_marks[i], q.peak_marks[i]) << i;
    EXPECT_EQ(p.repr1, q.repr1);
    EXPECT_EQ(p.repr2, q.repr2);
    EXPECT_EQ(p.VR1, q.VR1);
    EXPECT_EQ(p.VR2, q.VR2);
    for (int k = 0; k < abr_event_slots; ++k) {
        EXPECT_EQ(p.events[k].time_ms, q.events[k].time_ms) << k;
        EXPECT_EQ(p.events[k].accepted_sets, q.events[k].accepted_sets) << k;
        EXPECT_EQ(p.events[k].sets_collected, q.events[k].sets_collected) << k;
        EXPECT_EQ(p.events[k].AQM_A, q.events[k].AQM_A) << k;
        EXPECT_EQ(p.events[k].AQM_B, q.events[k].AQM_B) << k;
        EXPECT_EQ(p.events[k].PQM_A, q.events[k].PQM_A) << k;
        EXPECT_EQ(p.events[k].PQM_B, q.events[k].PQM_B) << k;
    }
    // Loading sets the weights to set pairs x sweeps; the stored ones are checked in the bytes.
    EXPECT_EQ(p.W_A, 12.0f * 20);
    EXPECT_EQ(p.W_B, 12.0f * 20);
    EXPECT_EQ(p.sp_squares_A, q.sp_squares_A);
    EXPECT_EQ(p.sp_squares_B, q.sp_squares_B);
    EXPECT_EQ(p.check_ms, q.check_ms);
    EXPECT_EQ(p.Nsp_A, q.Nsp_A);
    EXPECT_EQ(p.Nsp_B, q.Nsp_B);
    EXPECT_EQ(p.Nav_A, q.Nav_A);
    EXPECT_EQ(p.Nav_B, q.Nav_B);

    EXPECT_EQ(abr.size, size);
    EXPECT_EQ(abr.sweeps, 20);
    EXPECT_EQ(abr.records, 10);
    EXPECT_EQ(abr.Target, written.Target);
    EXPECT_EQ(abr.limit, written.limit);
    EXPECT_EQ(abr.run_time, written.run_time);
    EXPECT_EQ(abr.template_status, written.template_status);
    EXPECT_STREQ(abr.test_date, "22-Sep-26");
    EXPECT_STREQ(abr.acceptance, "24/30 80%");
    EXPECT_STREQ(abr.sweeps_text, "20 swp/set");
    EXPECT_STREQ(abr.patient.comment, written.patient.comment);
    EXPECT_STREQ(abr.patient.last_name, "Mustermann");
    EXPECT_STREQ(abr.patient.first_name, "Erika");
    EXPECT_EQ(abr.patient.ear, 'L');
    EXPECT_STREQ(abr.patient.id, "P-00042");
    EXPECT_STREQ(abr.patient.birth_date, "01-Jan-80");
    EXPECT_STREQ(abr.data_file_name, "26I22A00.ABR");

    EXPECT_EQ(settings.rate, 32000);
    EXPECT_EQ(settings.size, size);
    EXPECT_EQ(settings.sweeps, 20);
    EXPECT_EQ(settings.Target, written.Target);
    EXPECT_EQ(settings.Wt_Av, 2);
    EXPECT_EQ(settings.AQM, 3);
    EXPECT_EQ(settings.PQM, 4);
    EXPECT_EQ(settings.Min_Sets, 4);
    EXPECT_EQ(settings.repr1, q.repr1);
    EXPECT_EQ(settings.repr2, q.repr2);
    EXPECT_EQ(settings.VR1, q.VR1);
    EXPECT_EQ(settings.VR2, q.VR2);

    // Within +-32767 the words are the truncated floats and P / Q gives them back as they are;
    // beyond it the words carry x x 32767 / P and loading multiplies by P / 32767.
    for (int i = 0; i < size; ++i) {
        ASSERT_EQ(abr.stimulus[i], truncate_word(stim[i])) << i;
        ASSERT_EQ(abr.A1[i], truncate_word(a1[i])) << i;
        ASSERT_EQ(abr.B1[i], truncate_word(b1[i])) << i;
        ASSERT_NEAR(abr.A2[i], a2[i], 3.0e6 / 32767) << i;
        ASSERT_NEAR(abr.B2[i], b2[i], 7.5e5 / 32767) << i;
    }
    for (int i = 0; i < 3 * size; ++i)
        ASSERT_EQ(abr.history[i], history[i]) << i;

    auto b = bytes_of("26I22A00.ABR");
    ASSERT_EQ(b.size(), (1u + 40 + 1 + 10) * 512);
    EXPECT_EQ(peek16(b, 120), 1);
    EXPECT_EQ(peek16(b, 122), 3200);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[128])), "ABR");
    auto as_float = [&](std::size_t at) { return le_get_f32(&b[at]); };
    EXPECT_EQ(as_float(132 + 340), 240.5f);
    EXPECT_EQ(as_float(132 + 344), 241.5f);
    for (int i = 508; i < 512; ++i)
        EXPECT_EQ(b[i], 0);
    std::size_t index = 41 * 512;
    EXPECT_EQ(peek16(b, index + 0), 10);
    EXPECT_EQ(peek16(b, index + 2), size);
    EXPECT_EQ(peek16(b, index + 6), 10);
    EXPECT_EQ(as_float(index + 158), 55.5f);
    EXPECT_EQ(as_float(index + 166), 0.125f);
    EXPECT_EQ(peek16(b, index + 224), 2);

    // Record 3's header (the scaled one) and record 1's.
    std::size_t r3 = (41 + 3) * 512;  // block Nd + 1 + r
    int32_t peak = peek32(b, r3 + 30);
    EXPECT_EQ(peek16(b, r3 + 0), 3);
    EXPECT_EQ(peek32(b, r3 + 2), 9);  // (3 - 1) x 4 + 1
    EXPECT_EQ(peek16(b, r3 + 12), 240);
    EXPECT_EQ(peek16(b, r3 + 22), 1234);
    EXPECT_EQ(peek16(b, r3 + 24), 4000);
    EXPECT_NEAR(peak, 3.0e6, 3.0e6 * 1e-3);
    EXPECT_EQ(peek16(b, r3 + 34), 32767);
    EXPECT_GE(peek32(b, r3 + 36), before);
    EXPECT_LE(peek32(b, r3 + 36), std::time(nullptr));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[r3 + 40])), "Click:0.1ms");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[r3 + 82])), written.patient.comment);
    EXPECT_EQ(peek16(b, r3 + 164), 10);
    EXPECT_EQ(peek16(b, r3 + 166), size - 5);
    EXPECT_EQ(peek16(b, r3 + 168), -1234);
    EXPECT_EQ(peek16(b, r3 + 170), 1234);
    EXPECT_FLOAT_EQ(as_float(r3 + 178),
                    static_cast<float>(static_cast<double>(peak) / 32767 / (240.0 * 2.5e6 * 0.05)));
    EXPECT_EQ(as_float(r3 + 194), -2.5e6f);
    EXPECT_EQ(as_float(r3 + 198), 0.05f);
    EXPECT_EQ(peek16(b, (41 + 1) * 512 + 12), 20);  // record 1: one set's sweeps
}

TEST_F(abr_file_test, stored_words_round_half_away_or_truncate) {
    fill_result(256, 32000);
    struct case_t {
        float peak;  // the record's largest value, at point 0
        float x;
        int word;
    };
    // Peak 65534 halves every value: 3 -> 1.5 -> 2, -3 -> -2, 1 -> 1, -1 -> -1.
    const case_t cases[] = {{65534, 3, 2},    {65534, -3, -2},   {65534, 1, 1},
                            {65534, -1, -1},  {65534, 2, 1},     {100, 2.9f, 2},
                            {100, -2.9f, -2}, {32767, -0.5f, 0}, {100, 99.99f, 99}};
    for (const case_t& c : cases) {
        for (int i = 0; i < 256; ++i)
            abr.A1[i] = 0;
        abr.A1[0] = c.peak;
        abr.A1[1] = c.x;
        token_file* f = tcreate("round.abr");
        ASSERT_NE(f, nullptr);
        token_set_type(*f, "ABR");
        ASSERT_EQ(layout_abr(*f, abr_records), 0);
        store_record(*f, 2, 1, abr.A1);
        tclose(f);
        auto b = bytes_of("round.abr");
        EXPECT_EQ(peek16(b, 2 * 512 + 2), c.word) << c.peak << " " << c.x;
    }
}

TEST_F(abr_file_test, rate_is_stored_in_tens) {
    struct case_t {
        int rate, stored;
    };
    for (case_t c : {case_t{44100, 4410}, {22050, 2205}, {48000, 4800}}) {
        fill_result(256, c.rate);
        ASSERT_EQ(write_result("rate.abr"), 0);
        EXPECT_EQ(peek16(bytes_of("rate.abr"), 122), c.stored);
        settings.rate = 0;
        load("rate.abr");
        EXPECT_EQ(settings.rate, c.rate);
        EXPECT_EQ(abr.header.rate, c.rate);
    }
}

TEST_F(abr_file_test, open_abr_refuses_other_files_with_its_messages) {
    token_file* f = tcreate("cal.tok");
    ASSERT_NE(f, nullptr);
    token_set_type(*f, "XYZ");  // container magic right, type wrong
    tinit(*f);
    tclose(f);
    fill_result(256, 32000);
    ASSERT_EQ(write_result("magic.abr"), 0);
    auto b = bytes_of("magic.abr");
    poke16(b, 126, 11112);
    write_bytes("magic.abr", b);
    scratch_dir::write("text.abr", "hello\n");

    for (const char* name : {"cal.tok", "magic.abr", "text.abr"}) {
        reported.clear();
        EXPECT_EQ(open_abr(name, 1), nullptr) << name;
        EXPECT_EQ(reported, (std::vector<std::string>{name, "is not a valid ABR token file.",
                                                      "Press any key or mouse to continue."}));
    }
    reported.clear();
    EXPECT_EQ(open_abr("missing.abr", 1), nullptr);
    EXPECT_EQ(reported, (std::vector<std::string>{"Can't open the file:", "missing.abr"}));
    reported.clear();
    EXPECT_EQ(open_abr("cal.tok", 0), nullptr);
    EXPECT_EQ(open_abr("missing.abr", 0), nullptr);
    EXPECT_TRUE(reported.empty());
}

TEST_F(abr_file_test, bin_files_are_told_by_their_first_six_bytes) {
    fill_result(256, 32000);
    ASSERT_EQ(write_result("real.abr"), 0);
    auto bin = bytes_of("real.abr");  // token magic further on does not matter
    poke_text(bin, 0, "EVOKA");
    write_bytes("list.bin", bin);
    scratch_dir::write("near.bin", std::string("EVOKAX", 6) + std::string(700, '\0'));
    scratch_dir::write("short.bin", std::string("EVOKA", 5));
    scratch_dir::write("exact.bin", std::string("EVOKA\0", 6));
    struct case_t {
        const char* name;
        int bin;
    };
    for (case_t c : {case_t{"list.bin", 1},
                     {"exact.bin", 1},
                     {"real.abr", 0},
                     {"near.bin", 0},
                     {"short.bin", 0},
                     {"missing.bin", 0}})
        EXPECT_EQ(is_bin_file(c.name), c.bin) << c.name;
}

TEST_F(abr_file_test, nothing_is_stored_for_zero_pairs) {
    fill_result(256, 32000);
    token_file* f = tcreate("out.abr");
    ASSERT_NE(f, nullptr);
    token_set_type(*f, "ABR");
    ASSERT_EQ(layout_abr(*f, abr_records), 0);
    EXPECT_GT(store_record(*f, 1, 1, abr.stimulus), 0);
    EXPECT_EQ(store_record(*f, 2, 0, abr.A1), 0);
    EXPECT_EQ(token_current_record(*f), 1);
    tclose(f);
    abr.size = 0;
    token_file* bad = tcreate("bad.abr");
    ASSERT_NE(bad, nullptr);
    EXPECT_EQ(layout_abr(*bad, abr_records), 1);
    tclose(bad);
}

// A file built byte by byte: records of 256 words (one block each), version and parameter
// layout as given; record 2 holds words 0..255 with P 300 and Q 100 (factor 3), record 3 words
// with Q 0 (taken as they are), records 6 to 8 history words k x 1000 + i.
std::vector<unsigned char> old_file(int version, int layout, int records) {
    constexpr int words = 256;
    std::vector<unsigned char> b(static_cast<std::size_t>(2 * records + 2) * 512, 0);
    poke16(b, 0, 1);  // Wt_Av
    poke16(b, 2, layout);
    poke16(b, 4, 1);  // AQM
    poke16(b, 8, version);
    poke16(b, 10, records);  // Nd
    poke16(b, 12, 2);        // PQM
    poke16(b, 14, 98);       // template pairs
    poke16(b, 16, 99);       // final pairs
    poke16(b, 20, 1);        // channels
    poke16(b, 22, 500);      // gain unit
    poke16(b, 24, 1000);
    poke16(b, 26, 3);  // history records
    poke16(b, 28, 1);  // electrode polarity
    poke32(b, 116, 1);
    poke16(b, 120, 1);
    poke16(b, 122, 2500);
    poke16(b, 124, -32000);
    poke16(b, 126, 11111);
    poke_text(b, 128, "ABR");
    std::size_t q = 132;
    poke16(b, q + 10, 7);  // Min_Sets, or repr1 in layout 0
    poke16(b, q + 8, 40);  // single point
    poke_float(b, q + 40, 0.8f);
    for (int k = 0; k < 7; ++k) {  // layout 0 slots; in layout 2 these bytes are other fields
        poke32(b, q + 36 + 16 * k, 100 + k);
        poke16(b, q + 40 + 16 * k, 10 + k);
        poke16(b, q + 42 + 16 * k, 20 + k);
        poke_float(b, q + 44 + 16 * k, 1.5f + k);
        poke_float(b, q + 48 + 16 * k, 2.5f + k);
    }
    std::size_t index = static_cast<std::size_t>(records + 1) * 512;
    poke16(b, index + 0, records);
    poke16(b, index + 2, words);
    poke16(b, index + 6, records);
    poke_text(b, index + 26 + 82, "Older");
    for (int r = 1; r <= records; ++r) {
        std::size_t h = static_cast<std::size_t>(records + 1 + r) * 512;
        std::size_t data = static_cast<std::size_t>(r) * 512;
        poke16(b, h + 0, r);
        poke32(b, h + 2, r);
        int sweeps = r == 1 ? 20 : r == 2 ? 240 : r == 7 ? 140 : 0;
        poke16(b, h + 12, sweeps);
        for (int i = 0; i < words; ++i) {
            int v = r == 2 ? i : r == 3 ? -i : r >= 6 ? (r - 6) * 1000 + i : 5;
            poke16(b, data + 2 * i, v);
        }
        if (r == 2) {
            poke32(b, h + 30, 300);
            poke16(b, h + 34, 100);
        }
        if (r >= 6) {
            poke32(b, h + 30, 1);
            poke16(b, h + 34, 1);
        }
    }
    return b;
}

TEST_F(abr_file_test, older_versions_are_read_as_they_were_meant) {
    struct case_t {
        int version, pairs, template_pairs, channels, AQM, gain_unit, history, polarity;
    };
    const case_t cases[] = {
        {100, 12, 7, 3, 3, 1000, 1, 0},  {111, 12, 7, 3, 3, 1000, 1, 0},
        {112, 99, 98, 3, 3, 1000, 1, 0}, {116, 99, 98, 3, 3, 1000, 1, 0},
        {117, 99, 98, 1, 1, 1000, 2, 1}, {118, 99, 98, 1, 1, 1000, 2, 0},
        {119, 99, 98, 1, 1, 1000, 3, 0}, {122, 99, 98, 1, 1, 1000, 3, 1},
        {123, 99, 98, 1, 1, 1000, 3, 1}, {124, 99, 98, 1, 1, 1000, 3, 1},
        {125, 99, 98, 1, 1, 500, 3, 1},  {402, 99, 98, 1, 1, 500, 3, 1},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.version);
        write_bytes("old.abr", old_file(c.version, 2, 10));
        for (int i = 0; i < 3 * 256; ++i)
            abr.history[i] = -7;  // an earlier result
        load("old.abr");
        const abr_header& h = abr.header;
        EXPECT_EQ(h.pairs, c.pairs);
        EXPECT_EQ(h.template_pairs, c.template_pairs);
        EXPECT_EQ(h.channels, c.channels);
        EXPECT_EQ(h.AQM, c.AQM);
        EXPECT_EQ(settings.AQM, c.AQM);
        EXPECT_EQ(h.gain_unit, c.gain_unit);
        EXPECT_EQ(h.history_records, c.history);
        EXPECT_EQ(h.electrode_polarity, c.polarity);
        EXPECT_EQ(h.end_code, 0);
        EXPECT_EQ(h.verdict.kind, VERDICT_NONE) << "older files keep no verdict";
        EXPECT_EQ(settings.rate, 25000);
        EXPECT_EQ(abr.sweeps, 20);
        EXPECT_STREQ(abr.patient.last_name, "Older");
        EXPECT_EQ(abr.params.W_A, c.pairs * 20.0f);
        EXPECT_EQ(abr.A1[255], 255 * 3.0f);
        EXPECT_EQ(abr.A2[255], -255.0f);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(abr.history[k * 256 + 17], k < c.history ? k * 1000 + 17 : 0) << k;
    }
}

TEST_F(abr_file_test, parameter_layout_0_moves_the_event_slots) {
    for (int layout : {0, 2}) {
        SCOPED_TRACE(layout);
        write_bytes("old.abr", old_file(402, layout, 10));
        load("old.abr");
        const abr_params& p = abr.params;
        if (layout == 0) {
            for (int k = 0; k < 7; ++k) {
                EXPECT_EQ(p.events[k].time_ms, 100 + k);
                EXPECT_EQ(p.events[k].accepted_sets, 10 + k);
                EXPECT_EQ(p.events[k].sets_collected, 20 + k);
                EXPECT_EQ(p.events[k].AQM_A, 1.5f + k);
                EXPECT_EQ(p.events[k].AQM_B, 2.5f + k);
                EXPECT_EQ(p.events[k].PQM_A, 0);
                EXPECT_EQ(p.events[k].PQM_B, 0);
            }
            for (int k = 7; k < abr_event_slots; ++k)
                EXPECT_EQ(p.events[k].time_ms, 0);
            EXPECT_EQ(p.repr1, 7.0f);
            EXPECT_EQ(p.repr2, 0);
            EXPECT_EQ(p.VR1, 0);
            EXPECT_EQ(p.VR2, 0);
            EXPECT_EQ(p.single_point, 0);
        } else {
            EXPECT_EQ(p.repr1, le_get_f32(old_file(402, 2, 10).data() + 132 + 36));
            EXPECT_EQ(p.single_point, 40);
        }
        EXPECT_EQ(p.Min_Sets, 7);
    }
}

TEST_F(abr_file_test, short_files_load_what_they_have) {
    struct case_t {
        int records;
        float a1, b1;
        int16_t history;
    };
    for (case_t c : {case_t{1, 0, 0, 0}, {3, 255 * 3.0f, 0, 0}, {6, 255 * 3.0f, 5, 17}}) {
        SCOPED_TRACE(c.records);
        write_bytes("short.abr", old_file(402, 2, c.records));
        for (int i = 0; i < 256; ++i)
            abr.A1[i] = abr.B1[i] = -1;
        for (int i = 0; i < 3 * 256; ++i)
            abr.history[i] = -7;
        load("short.abr");
        EXPECT_EQ(abr.records, c.records);
        EXPECT_EQ(abr.A1[255], c.a1);
        EXPECT_EQ(abr.B1[255], c.b1);
        EXPECT_EQ(abr.history[17], c.history);
        EXPECT_EQ(abr.history[256 + 17], 0);
    }
}

TEST_F(abr_file_test, records_cut_off_the_end_of_a_file_read_as_zeros) {
    // Ten records, but the file ends after record 3's header: records 4 to 10 are gone, so
    // they must not take the place or scaling of a record read before them.
    auto b = old_file(402, 2, 10);
    b.resize(15 * 512);
    write_bytes("cut.abr", b);
    for (int i = 0; i < 256; ++i)
        abr.B1[i] = abr.B2[i] = -1;
    load("cut.abr");
    EXPECT_EQ(abr.A1[255], 255 * 3.0f);
    EXPECT_EQ(abr.A2[255], -255.0f);
    for (int i = 0; i < 256; ++i) {
        ASSERT_EQ(abr.B1[i], 0) << i;
        ASSERT_EQ(abr.B2[i], 0) << i;
        ASSERT_EQ(abr.history[i], 0) << i;
    }
}

TEST_F(abr_file_test, hostile_counts_are_refused_or_made_harmless) {
    struct case_t {
        std::size_t at;  // 0: header, else index
        bool in_index;
        int value;
        int result;
    };
    const case_t refusals[] = {
        {2, true, 0, 2},     {2, true, -256, 2}, {2, true, 16385, 2},   {120, false, 7, 3},
        {120, false, -1, 3}, {122, false, 0, 3}, {122, false, -100, 3},
    };
    for (const case_t& c : refusals) {
        auto b = old_file(402, 2, 10);
        poke16(b, c.in_index ? 11 * 512 + c.at : c.at, c.value);
        write_bytes("bad.abr", b);
        token_file* f = open_abr("bad.abr", 1);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(load_abr(*f), c.result) << c.at << " " << c.value;
        tclose(f);
    }
    // Indices into the records and into the program's tables.
    auto b = old_file(402, 2, 10);
    poke16(b, 0, 77);           // Wt_Av
    poke16(b, 132 + 12, 5000);  // time-zero mark beyond 256 points
    poke16(b, 132 + 14, -3);
    poke16(b, 132 + 6, 300);      // window end
    poke16(b, 26, 30000);         // history records
    poke16(b, 12 * 512 + 12, 0);  // record 1's header: no sweeps
    write_bytes("odd.abr", b);
    settings.sweeps = 33;
    load("odd.abr");
    EXPECT_EQ(abr.sweeps, 0);
    EXPECT_EQ(settings.sweeps, 33);
    EXPECT_EQ(abr.header.Wt_Av, 77);  // kept as stored, for the inspection tool
    EXPECT_EQ(settings.Wt_Av, 0);
    EXPECT_EQ(abr.params.peak_marks[0], 0);
    EXPECT_EQ(abr.params.peak_marks[1], 0);
    EXPECT_EQ(abr.params.window_end, 0);
    EXPECT_EQ(abr.history[2 * 256 + 17], 2017);
}

}  // namespace
