// The whole program in-process on the simulated subject in fast pacing, driven through the
// headless window: Test > ABR, the probe check, a test to its maximum, and what it stores.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "acquisition/quality_display.h"
#include "app/program.h"
#include "datafiles/abr_file.h"
#include "datafiles/file_report.h"
#include "datafiles/token_file.h"
#include "platform/window_headless.h"
#include "reset_all.h"
#include "scratch_dir.h"

namespace {

class program_run : public app_test {
  protected:
    void SetUp() override {
        reset_all();
        app_test::SetUp();
        // Unweighted sums are whole counts, which the result's words keep exactly; weighted
        // ones, rescaled, lose their fractions there (a few per cent of the residual noise of
        // sums this small).
        scratch_dir::write("evoka.ini",
                           "[SYSTEM]\nDSP_code = Simulated\nEP_channel = B\n"
                           "[ABR]\nsets = 4\nWt_Av = NO\n");
        scratch_dir::write("simulator.ini", "[SIMULATOR]\npacing = fast\nseed = 5\n");
    }
    void TearDown() override {
        reset_all();
        app_test::TearDown();
    }

    // One run of the program: "t" "a" (Test > ABR), the probe check looked at `looks` times
    // (an ignored key, while the card records block after block), Enter, and the test runs to
    // its maximum; the save question then finds no input, so the result stays in out.abr.
    static void run_program(int looks) {
        headless_reset();
        headless_push_character('t');
        headless_push_character('a');
        for (int i = 0; i < looks; ++i)
            headless_push_character('x');
        headless_push_character('\r');
        const char* argv[] = {"wevoka"};
        ASSERT_EQ(evoka_main(1, argv), 0);
    }

    // The stored sums A1, A2, B1 and B2 as bytes: the data blocks of records 2 to 5 and the
    // scaling (P and Q) of their record headers.
    static std::string stored_sums(const char* name) {
        const std::string file = scratch_dir::read(name);
        const std::size_t block = token_block_bytes;
        const std::size_t per_record = token_blocks_per_record(1024) * block;
        const std::size_t data_blocks = abr_records * token_blocks_per_record(1024);
        std::string sums = file.substr(block + per_record, 4 * per_record);
        for (std::size_t r = 2; r <= 5; ++r)
            sums += file.substr((data_blocks + 1 + r) * block + ar_peak, 6);
        return sums;
    }
};

// The card runs as often in the probe check as the operator leaves it open; the test's noise
// follows from the seed and the test's place alone.
TEST_F(program_run, the_same_seed_and_keys_store_the_same_sums_however_long_the_check_ran) {
    run_program(100);
    const std::string first = stored_sums("out.abr");
    ASSERT_EQ(first.size(), 4u * 2048 + 24) << "a result was stored";
    run_program(400);
    EXPECT_TRUE(stored_sums("out.abr") == first) << "the probe check ran longer";
    scratch_dir::write("simulator.ini", "[SIMULATOR]\npacing = fast\nseed = 6\n");
    run_program(100);
    EXPECT_FALSE(stored_sums("out.abr") == first) << "another seed, other noise";
}

// evoka-file's nanovolts are the program's: the standard deviation of the stored plus-minus
// average over the analysis window is the residual noise the quality lines showed, at the
// shipped gain 150.
TEST_F(program_run, the_csv_of_a_test_gives_the_residual_noise_the_program_showed) {
    run_program(100);
    char line[128];
    quality_line_text(QL_RESIDUAL, line, sizeof line);
    float shown_a = 0, shown_b = 0;
    ASSERT_EQ(std::sscanf(line, "RN  A=%f nV  B=%f nV", &shown_a, &shown_b), 2) << line;
    ASSERT_GT(shown_b, 0) << line;
    const int from = abr.params.window_start, to = abr.params.window_end;
    ASSERT_LT(from, to);

    std::FILE* out = std::fopen("wave.csv", "w");
    ASSERT_EQ(report_csv("out.abr", out), 0);
    std::fclose(out);
    std::istringstream csv(scratch_dir::read("wave.csv"));
    std::string row;
    std::getline(csv, row);
    ASSERT_EQ(row, "time_ms,B_avg_nV,B_pm_nV");
    std::vector<double> pm;
    while (std::getline(csv, row))
        pm.push_back(std::stod(row.substr(row.rfind(',') + 1)));
    ASSERT_EQ(pm.size(), 1024u);
    double sum = 0, squares = 0;
    for (int i = from; i < to; ++i) {
        sum += pm[size_t(i)];
        squares += pm[size_t(i)] * pm[size_t(i)];
    }
    const double n = to - from;
    const double sd = std::sqrt(squares / n - (sum / n) * (sum / n));
    EXPECT_NEAR(sd, shown_b, 0.5 + 0.005 * shown_b) << line;
}

}  // namespace
