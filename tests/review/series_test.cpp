// The series arithmetic: each record's wave V marked or suggested, its latency from t0 and its
// amplitude, the records that hold a response and the threshold estimate; the correlation of
// two averages; and a BIN file read whole.
#include "review/series.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "app/scratch_dir.h"
#include "series_fixture.h"

namespace {

const series_setup setup{fixture_nhl_reference, 3.0};

// 60 and 40 dB nHL with their norm latencies (40 marked 0.25 ms late), a faint wave at 20, none
// at 0.
std::vector<fixture_item> items() {
    return {{60, 5.88, 400, 0},
            {40, 6.59, 300, fixture_sample(6.59 + 0.25)},
            {20, 7.60, 150, 0},
            {0, 0, 0, 0}};
}

TEST(series,
     each_record_gives_its_marked_or_suggested_wave_v_and_the_threshold_is_the_lowest_detected) {
    const norm_tables norms = shipped_norms();
    const bin_series s = fixture_series(items(), 10, 3);
    series_point p[4];
    ASSERT_EQ(series_points(s, norms, setup, p, 4), 4);
    EXPECT_DOUBLE_EQ(p[0].level, 60);
    EXPECT_EQ(p[0].source, SERIES_SUGGESTED);
    EXPECT_NEAR(p[0].latency_ms, 5.88, 0.07);
    EXPECT_NEAR(p[0].amplitude_nv, 400 * 1.6, 60);  // peak to trough
    EXPECT_EQ(p[1].source, SERIES_MARKED);          // the mark wins over the suggestion
    EXPECT_NEAR(p[1].latency_ms, 6.59 + 0.25, 1000.0 / fixture_rate);
    EXPECT_EQ(p[2].source, SERIES_SUGGESTED);
    EXPECT_NEAR(p[2].latency_ms, 7.60, 0.07);
    EXPECT_EQ(p[3].source, SERIES_NONE);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(p[i].detected, 1) << i << ": snr " << p[i].snr;
    EXPECT_EQ(p[3].detected, 0) << p[3].snr;
    EXPECT_LT(p[3].snr, 1.5);

    const series_threshold_estimate t = series_threshold(p, 4);
    EXPECT_EQ(t.found, 1);
    EXPECT_DOUBLE_EQ(t.level, 20);
    // The estimate does not depend on the order of the records, and nothing detected is none.
    std::swap(p[0], p[2]);
    EXPECT_DOUBLE_EQ(series_threshold(p, 4).level, 20);
    EXPECT_EQ(series_threshold(p + 3, 1).found, 0);
    EXPECT_EQ(series_threshold(p, 0).found, 0);
}

TEST(series, a_v_mark_before_t0_reads_zero_and_a_marked_v_dash_is_its_trough) {
    const norm_tables norms = shipped_norms();
    bin_series s = fixture_series({{60, 5.88, 400, 0}}, 10, 4);
    s.records[0].marks[bin_mark_b_v] = fixture_t0 - 5;
    series_point p{};
    series_points(s, norms, setup, &p, 1);
    EXPECT_EQ(p.source, SERIES_MARKED);
    EXPECT_DOUBLE_EQ(p.latency_ms, 0);

    const int v = fixture_sample(5.88);
    s.records[0].marks[bin_mark_b_v] = static_cast<int16_t>(v);
    s.records[0].marks[bin_mark_b_v_dash] = static_cast<int16_t>(v + 10);
    series_points(s, norms, setup, &p, 1);
    EXPECT_EQ(p.trough, v + 10);
    std::vector<float> avg(fixture_size), a(fixture_size), b(fixture_size);
    series_waves(s, 0, avg.data(), a.data(), b.data());
    EXPECT_NEAR(p.amplitude_nv, avg[size_t(v)] - avg[size_t(v + 10)], 1e-3);
}

TEST(series, the_correlation_of_two_averages_over_a_window) {
    std::vector<float> x(64), y(64), z(64), flat(64, 3.0f);
    for (int i = 0; i < 64; ++i) {
        x[size_t(i)] = static_cast<float>(std::sin(i * 0.3));
        y[size_t(i)] = 2 * x[size_t(i)] + 5;  // scale and offset do not matter
        z[size_t(i)] = -x[size_t(i)];
    }
    struct {
        const float* a;
        const float* b;
        int from, to;
        double r;
    } cases[] = {
        {x.data(), y.data(), 0, 64, 1},    {x.data(), z.data(), 0, 64, -1},
        {x.data(), flat.data(), 0, 64, 0}, {x.data(), y.data(), 10, 10, 0},
        {x.data(), y.data(), -50, 500, 1},  // clamped to the record
    };
    for (const auto& c : cases)
        EXPECT_NEAR(wave_correlation(c.a, c.b, 64, c.from, c.to), c.r, 1e-6)
            << c.from << " " << c.to;
    // Only the window counts: equal inside, opposite outside.
    std::vector<float> w = x;
    for (int i = 32; i < 64; ++i)
        w[size_t(i)] = -w[size_t(i)];
    EXPECT_NEAR(wave_correlation(x.data(), w.data(), 64, 0, 32), 1, 1e-6);
    EXPECT_LT(wave_correlation(x.data(), w.data(), 64, 0, 64), 0.5);
}

TEST(series, a_bin_file_is_read_whole_and_a_file_that_is_not_one_is_refused) {
    scratch_dir dir;
    const bin_series made = fixture_series(items(), 10, 5);
    ASSERT_EQ(write_fixture_bin(made, "series.bin"), 0);

    bin_series read{};
    char message[300];
    ASSERT_EQ(bin_series_read("series.bin", read, message, sizeof message), BIN_OK) << message;
    ASSERT_EQ(read.records.size(), 4u);
    EXPECT_EQ(read.records[1].marks[bin_mark_b_v], made.records[1].marks[bin_mark_b_v]);
    EXPECT_EQ(std::memcmp(read.sums.data(), made.sums.data(), made.sums.size() * sizeof(float)), 0);
    EXPECT_FLOAT_EQ(*series_sum(read, 3, 2), *series_sum(made, 3, 2));

    scratch_dir::write("not.bin", "plain text, not a series");
    EXPECT_NE(bin_series_read("not.bin", read, message, sizeof message), BIN_OK);
    EXPECT_TRUE(read.records.empty());
    EXPECT_NE(std::strstr(message, "not.bin"), nullptr);
}

}  // namespace
