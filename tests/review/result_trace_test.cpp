// A second result read from its file for the overlay gives the loaded result's own average and
// leaves the loaded result alone; files that cannot give one are refused with a reason.
#include "review/result_trace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "app/scratch_dir.h"
#include "datafiles/abr_result.h"
#include "reset_all.h"
#include "review/series.h"

namespace {

TEST(result_trace, a_result_file_read_beside_the_loaded_one_gives_its_average) {
    reset_all();
    scratch_dir dir;
    const int n = 256;
    fill_result(n, 32000);
    abr.header.gain_unit = abr_gain_unit;  // as the file stores it
    fill_wave(abr.A1, n, 1e5, 0.0);
    fill_wave(abr.A2, n, 1.1e5, 0.1);
    fill_wave(abr.B1, n, 2e5, 1.0);
    fill_wave(abr.B2, n, 2.1e5, 1.2);
    ASSERT_EQ(write_result("second.abr"), 0);
    copy_text(abr.data_file_name, "loaded.abr");

    const double counts_per_volt = 9400;
    result_trace loaded{}, read{};
    result_trace_of(abr, 1, counts_per_volt, abr_stored_gain(abr.header), loaded);
    char message[300];
    ASSERT_EQ(read_result_trace("second.abr", 1, counts_per_volt, read, message, sizeof message), 0)
        << message;
    EXPECT_STREQ(abr.data_file_name, "loaded.abr");  // the loaded result is untouched
    ASSERT_EQ(read.size, n);
    EXPECT_EQ(read.rate, 32000);
    EXPECT_EQ(read.t0, abr.params.peak_marks[0]);
    EXPECT_EQ(read.level, 60);
    EXPECT_EQ(read.window_start, 10);
    EXPECT_STREQ(read.id, "P-00042");
    EXPECT_EQ(read.ear, 'L');
    // The stored words round the sums to 1 part in 32767 of their peak: the same wave in the
    // same unit.
    const float peak = *std::max_element(loaded.average.begin(), loaded.average.end());
    for (int i = 0; i < n; i += 17)
        EXPECT_NEAR(read.average[size_t(i)], loaded.average[size_t(i)], 1e-4 * peak) << i;
    EXPECT_GT(wave_correlation(read.average.data(), loaded.average.data(), n, 0, n), 0.9999);
    // Channel A is its own wave.
    result_trace a{};
    ASSERT_EQ(read_result_trace("second.abr", 0, counts_per_volt, a, message, sizeof message), 0);
    EXPECT_LT(wave_correlation(a.average.data(), read.average.data(), n, 0, n), 0.9999);

    scratch_dir::write("plain.abr", "not a result");
    EXPECT_EQ(read_result_trace("plain.abr", 1, counts_per_volt, read, message, sizeof message), 1);
    EXPECT_NE(std::strstr(message, "plain.abr"), nullptr);
    EXPECT_TRUE(read.average.empty());
    abr.header.pairs = 0;  // a result without an average
    ASSERT_EQ(write_result("empty.abr"), 0);
    EXPECT_EQ(read_result_trace("empty.abr", 1, counts_per_volt, read, message, sizeof message), 3);
    reset_all();
}

}  // namespace
