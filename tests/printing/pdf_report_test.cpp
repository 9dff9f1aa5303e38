// The PDF report read back with poppler: its text holds the patient, the latencies and the stop
// reason of a result, the levels and wave V latencies of a BIN series; it renders, on the page
// the setting names, and a file it cannot report on leaves no PDF.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "acquisition/quality.h"
#include "base/settings.h"
#include "datafiles/abr_result.h"
#include "datafiles/bin_sample.h"
#include "print_fixture.h"
#include "review/latency_norms.h"
#include "review/pdf_report.h"

namespace {

class pdf_report : public ::testing::Test {
  protected:
    void SetUp() override {
        if (shell("pdftotext -v > /dev/null 2>&1") != 0) GTEST_SKIP() << "poppler is missing";
        settings_reset();
        char pattern[] = "/tmp/evoka-report-test-XXXXXX";
        dir_ = mkdtemp(pattern);
    }
    void TearDown() override {
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
        settings_reset();
    }
    // The report's text in the order it is drawn (a table row stays one line whatever the plot
    // beside it puts at the same height), each run of spaces made one; "" when pdftotext refuses
    // the file.
    std::string text_of(const std::filesystem::path& pdf) {
        const std::filesystem::path txt = dir_ / "report.txt";
        if (shell("pdftotext -raw " + pdf.string() + " " + txt.string()) != 0) return "";
        std::string text;
        for (char c : read_file(txt))
            if (c != ' ' || text.empty() || text.back() != ' ') text += c;
        return text;
    }
    std::string info_of(const std::filesystem::path& pdf) {
        const std::filesystem::path txt = dir_ / "info.txt";
        if (shell("pdfinfo " + pdf.string() + " > " + txt.string()) != 0) return "";
        return read_file(txt);
    }
    bool renders(const std::filesystem::path& pdf) {
        const std::string out = (dir_ / "page").string();
        return shell("pdftoppm -r 50 -png " + pdf.string() + " " + out + " 2>&1") == 0 &&
               std::filesystem::exists(out + "-1.png");
    }
    int entries() const {
        int n = 0;
        for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir_))
            ++n;
        return n;
    }
    std::filesystem::path dir_;
};

TEST_F(pdf_report, ResultShowsPatientLatenciesAndStopReason) {
    const int size = 512;
    fill_result(size, 32000);
    for (int i = 0; i < size; ++i) {
        abr.A1[i] = abr.B1[i] = static_cast<float>(1000 * std::sin(0.1 * i));
        abr.A2[i] = abr.B2[i] = static_cast<float>(900 * std::sin(0.1 * i));
        abr.stimulus[i] = 0;
    }
    // Time zero at sample 32 (1 ms); waves I, III and V of A at 1.5, 3.75 and 6 ms after it;
    // B's wave V only.
    int16_t* marks = abr.params.peak_marks;
    std::fill(marks, marks + abr_peak_marks, int16_t{0});
    marks[0] = 32;
    marks[1] = 80;
    marks[3] = 152;
    marks[5] = 224;
    marks[11] = 232;
    abr.params.event_bits = 1 << QE_MAX_PAIRS;
    const std::filesystem::path result = dir_ / "26I22A00.ABR";
    ASSERT_EQ(write_result(result.c_str()), 0);

    const std::filesystem::path pdf = dir_ / "26I22A00.pdf";
    char why[200];
    ASSERT_EQ(pdf_report_write(result.c_str(), pdf.c_str(), why, sizeof why), 0) << why;
    const std::string text = text_of(pdf);
    for (const char* part :
         {"Mustermann, Erika", "P-00042", "01-Jan-80", "Left", "22-Sep-26", "Click:0.1ms", "60 dB",
          "32000 Hz", "VAR", "24 accepted of 30 (80%), 6 rejected", "20 swp/set",
          "Terminated because max. sweeps reached.", "left ear, quiet, asleep"})
        EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
    // Row A: I, II (unset), III, IV (unset), V, then I-III, III-V, I-V.
    EXPECT_NE(text.find("A 1.50 - 3.75 - 6.00 2.25 2.25 4.50\nB - - - - 6.25 - - -\n"),
              std::string::npos)
        << text;
    EXPECT_NE(info_of(pdf).find("Pages:           1\n"), std::string::npos);
    EXPECT_TRUE(renders(pdf));
}

TEST_F(pdf_report, SeriesShowsLevelsAndWaveVLatencies) {
    const int size = 256;
    bin_header h = sample_bin_header(size, 32000);
    copy_text(h.patient.last_name, "Doe");
    copy_text(h.patient.first_name, "Jane");
    const std::filesystem::path name = dir_ / "26I22A00.BIN";
    bin_writer w{};
    ASSERT_EQ(bin_create(w, name.c_str(), h), 0);
    const struct {
        float level;
        int16_t v;  // sample of wave V of channel B
    } items[] = {{40, 216}, {80, 176}, {60, 192}};
    std::vector<float> sums(4 * size);
    for (int i = 0; i < 3; ++i) {
        bin_record r = sample_bin_record(i);
        r.signal_level = items[i].level;
        std::fill(std::begin(r.marks), std::end(r.marks), int16_t{0});
        r.marks[12] = items[i].v;
        for (int k = 0; k < 4 * size; ++k)
            sums[k] = static_cast<float>(100 * std::sin(0.05 * k + i));
        ASSERT_EQ(bin_write_record(w, h, r, sums.data(), sums.data() + size, sums.data() + 2 * size,
                                   sums.data() + 3 * size),
                  0);
    }
    ASSERT_EQ(bin_finish(w, h), 0);

    const std::filesystem::path pdf = dir_ / "series.pdf";
    char why[200];
    ASSERT_EQ(pdf_report_write(name.c_str(), pdf.c_str(), why, sizeof why), 0) << why;
    const std::string text = text_of(pdf);
    for (const char* part : {"Doe, Jane", "tones.lst", "channel B", "80 dB SPL 5.50",
                             "60 dB SPL 6.00", "40 dB SPL 6.75", "3 of 3"})
        EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
    EXPECT_TRUE(renders(pdf));

    // The same records as a click list: levels in dB nHL (stored dB peak SPL less NHL_level),
    // drawn against the click norms' band (the norms the program ships).
    const char* data = std::getenv("EVOKA_TEST_DATA");
    ASSERT_EQ(norms_load((std::string(data ? data : "tests") + "/../norms.ini").c_str()), 0);
    h.list_type = 0;
    const std::filesystem::path clicks = dir_ / "26I22A01.BIN";
    ASSERT_EQ(bin_create(w, clicks.c_str(), h), 0);
    for (int i = 0; i < 3; ++i) {
        bin_record r = sample_bin_record(i);
        r.signal_level = items[i].level + static_cast<float>(settings.NHL_level);
        std::fill(std::begin(r.marks), std::end(r.marks), int16_t{0});
        r.marks[12] = items[i].v;
        ASSERT_EQ(bin_write_record(w, h, r, sums.data(), sums.data() + size, sums.data() + 2 * size,
                                   sums.data() + 3 * size),
                  0);
    }
    ASSERT_EQ(bin_finish(w, h), 0);
    ASSERT_EQ(pdf_report_write(clicks.c_str(), pdf.c_str(), why, sizeof why), 0) << why;
    const std::string click_text = text_of(pdf);
    for (const char* part : {"80 dB nHL 5.50", "40 dB nHL 6.75", "dB nHL", "norm +2 SD"})
        EXPECT_NE(click_text.find(part), std::string::npos) << part << "\n" << click_text;
}

TEST_F(pdf_report, SeriesWithSumsThatAreNotNumbersStillReports) {
    const int size = 64;
    const bin_header h = sample_bin_header(size, 32000);
    const std::filesystem::path name = dir_ / "damaged.BIN";
    bin_writer w{};
    ASSERT_EQ(bin_create(w, name.c_str(), h), 0);
    std::vector<float> sums(4 * size, 1.0f);
    sums[2 * size + 3] = std::nanf("");
    sums[2 * size + 4] = HUGE_VALF;
    bin_header written = h;
    ASSERT_EQ(bin_write_record(w, written, sample_bin_record(0), sums.data(), sums.data() + size,
                               sums.data() + 2 * size, sums.data() + 3 * size),
              0);
    ASSERT_EQ(bin_finish(w, written), 0);
    const std::filesystem::path pdf = dir_ / "damaged.pdf";
    char why[200];
    EXPECT_EQ(pdf_report_write(name.c_str(), pdf.c_str(), why, sizeof why), 0) << why;
    EXPECT_TRUE(renders(pdf));
}

TEST_F(pdf_report, PageFollowsThePaperSetting) {
    fill_result(128, 32000);
    const std::filesystem::path result = dir_ / "r.ABR";
    ASSERT_EQ(write_result(result.c_str()), 0);
    const struct {
        int paper;
        const char* size;
    } cases[] = {{PAPER_A4, "595.28 x 841.89 pts (A4)"}, {PAPER_LETTER, "612 x 792 pts (letter)"}};
    for (const auto& c : cases) {
        printer.Paper = c.paper;
        const std::filesystem::path pdf = dir_ / "r.pdf";
        char why[200];
        ASSERT_EQ(pdf_report_write(result.c_str(), pdf.c_str(), why, sizeof why), 0) << why;
        EXPECT_NE(info_of(pdf).find(c.size), std::string::npos) << info_of(pdf);
    }
}

TEST_F(pdf_report, FileThatIsNoResultLeavesNoReport) {
    const std::filesystem::path junk = dir_ / "notes.txt";
    std::ofstream(junk) << "not a result\n";
    const std::filesystem::path pdf = dir_ / "notes.pdf";
    char why[200];
    EXPECT_EQ(pdf_report_write(junk.c_str(), pdf.c_str(), why, sizeof why), 1);
    EXPECT_STRNE(why, "");
    EXPECT_FALSE(std::filesystem::exists(pdf));
    EXPECT_EQ(entries(), 1);  // no work file either
}

TEST(mark_latency, AfterTimeZeroNeverNegativeAndUnsetMarked) {
    EXPECT_DOUBLE_EQ(mark_latency(224, 32, 1000.0 / 32000), 6.0);
    EXPECT_DOUBLE_EQ(mark_latency(20, 32, 1000.0 / 32000), 0.0);
    EXPECT_EQ(mark_latency(0, 32, 1000.0 / 32000), -1);
}

}  // namespace
