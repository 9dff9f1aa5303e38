// The inspection tool's output: a complete, well-formed JSON description and the CSV export.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "../acquisition/sweep_bytes.h"
#include "abr_result.h"
#include "bin_sample.h"
#include "datafile_fixture.h"
#include "datafiles/file_report.h"
#include "datafiles/sweep_header.h"

namespace {

std::vector<std::string> reported;
void keep_report(const char* const* lines, int count) {
    reported.assign(lines, lines + count);
}

// A strict reader of the JSON grammar, enough to prove the output parses.
struct json_check {
    const std::string& s;
    std::size_t i = 0;
    void space() {
        while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i])))
            ++i;
    }
    bool literal(const char* word) {
        std::string w(word);
        if (s.compare(i, w.size(), w) != 0) return false;
        i += w.size();
        return true;
    }
    bool string() {
        if (s[i] != '"') return false;
        for (++i; i < s.size(); ++i) {
            unsigned char c = static_cast<unsigned char>(s[i]);
            if (c == '"') return ++i, true;
            if (c < 0x20) return false;
            if (c == '\\') {
                ++i;
                if (i >= s.size()) return false;
                if (s[i] == 'u') {
                    for (int k = 0; k < 4; ++k)
                        if (++i >= s.size() || !std::isxdigit(static_cast<unsigned char>(s[i])))
                            return false;
                } else if (std::string("\"\\/bfnrt").find(s[i]) == std::string::npos) {
                    return false;
                }
            }
        }
        return false;
    }
    bool number() {
        std::size_t start = i;
        if (s[i] == '-') ++i;
        while (i < s.size() && (std::isdigit(static_cast<unsigned char>(s[i])) ||
                                std::string(".eE+-").find(s[i]) != std::string::npos))
            ++i;
        return i > start && std::isdigit(static_cast<unsigned char>(s[i - 1]));
    }
    bool value() {
        space();
        if (i >= s.size()) return false;
        bool ok;
        if (s[i] == '{')
            ok = members('}', true);
        else if (s[i] == '[')
            ok = members(']', false);
        else if (s[i] == '"')
            ok = string();
        else if (s[i] == 'n')
            ok = literal("null");
        else if (s[i] == 't' || s[i] == 'f')
            ok = literal("true") || literal("false");
        else
            ok = number();
        space();
        return ok;
    }
    bool members(char end, bool keyed) {
        ++i;
        space();
        if (s[i] == end) return ++i, true;
        for (;;) {
            space();
            if (keyed) {
                if (!string()) return false;
                space();
                if (s[i++] != ':') return false;
            }
            if (!value()) return false;
            if (s[i] == ',') {
                ++i;
                continue;
            }
            return s[i++] == end;
        }
    }
    bool document() { return value() && i == s.size(); }
};

class file_report_test : public datafile_test {
  protected:
    void SetUp() override {
        datafile_test::SetUp();
        reported.clear();
        abr_set_reporter(keep_report);
    }
    // Runs one command into a file and returns what it wrote.
    static std::string run(int (*command)(const char*, std::FILE*), const char* name, int& rc) {
        std::FILE* out = std::fopen("report.out", "w");
        rc = command(name, out);
        std::fclose(out);
        return scratch_dir::read("report.out");
    }
    static int count(const std::string& text, const std::string& part) {
        int n = 0;
        for (std::size_t at = text.find(part); at != std::string::npos;
             at = text.find(part, at + 1))
            ++n;
        return n;
    }
};

TEST_F(file_report_test, show_describes_every_field_of_an_abr_file) {
    fill_result(256, 44100);
    copy_text(abr.patient.comment, "quote \" and back\\slash\x01");
    ASSERT_EQ(write_result("26I22A00.ABR"), 0);
    int rc = -1;
    std::string json = run(report_show, "26I22A00.ABR", rc);
    ASSERT_EQ(rc, 0);
    EXPECT_TRUE(json_check{json}.document()) << json;
    for (const char* part : {"\"kind\": \"ABR\"",
                             "\"version\": 402",
                             "\"rate\": 44100",
                             "\"rate_mantissa\": 4410",
                             "\"pairs\": 12",
                             "\"gain_code\": 1000",
                             "\"magic\": -32000",
                             "\"second_magic\": 11111",
                             "\"records\": 10",
                             "\"words\": 256",
                             "\"W_A\": 240.5",
                             "\"check_ms\": 4567",
                             "\"last_name\": \"Mustermann\"",
                             "\"ear\": \"L\"",
                             "\"test_date\": \"22-Sep-26\"",
                             "\"acceptance\": \"24/30 80%\"",
                             "\"template_status\": 2",
                             "\"Target\": 55.5",
                             "\"stimulus\": \"Click:0.1ms\"",
                             "\"signal_atten_x100\": 1234",
                             "\"comment\": \"quote \\\" and back\\\\slash\\u0001\"",
                             "\"end_code\": 9",
                             "\"verdict\": \"Response present (Fmp >= 3 on B, at 1240 sweeps)\"",
                             "\"peak_marks\": ["})
        EXPECT_NE(json.find(part), std::string::npos) << part;
    EXPECT_EQ(count(json, "\"number\": "), 10);
    EXPECT_EQ(count(json, "\"time_ms\": "), 12);
    EXPECT_EQ(count(json, "\"first_block\": "), 10);
}

TEST_F(file_report_test, show_describes_a_plain_token_file) {
    token_file* f = tcreate("plain.tok");
    ASSERT_NE(f, nullptr);
    token_set_type(*f, "NOTES");
    token_set_layout(*f, 2, 100);
    tinit(*f);
    tclose(f);
    int rc = -1;
    std::string json = run(report_show, "plain.tok", rc);
    ASSERT_EQ(rc, 0);
    EXPECT_TRUE(json_check{json}.document()) << json;
    for (const char* part : {"\"kind\": \"token\"", "\"type\": \"NOTES\"", "\"word_120\": 3",
                             "\"label1\": \"     \"", "\"ints_258\": [", "\"ints_164\": ["})
        EXPECT_NE(json.find(part), std::string::npos) << part;
    EXPECT_EQ(json.find("\"parameters\""), std::string::npos);
}

TEST_F(file_report_test, csv_gives_nanovolts_at_the_electrodes_at_every_gain) {
    settings.AD_sensitivity = 2.5e6f;
    settings.DSP = -1;  // the sign of the input does not change the scale
    fill_result(256, 32000);
    abr.header.channels = 1;
    for (int i = 0; i < 256; ++i) {
        abr.A1[i] = 24000;
        abr.A2[i] = 12000;
        abr.B1[i] = abr.B2[i] = 5;
    }
    // The average 18000 and the plus-minus estimate 6000 times 10^9 / 2.5e6 / G / (12 pairs x
    // 20 sweeps), for each gain of the list as a test stores it.
    for (int gain : amp_gains) {
        abr.header.gain_code = abr_gain_code(gain);
        ASSERT_EQ(write_result("wave.abr"), 0);
        int rc = -1;
        const std::string csv = run(report_csv, "wave.abr", rc);
        ASSERT_EQ(rc, 0) << gain;
        char head[96];
        std::snprintf(head, sizeof head, "time_ms,A_avg_nV,A_pm_nV\n0,%.6g,%.6g\n0.03125,",
                      3e4 / gain, 1e4 / gain);
        EXPECT_EQ(csv.substr(0, std::strlen(head)), head) << gain;
        EXPECT_EQ(count(csv, "\n"), 257);
    }
}

// Files that keep the gain in a coarse unit: exact only where one gain of the list rounds to
// the code, and otherwise no numbers but the reason.
TEST_F(file_report_test, csv_of_a_coarse_gain_code_scales_only_where_the_code_tells_the_gain) {
    settings.AD_sensitivity = 2.5e6f;
    fill_result(256, 32000);
    abr.header.channels = 1;
    for (int i = 0; i < 256; ++i)
        abr.A1[i] = abr.A2[i] = 12000;
    ASSERT_EQ(write_result("wave.abr"), 0);
    const std::vector<unsigned char> written = bytes_of("wave.abr");
    const std::string head = "time_ms,A_avg_nV,A_pm_nV\n";
    const struct {
        int unit, code;
        const char* first_line;  // after the head line; nullptr when refused
        const char* message;
    } cases[] = {
        {1000, 0, "0,666.667,0", nullptr},  // only 30 rounds to 0: 12000 x 400 / 30 / 240
        {1000, 1, nullptr,
         "stores the amplifier gain only to the nearest 100 (as 100): its "
         "nanovolts cannot be told."},  // 50, 75 or 100
        {1000, 2, nullptr,
         "stores the amplifier gain only to the nearest 100 (as 200): its "
         "nanovolts cannot be told."},  // 150 or 200
        {1000, 7, nullptr,
         "stores the amplifier gain only to the nearest 100 (as 700): its "
         "nanovolts cannot be told."},  // no gain of the list
        {1, 1500, "0,133.333,0", nullptr},
        {10, 0, nullptr, "has no amplitude scale (input sensitivity or gain missing)."},
    };
    for (const auto& c : cases) {
        std::vector<unsigned char> b = written;
        poke16(b, 22, c.unit);
        poke16(b, 24, c.code);
        write_bytes("coarse.abr", b);
        reported.clear();
        int rc = -1;
        const std::string csv = run(report_csv, "coarse.abr", rc);
        if (c.first_line) {
            EXPECT_EQ(rc, 0) << c.code;
            EXPECT_EQ(csv.substr(0, csv.find('\n', head.size())), head + c.first_line) << c.code;
            EXPECT_TRUE(reported.empty()) << c.code;
        } else {
            EXPECT_EQ(rc, 1) << c.code;
            EXPECT_EQ(csv, "") << c.code;
            EXPECT_EQ(reported, (std::vector<std::string>{"coarse.abr", c.message})) << c.code;
        }
    }
}

TEST_F(file_report_test, refused_files_give_the_programs_messages) {
    fill_result(256, 32000);
    abr.header.pairs = 0;
    ASSERT_EQ(write_result("empty.abr"), 0);
    scratch_dir::write("list.bin", std::string("EVOKA\0", 6) + std::string(600, 'x'));
    scratch_dir::write("text.abr", "not a result\n");
    struct case_t {
        int (*command)(const char*, std::FILE*);
        const char* name;
        std::vector<std::string> message;
    };
    const case_t cases[] = {
        {report_show, "missing.abr", {"Can't open the file:", "missing.abr"}},
        {report_show, "text.abr", {"text.abr", "is not a valid token file."}},
        {report_csv,
         "text.abr",
         {"text.abr", "is not a valid ABR token file.", "Press any key or mouse to continue."}},
        {report_csv, "list.bin", {"list.bin", "is too short for a BIN file."}},
        {report_csv, "empty.abr", {"empty.abr", "holds no averaged waveform."}},
        // Neither blocks on a FIFO nor reads a directory or a device.
        {report_show, "pipe.abr", {"pipe.abr", "is not a regular file."}},
        {report_csv, "pipe.abr", {"pipe.abr", "is not a regular file."}},
        {report_show, ".", {".", "is not a regular file."}},
        {report_csv, "/dev/zero", {"/dev/zero", "is not a regular file."}},
    };
    ASSERT_EQ(mkfifo("pipe.abr", 0600), 0);
    for (const case_t& c : cases) {
        reported.clear();
        int rc = 0;
        std::string out = run(c.command, c.name, rc);
        EXPECT_EQ(rc, 1) << c.name;
        EXPECT_EQ(out, "") << c.name;
        EXPECT_EQ(reported, c.message) << c.name;
    }
}

TEST_F(file_report_test, records_claimed_beyond_the_file_are_counted_not_printed) {
    token_file* f = tcreate("claims.tok");
    ASSERT_NE(f, nullptr);
    token_set_layout(*f, 2, 100);
    tinit(*f);
    ASSERT_EQ(tclose(f), 0);
    std::vector<unsigned char> b = bytes_of("claims.tok");
    ASSERT_EQ(b.size(), 6u * 512);
    poke16(b, 3 * 512, 32767);  // the index (block Nd + 1) claims 32767 records
    write_bytes("claims.tok", b);
    int rc = -1;
    std::string json = run(report_show, "claims.tok", rc);
    ASSERT_EQ(rc, 0);
    EXPECT_TRUE(json_check{json}.document()) << json;
    EXPECT_EQ(count(json, "\"number\": "), 2);
    EXPECT_NE(json.find("\"records_beyond_file\": 32765"), std::string::npos);
    EXPECT_EQ(reported, (std::vector<std::string>{"claims.tok",
                                                  "claims 32765 records beyond the 2 it holds."}));

    // A result cut short by a failed save: the export says its samples are not all there.
    fill_result(256, 32000);
    ASSERT_EQ(write_result("short.abr"), 0);
    std::filesystem::resize_file("short.abr", 7882);
    reported.clear();
    std::string csv = run(report_csv, "short.abr", rc);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(reported,
              (std::vector<std::string>{"short.abr", "claims 6 records beyond the 4 it holds."}));
}

TEST_F(file_report_test, bin_files_show_their_header_and_records_and_export_every_sum) {
    ASSERT_EQ(write_sample_bin("26I22A00.BIN", 16, 2), 0);
    int rc = -1;
    const std::string json = run(report_show, "26I22A00.BIN", rc);
    ASSERT_EQ(rc, 0);
    EXPECT_TRUE(json_check{json}.document()) << json;
    for (const char* part : {"\"kind\": \"BIN\"", "\"list_name\": \"tones.lst\"", "\"records\": 2",
                             "\"last_name\": \"Doe\"", "\"item\": 2", "\"signal_frequency\": 2000",
                             "\"W_A\": 101", "\"sweeps\": 2001"})
        EXPECT_NE(json.find(part), std::string::npos) << part;
    EXPECT_EQ(count(json, "\"peak_marks\""), 3);  // the last test's block and two records
    EXPECT_TRUE(reported.empty());

    const std::string csv = run(report_csv, "26I22A00.BIN", rc);
    ASSERT_EQ(rc, 0);
    const std::string head =
        "time_ms,r1_A1_nV,r1_A2_nV,r1_B1_nV,r1_B2_nV,r2_A1_nV,r2_A2_nV,r2_B1_nV,r2_B2_nV\n";
    ASSERT_EQ(csv.substr(0, head.size()), head);
    EXPECT_EQ(count(csv, "\n"), 17);
    // Sum 1 of record 2 at point 1: 1100.25 counts over W_A 101, 2e5 counts/V, gain 1e5.
    const std::string row1 = csv.substr(csv.find('\n', head.size()) + 1);
    double t = 0, v[8] = {};
    ASSERT_EQ(std::sscanf(row1.c_str(), "%lf,%lf,%lf,%lf,%lf,%lf,%lf,%lf,%lf", &t, v, v + 1, v + 2,
                          v + 3, v + 4, v + 5, v + 6, v + 7),
              9);
    EXPECT_NEAR(t, 1000.0 / 32000, 1e-9);
    EXPECT_NEAR(v[5], 1100.25 / 101 / 2e5 / 1e5 * 1e9, 1e-6);

    // A header claiming more records than the file holds: the whole ones, and a message.
    std::vector<unsigned char> b = bytes_of("26I22A00.BIN");
    poke16(b, 78, 5);
    write_bytes("claims.bin", b);
    const std::string claims = run(report_show, "claims.bin", rc);
    EXPECT_EQ(rc, 0);
    EXPECT_NE(claims.find("\"records_beyond_file\": 3"), std::string::npos);
    EXPECT_EQ(reported,
              (std::vector<std::string>{"claims.bin", "claims 3 records beyond the 2 it holds."}));
    ASSERT_EQ(write_sample_bin("none.bin", 16, 0), 0);
    reported.clear();
    EXPECT_EQ(run(report_csv, "none.bin", rc), "");
    EXPECT_EQ(rc, 1);
    EXPECT_EQ(reported, (std::vector<std::string>{"none.bin", "holds no averaged waveform."}));
}

// [SECTION] Sweep files

TEST_F(file_report_test, show_gives_a_sweep_files_header_and_its_set_records) {
    scratch_dir::write(
        "rec.swp", sweep_file_image({6, 55.5f, 12, 32, 5, 32000, 0, 2, 3, -2000.0f}, 3) + "xyz");
    int rc = -1;
    const std::string json = run(report_show, "rec.swp", rc);
    ASSERT_EQ(rc, 0);
    EXPECT_TRUE(json_check{json}.document()) << json;
    for (const char* part :
         {"\"kind\": \"SWP\"", "\"magic\": \"SW6\"", "\"version\": 6", "\"level_dB\": 55.5",
          "\"size\": 32", "\"sweeps\": 5", "\"rate\": 32000", "\"channels\": 2", "\"EPA_AGN\": 3",
          "\"input_sensitivity\": -2000", "\"first_set_offset\": 158", "\"set_records\": 3",
          "\"set_record_bytes\": 154", "\"bytes_after_last_set\": 3"})
        EXPECT_EQ(count(json, part), 1) << part << "\n" << json;
    // A version-2 file: both channels, and the defaults of what it lacks.
    scratch_dir::write("old.swp", sweep_file_image({2, 40, 8, 16, 4, 20000, 0, 0, 0, 0}, 1));
    const std::string old = run(report_show, "old.swp", rc);
    EXPECT_EQ(count(old, "\"channels\": 3"), 1) << old;
    EXPECT_EQ(count(old, "\"set_records\": 1"), 1) << old;
    EXPECT_EQ(count(old, "\"set_record_bytes\": 144"), 1) << old;
}

TEST_F(file_report_test, csv_gives_one_sets_sums_in_nanovolts_at_the_electrodes) {
    scratch_dir::write("rec.swp", sweep_file_image({6, 50, 4, 8, 5, 4000, 0, 3, 3, -2000.0f}, 2));
    std::FILE* out = std::fopen("set.csv", "w");
    ASSERT_EQ(report_csv_set("rec.swp", 2, out), 0);
    std::fclose(out);
    const std::string csv = scratch_dir::read("set.csv");
    std::vector<std::string> lines;
    for (std::size_t at = 0, end; at < csv.size(); at = end + 1) {
        end = csv.find('\n', at);
        lines.push_back(csv.substr(at, end - at));
    }
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[0], "time_ms,A_sum_nV,B_sum_nV");
    // Gain 100 (EPA_AGN 3), 2000 counts/V.
    const double scale = 1e9 / 2000.0 / 100.0;
    char expected[96];
    std::snprintf(expected, sizeof expected, "%.6g,%.6g,%.6g", 7 * 1000.0 / 4000,
                  fixture_sum(1, 0, 7) * scale, fixture_sum(1, 1, 7) * scale);
    EXPECT_EQ(lines[8], expected);
    // A set the file does not hold, and a file that is not valid.
    out = std::fopen("set.csv", "w");
    EXPECT_EQ(report_csv_set("rec.swp", 3, out), 1);
    EXPECT_EQ(reported, (std::vector<std::string>{"rec.swp", "has no set record 3 (it holds 2)."}));
    scratch_dir::write("bad.swp", sweep_file_image({6, 50, 4, 0, 5, 4000, 0, 3, 3, 1.0f}, 1));
    EXPECT_EQ(report_csv_set("bad.swp", 1, out), 1);
    EXPECT_EQ(reported, (std::vector<std::string>{"bad.swp", "Not a valid sweep file!"}));
    std::fclose(out);
    EXPECT_EQ(scratch_dir::read("set.csv"), "") << "nothing is written for a refusal";
}

}  // namespace

namespace {

// A recording through the simulated card says so in each kind of file, where the format has
// room, and the inspection tool reports it; any other recording says nothing of the kind.
TEST_F(file_report_test, simulated_recordings_say_so_in_every_file_kind) {
    for (const int simulated : {0, 1}) {
        SCOPED_TRACE(simulated);
        const std::string reported_as = simulated ? "\"simulated\": true" : "\"simulated\": false";
        int rc = -1;

        // ABR: every record comment (the patient's comment stays in the index).
        fill_result(64, 32000);
        copy_text(abr.patient.comment, "left ear");
        abr.simulated = static_cast<int16_t>(simulated);
        ASSERT_EQ(write_result("r.ABR"), 0);
        token_file* f = open_abr("r.ABR", 0);
        ASSERT_NE(f, nullptr);
        for (int r = 1; r <= abr_records; ++r)
            EXPECT_EQ(abr_record_simulated(*f, r), simulated) << "record " << r;
        abr_reset();
        EXPECT_EQ(load_abr(*f), 0);
        tclose(f);
        EXPECT_EQ(abr.simulated, simulated);
        EXPECT_STREQ(abr.patient.comment, "left ear");
        const std::string abr_json = run(report_show, "r.ABR", rc);
        EXPECT_NE(abr_json.find(reported_as), std::string::npos) << abr_json;
        EXPECT_EQ(count(abr_json, "\"comment\": \"SIMULATED SUBJECT\""), simulated ? 10 : 0);

        // BIN: the header's spare bytes 26 to 29.
        bin_header h = sample_bin_header(16, 32000);
        h.simulated = static_cast<int16_t>(simulated);
        bin_writer w{};
        ASSERT_EQ(bin_create(w, "r.BIN", h), 0);
        ASSERT_EQ(bin_finish(w, h), 0);
        const std::vector<unsigned char> b = bytes_of("r.BIN");
        EXPECT_EQ(std::string(b.begin() + bh_simulated, b.begin() + bh_simulated + 4),
                  simulated ? std::string("SIM\0", 4) : std::string(4, '\0'));
        bin_reader r{};
        ASSERT_EQ(bin_open_read(r, "r.BIN"), BIN_OK);
        EXPECT_EQ(r.header.simulated, simulated);
        bin_close_read(r);
        EXPECT_NE(run(report_show, "r.BIN", rc).find(reported_as), std::string::npos);

        // Sweep file: the spare bytes after the peaks of every set record.
        const sweep_header sh{6, 60.0f, 3, 8, 2, 32000, 0, 2, 4, -9400.0f};
        unsigned char header[sweep_header_max];
        sweep_encode_header(header, sh);
        std::string file(reinterpret_cast<const char*>(header), sizeof header);
        file += std::string(4 * 8, '\0');  // the stimulus
        float sums[16] = {};
        const int16_t peaks[4] = {1, -1, 2, -2};
        static int16_t per_sweep[2][sweep_max_sweeps];
        unsigned char record[sweep_record_max];
        const int bytes = sweep_encode_set(record, sh, sums, peaks, per_sweep, simulated);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(record) + 4 * 8 + 8, 8),
                  simulated ? std::string("SIM\0\0\0\0\0", 8) : std::string(8, '\0'));
        EXPECT_EQ(sweep_record_simulated(record, sh), simulated);
        file.append(reinterpret_cast<const char*>(record), static_cast<std::size_t>(bytes));
        scratch_dir::write("r.swp", file);
        EXPECT_NE(run(report_show, "r.swp", rc).find(reported_as), std::string::npos);
    }
}

}  // namespace
