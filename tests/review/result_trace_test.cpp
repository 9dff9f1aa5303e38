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
#include "series_fixture.h"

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

namespace {

TEST(result_trace, a_suggestion_from_the_loaded_result_is_accepted_into_either_mark_layout) {
    reset_all();
    // The fixture's 40 dB wave on channel B of the loaded result, nothing on A.
    const bin_series s = fixture_series({{40, 6.59, 300, 0}}, 10, 21);
    abr.size = fixture_size;
    abr.header.rate = fixture_rate;
    abr.params.peak_marks[0] = fixture_t0;
    abr.params.W_A = abr.params.W_B = 1;
    std::copy_n(series_sum(s, 0, 2), fixture_size, abr.B1);
    std::copy_n(series_sum(s, 0, 3), fixture_size, abr.B2);
    std::fill_n(abr.A1, fixture_size, 0.0f);
    std::fill_n(abr.A2, fixture_size, 0.0f);
    const norm_tables norms = shipped_norms();
    EXPECT_EQ(suggest_for_result(abr, 0, 40, 0, norms).found, 0);
    const peak_suggestion g = suggest_for_result(abr, 1, 40, 0, norms);
    ASSERT_EQ(g.found, 1);
    EXPECT_NEAR(g.wave_v, fixture_sample(6.59), 2);

    // Channel B's marks 1, 3, 5 (and 6, V', in a BIN record); nothing else changes.
    struct {
        int channel, per_channel;
        int v_index, dash_index;  // where V and V' land (-1: nowhere)
    } cases[] = {{1, 5, 11, -1}, {1, 6, 12, 13}, {0, 5, 5, -1}, {0, 6, 5, 6}};
    for (const auto& c : cases) {
        int16_t marks[14];
        std::fill(std::begin(marks), std::end(marks), int16_t{-7});
        const int set = accept_suggestion(g, c.channel, c.per_channel, marks);
        EXPECT_EQ(marks[c.v_index], g.wave_v) << c.channel << " " << c.per_channel;
        if (c.dash_index >= 0) {
            EXPECT_EQ(marks[c.dash_index], g.trough_v);
        }
        int changed = 0;
        for (int16_t m : marks)
            changed += m != -7;
        EXPECT_EQ(changed, set);
        EXPECT_GE(set, 1);
        EXPECT_EQ(marks[0], -7);                  // t0 stays
        EXPECT_EQ(marks[1 + c.per_channel], -7);  // so does S
    }
    int16_t marks[14] = {};
    EXPECT_EQ(accept_suggestion(peak_suggestion{}, 1, 5, marks), 0);
    reset_all();
}

}  // namespace
