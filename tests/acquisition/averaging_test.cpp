// The averaging on hand-computed sets: the window, each weighting, the degenerate variances,
// each reject mode, the pause, the guards and the end scaling.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "acquisition/averaging.h"
#include "averaging_fixture.h"
#include "datafiles/result_math.h"

namespace {

// Drives the averaging with small sets whose weights, levels and sums can be worked out by hand.
// Most tests put a set into avg, call average_set and read the state back: a first accepted set is
// only held, and the second one yields the weights and adds both to the sub-average sums in abr.
// Others call the window, variance, rejection, scaling and filter functions directly. The state is
// global, so the fixture resets it around each of its tests, and cases that would otherwise build
// on each other call start again. A changed analysis time counts only after averaging_set_window.
struct window_case {
    double time1, time2;
    int rate, size;
    int first, end, single;
};

TEST(analysis_window, rounds_half_away_from_zero_and_clamps) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Times in ms become points by time x rate / 1000: 0.05 ms at 50000 Hz is 2.5 points and
    // rounds to 3. Both ends are then clamped to 0 .. size, a time that is not a number becoming
    // 0. The single point is the middle of the two ends with a half dropped: 1 and 2 give 1.
    const window_case cases[] = {
        {4.0, 14.0, 1000, 100, 4, 14, 9},
        {0.5, 1.5, 1000, 100, 1, 2, 1},  // halves go up, not to even
        {2.5, 3.49, 1000, 100, 3, 3, 3},
        {0.02, 0.05, 50000, 2048, 1, 3, 2},  // 1.0 and 2.5 points
        {-1.0, 5.0, 1000, 100, 0, 5, 2},     // below 0
        {-0.5, 0.4, 1000, 100, 0, 0, 0},
        {20.0, 300.0, 1000, 100, 20, 100, 60},     // beyond the sweep
        {200.0, 300.0, 1000, 100, 100, 100, 100},  // the single point may reach size
        {9.0, 3.0, 1000, 100, 9, 3, 6},            // reversed: no points
        {nan, 1e30, 1000, 100, 0, 100, 50},
    };
    for (const window_case& c : cases) {
        const analysis_window w = window_of(c.time1, c.time2, c.rate, c.size);
        EXPECT_EQ(w.first, c.first) << c.time1 << " .. " << c.time2;
        EXPECT_EQ(w.end, c.end) << c.time1 << " .. " << c.time2;
        EXPECT_EQ(w.single, c.single) << c.time1 << " .. " << c.time2;
    }
}

// One pair with known D and P on each channel (sweeps 2, single point 4):
// A: d = first - second = 4, 0, 4, 0, 4, 0, 4, 0, D = 8 - 2^2 = 4; per-sweep values 4, 8 and
//    2, 6: s = 20, q = 120, P = (120 - 400 / 4) / 4 = 5.
// B: d = 3, -3, 3, -3, 0, 0, 3, -3, D = 54 / 8 = 6.75; per-sweep values all 2: P = 0, so 1.
const averaging_test::wave first_a{14, 10, 14, 10, 12, 10, 14, 10};
// Subtracted from first_a this leaves 4, 0, 4, 0, 4, 0, 4, 0. The dip to 8 at point 4 keeps that
// pattern although first_a has 12 there.
const averaging_test::wave second_a{10, 10, 10, 10, 8, 10, 10, 10};
const averaging_test::wave first_b{4, -2, 4, -2, 4, -2, 4, -2};
const averaging_test::wave second_b{1, 1, 1, 1, 4, -2, 1, 1};
const int16_t first_sweeps_a[2] = {4, 8};
const int16_t second_sweeps_a[2] = {2, 6};
const int16_t flat_sweeps_b[2] = {2, 2};

struct weight_case {
    int mode;
    double u, v;
};

TEST_F(averaging_test, each_weighting_of_a_known_pair) {
    // A uses D = 4 or P = 5: 1 / sqrt(4) = 0.5, 1 / 4 = 0.25, 1 / 5 = 0.2. B uses D = 6.75, but
    // its P of 0 gives weight 1 in both single-point modes.
    const weight_case cases[] = {
        {WT_NO, 1, 1},      {WT_RMS, 0.5, 1 / std::sqrt(6.75)}, {WT_VAR, 0.25, 1 / 6.75},
        {WT_SPVAR, 0.2, 1}, {WT_SPRMS, 1 / std::sqrt(5.0), 1},
    };
    for (const weight_case& c : cases) {
        SCOPED_TRACE("Wt_Av " + std::to_string(c.mode));
        // Sums and weights accumulate over pairs, so each mode needs a fresh test for the factors
        // below to be those of one pair.
        start(c.mode, REJECT_NONE);
        put(first_a, first_b, first_sweeps_a, flat_sweeps_b);
        EXPECT_EQ(average_set(0), SET_FIRST);
        // The first set cannot be added yet: its weight depends on the difference from the second.
        EXPECT_TRUE(sums_all_zero());
        put(second_a, second_b, second_sweeps_a, flat_sweeps_b);
        EXPECT_EQ(average_set(0), SET_PAIRED);
        EXPECT_FLOAT_EQ(avg.u, static_cast<float>(c.u));
        EXPECT_FLOAT_EQ(avg.v, static_cast<float>(c.v));
        // The total weight grows by sweeps x weight for each pair, here 2 x u.
        EXPECT_FLOAT_EQ(avg.W_A, static_cast<float>(2 * c.u));
        EXPECT_FLOAT_EQ(avg.W_B, static_cast<float>(2 * c.v));
        expect_sums(abr.A1, first_a, avg.u);
        expect_sums(abr.A2, second_a, avg.u);
        expect_sums(abr.B1, first_b, avg.v);
        expect_sums(abr.B2, second_b, avg.v);
        EXPECT_EQ(avg.half, 0);
        EXPECT_EQ(avg.pairs, 1);
        // The pair's single-point values stay for the quality measures.
        EXPECT_EQ(avg.sp[0][0], 12);
        // The first index is the channel, the second the set of the pair. The sums are 4 + 8 = 12
        // and 2 + 6 = 8, the squares 16 + 64 = 80 and 4 + 36 = 40.
        EXPECT_EQ(avg.sp[0][1], 8);
        EXPECT_EQ(avg.sp_square[0][0], 80);
        EXPECT_EQ(avg.sp_square[0][1], 40);
    }
}

// First sets that are rejected (a value not finite, a pause) leave the pair to the sets that
// follow; each accepted first set, not a rejected one nor an earlier one, pairs with its second.
TEST_F(averaging_test, rejected_first_sets_leave_each_pair_to_its_own_accepted_sets) {
    start(WT_NO, REJECT_NONE);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Each round offers two sets that must be refused before its good pair. They hold other waves
    // than the accepted set in the same place, so a leftover from either would show in the sums.
    for (int pair = 1; pair <= 3; ++pair) {
        put(second_a, first_b);
        avg.set[pair] = nan;
        EXPECT_EQ(average_set(0), SET_REJECTED);
        put(second_b, second_a);
        EXPECT_EQ(average_set(1), SET_REJECTED);  // paused
        EXPECT_EQ(avg.half, 0);
        put(first_a, first_b);
        EXPECT_EQ(average_set(0), SET_FIRST);
        put(second_a, second_b);
        EXPECT_EQ(average_set(0), SET_PAIRED);
        SCOPED_TRACE(pair);
        // With weight 1 every round adds the same pair once more, so the sums are the plain waves
        // times the number of pairs so far.
        expect_sums(abr.A1, first_a, float(pair));
        expect_sums(abr.A2, second_a, float(pair));
        expect_sums(abr.B1, first_b, float(pair));
        expect_sums(abr.B2, second_b, float(pair));
    }
}

TEST_F(averaging_test, a_window_of_some_points_only_sets_d) {
    // Points 0 .. 3 of A: d = 4, 0, 4, 0 gives D = 4 as over the whole sweep; of B (3, -3, 3,
    // -3) D = 9 instead of 6.75.
    settings.Time2 = 4;
    // start has already fixed the window at 0 .. 8, so the new end has no effect until this call.
    averaging_set_window();
    // The weighting is taken from the settings when the pair is formed, so it can be changed here
    // without beginning the averaging again.
    settings.work.Wt_Av = WT_VAR;
    put(first_a, first_b);
    average_set(0);
    put(second_a, second_b);
    average_set(0);
    EXPECT_FLOAT_EQ(avg.u, 0.25f);
    EXPECT_FLOAT_EQ(avg.v, 1.0f / 9);
}

// The window variance runs in several sums at once; against one running sum of the differences
// in order it stays within 1e-12 relative, over sums of noise as sets hold them (whole counts,
// or with fractions once filtered), with and without a difference in their level, for windows of
// every length and alignment.
TEST(pair_weights, window_variance_matches_one_running_sum) {
    const int n = 4096;
    // The fixed seed gives the same noise on every run, so a failure can be repeated.
    std::mt19937 random(36);
    std::normal_distribution<float> noise(0, 2000);
    const struct sets_case {
        float offset;
        bool whole;
    } cases[] = {{0, true}, {2000, true}, {0, false}, {2000, false}};
    for (const auto [offset, whole] : cases) {
        std::vector<float> first(n), second(n);
        for (int i = 0; i < n; ++i) {
            const float a = noise(random), b = noise(random);
            // The offset goes to the first set only. It gives the differences a mean near 2000
            // that the variance has to remove, which is where rounding would show.
            first[size_t(i)] = (whole ? std::round(a) : a) + offset;
            second[size_t(i)] = whole ? std::round(b) : b;
        }
        // The lengths are 4096, 4088, 1, 15, 32 and 1023, from odd and even starts, so that both
        // whole groups of values and remainders of different sizes occur.
        const int windows[][2] = {{0, n}, {3, n - 5}, {17, 18}, {1, 16}, {5, 37}, {100, 1123}};
        for (const auto& w : windows) {
            window_moments one{0, 0, 0};
            // The conversion to double comes before the subtraction, so the reference differences
            // are not rounded to float.
            for (int i = w[0]; i < w[1]; ++i)
                add_value(one, static_cast<double>(first[size_t(i)]) - second[size_t(i)]);
            const double want = moments_variance(one);
            const double got = window_variance(first.data(), second.data(), w[0], w[1]);
            // The window 17 .. 18 holds a single point, whose variance is 0. The function then
            // returns exactly 1 instead of a variance, so a relative comparison would not apply.
            // The negated test would also catch a value that is not a number.
            if (!(want > 0)) {
                EXPECT_EQ(got, 1) << w[0] << ".." << w[1];
                continue;
            }
            EXPECT_NEAR(got, want, 1e-12 * want) << w[0] << ".." << w[1] << " offset " << offset;
        }
    }
}

TEST(pair_weights, degenerate_variances_give_weight_one) {
    const float flat[4] = {5, 5, 5, 5};
    const float shifted[4] = {2, 2, 2, 2};
    EXPECT_EQ(window_variance(flat, flat, 0, 4), 1);     // identical sets: D = 0
    EXPECT_EQ(window_variance(flat, shifted, 0, 4), 1);  // constant difference: D = 0
    // An end equal to the start, or before it as in the next line, means no points and must not
    // lead to a division by zero.
    EXPECT_EQ(window_variance(flat, shifted, 2, 2), 1);  // no points
    EXPECT_EQ(window_variance(flat, shifted, 3, 1), 1);
    // The arguments are the sum, the sum of squares and the sweeps per set. Two sets of 2 sweeps
    // with every value 2 give 8 and 16, and 16 - 8 x 8 / 4 = 0.
    EXPECT_EQ(single_point_variance(8, 16, 2), 1);  // four equal values: P = 0
    EXPECT_EQ(single_point_variance(8, 16, 0), 1);  // no sweeps
    // 10 - 64 / 4 = -6, which no real values can produce; a negative result is treated like zero,
    // so no square root of it is ever taken.
    EXPECT_EQ(single_point_variance(8, 10, 2), 1);  // rounding below 0
    EXPECT_DOUBLE_EQ(single_point_variance(20, 120, 2), 5);

    // The weight has to be a usable float. 1 / 1e-40 = 1e40 lies above the float range of about
    // 3.4e38, and 1 / 1e60 vanishes to 0, so both fall back to 1. The cases with D = 4 and P = 9
    // tell the two variances apart: WT_VAR must give 1 / 4, not 1 / 9, and WT_SPRMS 1 / 3, not 1 /
    // 2.
    struct {
        int mode;
        double D, P;
        float weight;
    } const cases[] = {
        {WT_VAR, 1e-40, 1, 1.0f},                             // 1 / D overflows float
        {WT_RMS, 1e-90, 1, 1.0f},   {WT_VAR, 1e60, 1, 1.0f},  // 1 / D underflows to 0
        {WT_SPVAR, 1, 1e-50, 1.0f}, {WT_SPRMS, 1, 1e100, 1.0f},
        {WT_VAR, 4, 9, 0.25f},      {WT_SPRMS, 4, 9, 1.0f / 3},
        {WT_NO, 4, 9, 1.0f},        {17, 4, 9, 1.0f},  // a mode no table has: unweighted
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(pair_weight(c.mode, c.D, c.P), c.weight) << c.mode << " " << c.D;
}

TEST_F(averaging_test, identical_sets_under_var_and_an_empty_window_give_weight_one) {
    start(WT_VAR, REJECT_NONE);
    put(first_a, first_b);
    average_set(0);
    // The same set twice makes every difference 0, so D is 0 and the weight falls back to 1.
    put(first_a, first_b);
    EXPECT_EQ(average_set(0), SET_PAIRED);
    EXPECT_EQ(avg.u, 1);
    EXPECT_EQ(avg.v, 1);

    start(WT_RMS, REJECT_NONE);
    // Both ends become point 3, so the window is empty. Over the whole sweep the same pair would
    // give u = 0.5, so the 1 expected below can only come from the fallback.
    settings.Time1 = settings.Time2 = 3;
    averaging_set_window();
    put(first_a, first_b);
    average_set(0);
    put(second_a, second_b);
    average_set(0);
    EXPECT_EQ(avg.u, 1);
    EXPECT_EQ(avg.v, 1);
}

// The peaks are A's maximum and minimum, then B's maximum and minimum, with B's in units of 256
// counts. In channels, bit 0 stands for A and bit 1 for B, so 3 means both and 0 neither.
struct raw_case {
    int channels;
    int16_t peaks[4];
    int rejected;
    float level;
};

TEST_F(averaging_test, raw_rejection_uses_the_peaks_of_recorded_channels) {
    // The level is the largest of 0, each maximum and each negated minimum of the recorded
    // channels. For {-5, -3, -9, -1} A gives 3 and B gives 1 x 256, hence 256. Only a level above
    // the limit rejects: 14100 is kept and 14101 is not.
    const raw_case cases[] = {
        {1, {100, -200, 60, 0}, 0, 200},     // B not recorded: its peak is ignored
        {3, {100, -200, 60, 0}, 1, 15360},   // 60 x 256 > 14100
        {3, {100, -200, 0, -50}, 0, 12800},  // B's minimum, scaled
        {3, {14100, 0, 0, 0}, 0, 14100},     // at the threshold: kept
        {3, {0, -14101, 0, 0}, 1, 14101},
        {2, {32767, -32768, 10, -20}, 0, 5120},  // A not recorded
        {3, {-5, -3, -9, -1}, 0, 256},           // odd peaks: the largest of them and 0
        {0, {32767, -32768, 127, -128}, 0, 0},
    };
    for (const raw_case& c : cases) {
        start(WT_NO, REJECT_RAW);
        settings.EP_channel = c.channels;
        settings.limit = 1500;  // 1500 mV x 0.001 x 9400 counts/V = 14100 counts
        settings.AD_sensitivity = 9400;
        // start began the averaging with the default limit, so it has to begin again for the limit
        // set here to reach limit_counts.
        ASSERT_EQ(averaging_begin(), 0);
        ASSERT_EQ(avg.limit_counts, 14100);
        // A set of zeros passes the test for finite values, so the peaks alone decide the result.
        put_constant(0, 0);
        std::memcpy(avg.peaks, c.peaks, sizeof avg.peaks);
        EXPECT_EQ(reject_set(0), c.rejected) << c.peaks[0] << " " << c.channels;
        EXPECT_EQ(avg.level, c.level) << c.peaks[0] << " " << c.channels;
    }
}

// One value is put over a quiet set; the level expected is the largest magnitude in the window
// divided by the sweeps.
struct mean_case {
    int channels;
    int point;    // where the value goes
    int channel;  // 0 A, 1 B
    float value;
    int rejected;
    float level;
};

TEST_F(averaging_test, mean_rejection_over_the_window_on_both_channels) {
    // Limit counts 100, 2 sweeps: a set sum beyond 200 in the window rejects.
    const mean_case cases[] = {
        {3, 2, 0, 201, 1, 100.5f},
        {3, 2, 0, -200, 0, 100},
        {1, 5, 1, -250, 1, 125},  // B is examined though only A is recorded
        {3, 7, 0, 900, 0, 20},    // outside the window 1 .. 6: the level of the rest
    };
    for (const mean_case& c : cases) {
        start(WT_NO, REJECT_MEAN);
        settings.EP_channel = c.channels;
        settings.Time1 = 1;
        settings.Time2 = 7;
        averaging_set_window();
        // The limit is written in counts directly, after start, because averaging_begin inside
        // start sets it from the settings.
        avg.limit_counts = 100;
        // Without the special value the largest magnitude is 40, which over 2 sweeps is the level
        // 20 of the last case.
        put_constant(40, -10);
        avg.set[c.channel * n + c.point] = c.value;
        EXPECT_EQ(reject_set(0), c.rejected) << c.value;
        EXPECT_FLOAT_EQ(avg.level, c.level) << c.value;
    }
}

TEST_F(averaging_test, mean_with_an_empty_window_accepts_and_reports_level_zero) {
    start(WT_NO, REJECT_MEAN);
    settings.Time1 = settings.Time2 = 3;
    averaging_set_window();
    // With a limit of 0 a single examined point would reject this set, so acceptance shows that
    // none was examined.
    avg.limit_counts = 0;
    put_constant(30000, -30000);
    EXPECT_EQ(reject_set(0), 0);
    EXPECT_EQ(avg.level, 0);
}

TEST_F(averaging_test, none_accepts_anything_finite) {
    start(WT_NO, REJECT_NONE);
    avg.limit_counts = 0;
    // The values are close to the largest float but still finite. Together with the limit of 0 and
    // the full-scale peak, they would fail any comparison with the limit.
    put_constant(3e38f, -3e38f);
    avg.peaks[0] = 32767;
    EXPECT_EQ(reject_set(0), 0);
    EXPECT_EQ(avg.level, 0);
}

TEST_F(averaging_test, a_set_with_a_value_that_is_not_finite_is_rejected_in_every_mode) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (int mode : {REJECT_NONE, REJECT_MEAN, REJECT_RAW}) {
        start(WT_VAR, mode);
        settings.EP_channel = 1;
        ASSERT_EQ(averaging_begin(), 0);
        put_constant(1, 1);
        // This set stays pending throughout the round; the three bad sets after it must neither
        // pair with it nor displace it.
        average_set(0);  // a good first set
        put_constant(1, 1);
        avg.set[n + 3] = nan;  // in B, not recorded
        EXPECT_EQ(average_set(0), SET_REJECTED) << mode;
        put_constant(1, 1);
        avg.set[2] = -inf;
        EXPECT_EQ(average_set(0), SET_REJECTED) << mode;
        // The level is shown on the artifact bar, so an infinite sample must not reach it.
        EXPECT_TRUE(std::isfinite(avg.level));
        put_constant(1, 1);
        // The sum of squares has to be spoiled after put, which recomputes it from the per-sweep
        // values. The waveforms themselves are finite here, so this field is checked too.
        avg.set_sp_square[0] = inf;
        EXPECT_EQ(average_set(0), SET_REJECTED) << mode;
        EXPECT_EQ(avg.half, 1);
        EXPECT_TRUE(sums_all_zero());
    }
}

// Every kind of value that is not a number or infinite, of either sign and any payload, is
// found wherever it lies in a set whose length is not a whole number of vectors; the largest
// and smallest finite values pass.
TEST_F(averaging_test, finiteness_is_judged_on_every_value_of_every_lane_and_the_tail) {
    // Copying the bits gives exact control over sign and payload, which a conversion from a number
    // would not.
    auto of_bits = [](uint32_t bits) {
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    };
    const struct finite_case {
        float value;
        bool finite;
    } cases[] = {
        {std::numeric_limits<float>::max(), true},
        {-std::numeric_limits<float>::max(), true},
        {std::numeric_limits<float>::denorm_min(), true},
        {-0.0f, true},
        {std::numeric_limits<float>::infinity(), false},
        {-std::numeric_limits<float>::infinity(), false},
        {of_bits(0x7fc00000u), false},  // quiet
        {of_bits(0xffc00000u), false},  // quiet, sign set
        {of_bits(0x7f800001u), false},  // signalling, smallest payload
        {of_bits(0xffbfffffu), false},  // signalling, largest payload, sign set
    };
    // 37 is four groups of eight and a remainder of five, so the two channels together hold 74
    // values and B begins at an odd index.
    constexpr int size = 37;
    // The positions are the first value, both sides of a border between groups of eight, the last
    // of the fourth group, A's last, B's first, one inside B and the very last value.
    for (int at : {0, 7, 8, 31, size - 1, size, size + 15, 2 * size - 1}) {
        for (const finite_case& c : cases) {
            start(WT_NO, REJECT_NONE, size);
            std::fill(avg.set, avg.set + 2 * size, 1.0f);
            // The single-point values are taken while the set is still finite, so only the value
            // placed next can cause a rejection.
            take_single_point(nullptr, nullptr);
            avg.set[at] = c.value;
            EXPECT_EQ(reject_set(0), c.finite ? 0 : 1) << c.value << " at " << at;
        }
    }
}

// The sum of the per-sweep squares at the single point is exact, at full scale too.
TEST_F(averaging_test, the_single_point_squares_sum_exactly_over_a_full_set) {
    std::mt19937 random(36);
    std::uniform_int_distribution<int> any(-32768, 32767);
    int16_t values[2][max_sweeps_per_set];
    for (int16_t& v : values[0])
        v = int16_t(any(random));
    // Each square is 2^30, so five sweeps already exceed 32 bits. This row shows whether the sum
    // is kept in a type wide enough.
    std::fill(std::begin(values[1]), std::end(values[1]), int16_t(-32768));
    for (int sweeps : {1, 5, max_sweeps_per_set}) {
        start(WT_NO, REJECT_NONE, n, sweeps);
        take_single_point(values[0], values[1]);
        for (int ch = 0; ch < 2; ++ch) {
            double want = 0;
            for (int k = 0; k < sweeps; ++k)
                want += double(values[ch][k]) * values[ch][k];
            // The reference is exact in double and rounded to float once. A sum kept in float
            // would round at each step and could differ.
            EXPECT_EQ(avg.set_sp_square[ch], float(want)) << sweeps << " sweeps, channel " << ch;
            EXPECT_EQ(avg.per_sweep[ch][sweeps - 1], values[ch][sweeps - 1]);
        }
    }
}

TEST_F(averaging_test, a_pause_after_the_first_set_pairs_it_with_the_next_set_after_the_pause) {
    start(WT_NO, REJECT_NONE);
    put(first_a, first_b);
    EXPECT_EQ(average_set(0), SET_FIRST);
    // The paused set is far larger than the others, so it would stand out in the sums if it were
    // added or held as the first set.
    put_constant(1000, 1000);
    EXPECT_EQ(average_set(1), SET_REJECTED);
    EXPECT_EQ(avg.half, 1);
    EXPECT_TRUE(sums_all_zero());
    put(second_a, second_b);
    EXPECT_EQ(average_set(0), SET_PAIRED);
    expect_sums(abr.A1, first_a, 1);
    expect_sums(abr.A2, second_a, 1);
    expect_sums(abr.B1, first_b, 1);
    expect_sums(abr.B2, second_b, 1);
}

TEST_F(averaging_test, rejection_while_paused_still_measures_the_level) {
    start(WT_NO, REJECT_RAW);
    put_constant(0, 0);
    avg.peaks[0] = 77;
    // The return value is 1 because of the pause, not because of the level, which is still
    // measured so that the display stays live.
    EXPECT_EQ(reject_set(1), 1);
    EXPECT_EQ(avg.level, 77);
}

TEST_F(averaging_test, a_sweep_count_or_size_the_buffers_cannot_hold_refuses_the_set) {
    struct {
        int size, sweeps;
    } const cases[] = {{n, 129}, {n, 0}, {0, 2}, {max_sweep_points + 1, 2}};
    for (const auto& c : cases) {
        start(WT_NO, REJECT_NONE);
        put(first_a, first_b);
        average_set(0);
        // The settings change after the averaging has begun, so the refusal has to come from the
        // calls below and not from averaging_begin.
        settings.work.size = c.size;
        settings.work.sweeps = static_cast<int16_t>(c.sweeps);
        EXPECT_EQ(average_set(0), SET_REJECTED) << c.size << " " << c.sweeps;
        // reject_set and add_pair check the size and the sweep count themselves, since each can be
        // called without average_set.
        EXPECT_EQ(reject_set(0), 1);
        EXPECT_EQ(add_pair(), 1);
        settings.work.size = n;
        settings.work.sweeps = 2;
        EXPECT_TRUE(sums_all_zero());
        EXPECT_EQ(avg.W_A, 0);
        // The refused set leaves the first set waiting, so averaging can go on once the settings
        // fit again.
        EXPECT_EQ(avg.half, 1);
    }
}

TEST_F(averaging_test, the_single_point_at_size_has_no_sample) {
    settings.Time1 = settings.Time2 = 20;  // both clamp to 8
    averaging_set_window();
    ASSERT_EQ(avg.window.single, n);
    const int16_t sweeps_a[2] = {3, 4};
    put_constant(5, 6);
    // The window's single point may equal size, one past A's last sample. Read as an index into A
    // it would fetch this 99, where 0 is expected.
    avg.set[n] = 99;  // B's first point lies right after A
    take_single_point(sweeps_a, nullptr);
    EXPECT_EQ(avg.set_sp[0], 0);
    EXPECT_EQ(avg.set_sp[1], 0);
    // The squares come from the per-sweep values and not from the waveform, so 9 + 16 = 25 is kept
    // even without a sample. A null pointer counts as zeros.
    EXPECT_EQ(avg.set_sp_square[0], 25);
    EXPECT_EQ(avg.set_sp_square[1], 0);
}

// Adds pairs of repeatable waves that change with k, so that under a variance weighting the pairs
// and channels get different weights. A failed ASSERT leaves only this helper, and the calling
// test carries on.
void add_pairs(int pairs) {
    for (int k = 0; k < pairs; ++k) {
        averaging_test::wave a, b, c, d;
        for (int i = 0; i < averaging_test::n; ++i) {
            a[i] = static_cast<float>((i * 7 + k * 3) % 11) - 5;
            b[i] = static_cast<float>((i * 5 + k * 13) % 17) - 8 + k * 3;
            c[i] = static_cast<float>((i * 3 + k) % 5) * (k + 1);
            d[i] = static_cast<float>((i + 2 * k) % 7) - 3;
        }
        averaging_test::put(a, b);
        ASSERT_EQ(average_set(0), SET_FIRST);
        averaging_test::put(c, d);
        ASSERT_EQ(average_set(0), SET_PAIRED);
    }
}

TEST_F(averaging_test, unweighted_sums_count_sweeps_and_normalizing_changes_nothing) {
    start(WT_NO, REJECT_NONE, n, 3);
    add_pairs(4);
    // 4 pairs of 3 sweeps with weight 1 give 12, which is also the weight that normalizing aims
    // for, so its factor is 1.
    EXPECT_EQ(avg.W_A, 12);
    EXPECT_EQ(avg.W_B, 12);
    // The copy covers the whole storage of the four sums, so a write past the 8 points in use
    // would be noticed as well.
    const std::vector<float> before(abr_storage.sums, abr_storage.sums + 4 * token_max_words);
    normalize_sums(4);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), abr_storage.sums));
    EXPECT_EQ(avg.W_A, 12);
    EXPECT_EQ(avg.W_B, 12);
}

TEST_F(averaging_test, normalizing_weighted_sums_keeps_the_averages) {
    start(WT_VAR, REJECT_NONE, n, 3);
    add_pairs(4);
    const float wa = avg.W_A, wb = avg.W_B;
    // Equal weights would hide a mix-up of the channels, since the same factor would then suit
    // both.
    ASSERT_NE(wa, wb);
    float before[4][n], after[4][n];
    averaged_waveform(abr.A1, abr.A2, sum_scale(wa, 1), n, before[0]);
    plus_minus_estimate(abr.A1, abr.A2, sum_scale(wa, 1), n, before[1]);
    averaged_waveform(abr.B1, abr.B2, sum_scale(wb, 1), n, before[2]);
    plus_minus_estimate(abr.B1, abr.B2, sum_scale(wb, 1), n, before[3]);
    const float a1 = abr.A1[1], b2 = abr.B2[5];

    // Sums and total weight are multiplied by the same factor, 12 / W, so the averages formed from
    // them stay the same up to float rounding.
    normalize_sums(4);
    EXPECT_EQ(avg.W_A, 12);  // plain sums of 3 x 4 sweeps
    EXPECT_EQ(avg.W_B, 12);
    EXPECT_FLOAT_EQ(abr.A1[1], a1 * 12 / wa);
    EXPECT_FLOAT_EQ(abr.B2[5], b2 * 12 / wb);
    averaged_waveform(abr.A1, abr.A2, sum_scale(avg.W_A, 1), n, after[0]);
    plus_minus_estimate(abr.A1, abr.A2, sum_scale(avg.W_A, 1), n, after[1]);
    averaged_waveform(abr.B1, abr.B2, sum_scale(avg.W_B, 1), n, after[2]);
    plus_minus_estimate(abr.B1, abr.B2, sum_scale(avg.W_B, 1), n, after[3]);
    // The tolerance has an absolute part because an average or plus-minus estimate may lie near 0,
    // where a purely relative bound would be too strict.
    for (int t = 0; t < 4; ++t)
        for (int i = 0; i < n; ++i)
            EXPECT_NEAR(after[t][i], before[t][i], 1e-5f * (1 + std::fabs(before[t][i])))
                << t << " " << i;
}

TEST_F(averaging_test, normalizing_no_pairs_leaves_zero_weights) {
    start(WT_VAR, REJECT_NONE);
    // Both weights are 0 here, so the usual factor would be 0 / 0. A result that is not a number
    // would fail the check for zero sums.
    normalize_sums(0);
    EXPECT_EQ(avg.W_A, 0);
    EXPECT_TRUE(sums_all_zero());
}

TEST_F(averaging_test, the_restart_clear_empties_the_pair_and_keeps_threshold_and_window) {
    settings.Time1 = 1;
    averaging_set_window();
    avg.limit_counts = 777;
    put(first_a, first_b);
    average_set(0);
    put(second_a, second_b);
    average_set(0);
    // A third set is left pending on purpose, so the clear has to drop a half-finished pair as
    // well as the finished sums.
    put(first_a, first_b);
    average_set(0);
    ASSERT_EQ(avg.half, 1);
    averaging_clear();
    EXPECT_TRUE(sums_all_zero());
    EXPECT_EQ(avg.W_A, 0);
    EXPECT_EQ(avg.W_B, 0);
    EXPECT_EQ(avg.half, 0);
    EXPECT_EQ(avg.pairs, 0);
    EXPECT_EQ(avg.first[0], 0);
    EXPECT_EQ(avg.limit_counts, 777);
    EXPECT_EQ(avg.window.first, 1);
}

std::vector<std::string> notices;
// The notice hook is a plain function pointer, so the lines are kept in a global vector; they are
// copied, joined by "|".
void keep_notice(const char* line1, const char* line2) {
    notices.push_back(std::string(line1) + "|" + line2);
}

TEST_F(averaging_test, the_filter_gate_runs_on_both_channels_or_refuses_with_fsp) {
    set_filter_notice(keep_notice);
    // The vector outlives a test, so it is emptied before the counts below are relied on.
    notices.clear();
    const int size = 64;
    start(WT_NO, REJECT_NONE, size);
    settings.work.rate = 10000;
    settings.Filter = 1;
    settings.AQM = QM_SNR;
    settings.PQM = QM_FMP;
    settings.F1 = 0;
    settings.F2 = 0;
    // Both channels get the same wave: a ramp with an alternation of 100 counts, which lies at
    // half the sampling rate. The filter must change it in each channel.
    for (int i = 0; i < 2 * size; ++i)
        avg.set[i] = (i % 2 ? 100.0f : -100.0f) + static_cast<float>(i % size);
    const std::vector<float> raw(avg.set, avg.set + 2 * size);
    // With both corners at 0 the filter reports that it is off, although settings.Filter is 1, and
    // leaves the set as it is.
    EXPECT_EQ(zero_phase(avg.set), TEST_FILTER_OFF);  // no corner: nothing, no message
    EXPECT_TRUE(std::equal(raw.begin(), raw.end(), avg.set));

    settings.F1 = 100;
    settings.F2 = 1000;
    EXPECT_EQ(zero_phase(avg.set), TEST_FILTER_APPLIED);
    EXPECT_FALSE(std::equal(raw.begin(), raw.begin() + size, avg.set));
    EXPECT_FALSE(std::equal(raw.begin() + size, raw.end(), avg.set + size));
    EXPECT_TRUE(notices.empty());

    // The applied filter worked in place, so the raw set is put back before checking that the
    // refusal leaves it untouched.
    std::copy(raw.begin(), raw.end(), avg.set);
    settings.PQM = QM_FSP;
    // Choosing QM_FSP for one of the two measures is enough to refuse. The refusal also clears
    // settings.Filter, so later sets find the filter off.
    EXPECT_EQ(zero_phase(avg.set), TEST_FILTER_DISABLED);
    EXPECT_EQ(settings.Filter, 0);
    EXPECT_TRUE(std::equal(raw.begin(), raw.end(), avg.set));
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0], "Fsp invalid with zero phase filter.|ZPF will be disabled.");
}

}  // namespace
