// The inspection tool's output: a complete, well-formed JSON description and the CSV export.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "../acquisition/sweep_bytes.h"
#include "abr_result.h"
#include "datafile_fixture.h"
#include "datafiles/file_report.h"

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

TEST_F(file_report_test, csv_gives_nanovolts_at_the_electrodes) {
    settings.AD_sensitivity = 2.5e6f;
    settings.DSP = -1;  // the sign of the input does not change the scale
    fill_result(256, 32000);
    abr.header.channels = 1;
    for (int i = 0; i < 256; ++i) {
        abr.A1[i] = 24000;
        abr.A2[i] = 12000;
        abr.B1[i] = abr.B2[i] = 5;
    }
    ASSERT_EQ(write_result("wave.abr"), 0);
    int rc = -1;
    std::string csv = run(report_csv, "wave.abr", rc);
    ASSERT_EQ(rc, 0);
    // Scale 10^9 / 2.5e6 / 100000 / (12 pairs x 20 sweeps): 18000 x that is 0.3 nV.
    const std::string head = "time_ms,A_avg_nV,A_pm_nV\n0,0.3,0.1\n0.03125,0.3,0.1\n";
    EXPECT_EQ(csv.substr(0, head.size()), head);
    EXPECT_EQ(count(csv, "\n"), 257);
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
        {report_csv,
         "list.bin",
         {"list.bin", "is a BIN file, which this tool does not describe yet."}},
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
