// The log and dat files: their names, every line of a seeded result's log and of a list run's
// dat file, and writing them whole or not at all.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/scratch_dir.h"
#include "base/settings.h"
#include "datafiles/abr_result.h"
#include "datafiles/bin_sample.h"
#include "file_size_limit.h"
#include "reset_all.h"
#include "review/report_files.h"
#include "review/review_text.h"

namespace {

// Binary mode keeps line ends as they are on disk, so comparisons are byte for byte. A file that
// cannot be opened reads as an empty string, which fails a comparison with the expected text.
std::string read_all(const char* name) {
    std::ifstream in(name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The tests fill and alter the global result abr, so it is reset before and after each one. The
// folder is a member: it exists before SetUp runs and outlives TearDown.
class report_files : public ::testing::Test {
  protected:
    scratch_dir dir;
    void SetUp() override { reset_all(); }
    void TearDown() override { reset_all(); }
};

// A name without an extension gets one appended, and a dot in a folder name, as in "res.d", does
// not count as the start of an extension.
TEST_F(report_files, names_replace_the_extension_of_the_last_component) {
    EXPECT_EQ(report_name("26L17A00.ABR", "log"), "26L17A00.log");
    EXPECT_EQ(report_name("results/26L17A00", "log"), "results/26L17A00.log");
    EXPECT_EQ(report_name("res.d/26L17B01.BIN", "dat"), "res.d/26L17B01.dat");
}

TEST_F(report_files, the_log_of_a_seeded_result_line_by_line) {
    fill_result(256, 25000);
    // A "+" entry is followed by two lines with the time, sweeps and measures at which it was
    // reached; a "-" entry has none. The percentage follows from the counts: 24 of 30 is 80%.
    const std::string expected =
        ";LastName:  Mustermann\n"
        ";FirstName: Erika\n"
        ";Ear:  Left\n"
        ";ID: P-00042\n"
        ";DoB: 01-Jan-80\n"
        ";Comment: left ear, quiet, asleep\n"
        "\n"
        "Filename:  26L17A00.ABR\n"
        "Test Date:  22-Sep-26,  Check Fit Time: 5 sec\n"
        "Test Time:  93 sec,  reset count = 1\n"
        "Level= 60 dB, T1= 0.4 ms, T2=10.0 ms, SP= 1.3, Min.Swps.=4, Wt.Av. = VAR\n"
        "Nsp_A = -12.5 dBV  Nsp_B = -13.5 dBV  Nmn_A = -14.5 dBV  Nmn_B = -15.5 dBV\n"
        "Accepted:  24/30 80% 20 swp/set \n"
        "Terminated because max. sweeps reached.\n"
        "Response present (Fmp >= 3 on B, at 1240 sweeps)\n"
        "- Oper. did not accept ABR\n"
        "+ Max. sweeps reached.\n"
        "  run_time=   1 s, swp_acc=   2, swp_tot=   3\n"
        "  SNR(A)= 1.25, SNR(B)= 1.50, Fmp(A)= 1.75, Fmp(B)=-1.12\n"
        "+ SNR >= 2.50 reached on chan. A \n"
        "  run_time=   2 s, swp_acc=   4, swp_tot=   6\n"
        "  SNR(A)= 2.25, SNR(B)= 2.50, Fmp(A)= 2.75, Fmp(B)=-2.12\n"
        "- SNR >= 2.50 not reached on chan. B \n"
        "- SNR >= 3.50 not reached on chan. A \n"
        "- SNR >= 3.50 not reached on chan. B \n"
        "- Oper. did not force termination \n"
        "- Fmp >= 2.50 not reached on chan. A \n"
        "- Fmp >= 2.50 not reached on chan. B \n"
        "+ Fmp >= 3.50 reached on chan. A \n"
        "  run_time=   9 s, swp_acc=  18, swp_tot=  27\n"
        "  SNR(A)= 9.25, SNR(B)= 9.50, Fmp(A)= 9.75, Fmp(B)=-9.12\n"
        "- Fmp >= 3.50 not reached on chan. B \n"
        "- \n";
    // The result is passed with its folder, yet the Filename line shows the last component alone.
    std::istringstream got(log_text(abr, "results/26L17A00.ABR", 2)), want(expected);
    std::string g, w;
    int line = 0;
    while (std::getline(want, w)) {
        ++line;
        // A missing line stops the test, as g would hold no line to compare; a differing line is
        // reported and the loop goes on, so one run shows every difference.
        ASSERT_TRUE(std::getline(got, g)) << "missing line " << line << ": " << w;
        EXPECT_EQ(g, w) << "line " << line;
    }
    // The loop ends with the expected text, so surplus lines in the log would otherwise go
    // unnoticed.
    EXPECT_FALSE(std::getline(got, g)) << "extra line: " << g;

    // "Repr" thresholds are percentages of repr1 and repr2.
    abr.header.AQM = QM_REPR;
    // 0.6 must print as 60.00. The measures keep their values, 2.25 and 2.50, and change their
    // label from SNR to Repr.
    abr.params.repr1 = 0.6f;
    const std::string repr = log_text(abr, "x.ABR", 1);
    EXPECT_NE(repr.find("+ Repr >= 60.00 reached on chan. A \n"), std::string::npos) << repr;
    EXPECT_NE(repr.find("- Repr >= 75.00 not reached on chan. A \n"), std::string::npos);
    EXPECT_NE(repr.find("  Repr(A)= 2.25, Repr(B)= 2.50, Fmp(A)= 2.75"), std::string::npos);
}

TEST_F(report_files, the_dat_file_of_a_list_run_measures_from_the_s_mark) {
    ASSERT_EQ(write_sample_bin("26I22B00.BIN", 64, 2), 0);
    ASSERT_EQ(write_dat_of("26I22B00.BIN"), 0);
    // In the first record V is 5 samples after S and V' 6: at 32 kHz 0.156 and 0.188 ms, printed
    // as 0.16 and 0.19. The second record's marks are all shifted by 10, so its latencies are the
    // same.
    const std::string expected =
        ";EVOKA\n"
        ";EVOKA  version 4.02, 22-Sep-2026\n"
        ";LastName: Doe\n"
        ";FirstName: \n"
        ";Ear: Right\n"
        ";ID: ID-7\n"
        ";D.O.B: \n"
        ";Comment: \n"
        ";Date: 22-Sep-26\n"
        ";List File: tones.lst\n"
        ";Parameters: 3\n"
        ";\n"
        ";Stimulus_Type=1\n"
        ";  Fs    Ls  Dur_s   Fm     Lm    sweeps   LatV   LatV'           V             V'\n"
        "1000.0  80.0    2   500.0  40.5  2000     0.16    0.19         201.250         201.500\n"
        "2000.0  60.0    2   501.0  40.5  2001     0.16    0.19        1200.250        1200.500\n"
        ";Filename: 26I22B00.dat\n"
        ";Time: 321\n";
    EXPECT_EQ(read_all("26I22B00.dat"), expected);
}

TEST_F(report_files, dat_rows_only_for_tone_lists_and_negative_latencies_stay) {
    bin_header h = sample_bin_header(64, 32000);
    std::vector<dat_row> rows(1);
    rows[0].record = sample_bin_record(0);
    // S now lies after both V and V'. V' stays at the sample's 13, so its latency is (13 - 40) /
    // 32 = -0.84 ms.
    rows[0].record.marks[mark_s] = 40;
    rows[0].record.marks[mark_index(1, 5)] = 8;  // 32 samples before S: -1 ms
    h.list_type = 0;
    std::string t = dat_text(h, rows, "a.dat", 32000);
    EXPECT_EQ(t.find("LatV"), std::string::npos);
    // The file name must follow the stimulus type directly, with neither heading nor rows between
    // them.
    EXPECT_NE(t.find(";Stimulus_Type=0\n;Filename: a.dat\n;Time: 321\n"), std::string::npos) << t;
    h.list_type = 2;
    t = dat_text(h, rows, "a.dat", 32000);
    // The match starts at a line start and ends with the latencies; the amplitude columns after
    // them are not compared.
    EXPECT_NE(t.find("\n1000.0  80.0    2    1   500.0  40.5    8  2000    -1.00   -0.84"),
              std::string::npos)
        << t;
}

TEST_F(report_files, a_report_is_written_whole_or_not_at_all) {
    scratch_dir::write("26L17A00.log", "the log before\n");
    const std::string text(64 * 1024, 'x');
    {
        // The limit lasts until the closing brace. The text is 16 times as large, so this write
        // must fail, while the same call after the block succeeds.
        const file_size_limit limit(4096);
        EXPECT_EQ(write_report("26L17A00.log", text), 1);
    }
    EXPECT_EQ(read_all("26L17A00.log"), "the log before\n");
    // A failed write must not leave its temporary file behind either.
    EXPECT_FALSE(std::filesystem::exists("26L17A00.log.tmp"));
    EXPECT_EQ(write_report("26L17A00.log", text), 0);
    EXPECT_EQ(read_all("26L17A00.log"), text);
    // A missing folder is reported as a failure, with the same code as a write that breaks off.
    EXPECT_EQ(write_report("no-such-dir/a.log", text), 1);
}

}  // namespace
