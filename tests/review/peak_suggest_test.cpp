// The suggested waves: found where the response is, nothing from noise, a peak outside the
// norms' window or one the sub-averages disagree on; and, on the simulated subject, near its
// own wave V at a clear level and silent on the no-response subject.
#include "review/peak_suggest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "app/scratch_dir.h"
#include "app/suggest_check.h"
#include "app/validation_run.h"
#include "reset_all.h"
#include "series_fixture.h"

namespace {

struct waves {
    std::vector<float> avg, sub1, sub2;
    suggest_input input(double level) const {
        return {avg.data(),   sub1.data(), sub2.data(), fixture_size,
                fixture_rate, fixture_t0,  level,       0};
    }
};

// Sub-averages from record 0 of a fixture series with the wave in neither, one or both.
waves make(double v_ms, double peak_nv, double noise_nv, uint32_t seed, bool in_sub2 = true) {
    bin_series s = fixture_series({{40, v_ms, peak_nv, 0}}, noise_nv, seed);
    if (!in_sub2) {
        float* b2 = s.sums.data() + 3 * fixture_size;
        for (int k = 0; k < fixture_size; ++k)
            b2[k] -= static_cast<float>(
                fixture_wave((k - fixture_t0) * 1000.0 / fixture_rate, v_ms, peak_nv));
    }
    waves w{std::vector<float>(fixture_size), std::vector<float>(fixture_size),
            std::vector<float>(fixture_size)};
    series_waves(s, 0, w.avg.data(), w.sub1.data(), w.sub2.data());
    return w;
}

// Waves I and III before V at the subject's spacing.
void add_early_waves(waves& w, double v_ms) {
    for (int k = 0; k < fixture_size; ++k) {
        const double t = (k - fixture_t0) * 1000.0 / fixture_rate;
        const double i = (t - (v_ms - 4.1)) / 0.15, iii = (t - (v_ms - 2.0)) / 0.2;
        const float e =
            static_cast<float>(150 * std::exp(-i * i / 2) + 200 * std::exp(-iii * iii / 2));
        w.avg[size_t(k)] += e;
        w.sub1[size_t(k)] += e;
        w.sub2[size_t(k)] += e;
    }
}

TEST(peak_suggest, a_clear_wave_is_found_with_its_trough_and_the_earlier_waves) {
    const norm_tables norms = shipped_norms();
    ASSERT_GT(norms.click_rows, 0);
    waves w = make(6.6, 400, 10, 11);
    add_early_waves(w, 6.6);
    const peak_suggestion s = suggest_peaks(w.input(40), norms);
    ASSERT_EQ(s.found, 1);
    EXPECT_NEAR(s.wave_v, fixture_sample(6.6), 2);
    EXPECT_NEAR(s.trough_v, fixture_sample(6.6 + 1.1), 6);
    EXPECT_NEAR(s.wave_iii, fixture_sample(6.6 - 2.0), 2);
    EXPECT_NEAR(s.wave_i, fixture_sample(6.6 - 4.1), 2);
    EXPECT_GT(s.amplitude, suggest_min_ratio * s.noise);
}

TEST(peak_suggest, nothing_is_proposed_without_a_wave_both_halves_agree_on_inside_the_window) {
    const norm_tables norms = shipped_norms();
    ASSERT_GT(norms.click_rows, 0);
    struct {
        const char* what;
        double v_ms, peak_nv, level;
        bool in_sub2;
    } cases[] = {
        {"noise only", 0, 0, 40, true},
        {"a wave far later than the norms allow at its level", 11.5, 400, 60, true},
        {"a wave in one sub-average only", 6.6, 400, 40, false},
        {"a wave smaller than the noise", 6.6, 10, 40, true},
    };
    for (const auto& c : cases)
        for (uint32_t seed = 1; seed <= 5; ++seed) {
            const waves w = make(c.v_ms, c.peak_nv, 20, seed, c.in_sub2);
            EXPECT_EQ(suggest_peaks(w.input(c.level), norms).found, 0) << c.what << ", " << seed;
        }
    // Without norms there is no window.
    const waves w = make(6.6, 400, 20, 1);
    EXPECT_EQ(suggest_peaks(w.input(40), norm_tables{}).found, 0);
}

TEST(peak_suggest, on_the_simulated_subject_it_finds_wave_v_and_stays_silent_without_a_response) {
    reset_all();
    const norm_tables norms =
        shipped_norms();  // before the scratch folder: the name may be relative
    ASSERT_GT(norms.click_rows, 0);
    scratch_dir dir;
    ASSERT_EQ(validation_open(nullptr, nullptr), 0);
    suggest_row normal{}, none{};
    ASSERT_EQ(suggest_check_row("normal", 40, 8, 7, norms, 0.1, normal), 0);
    ASSERT_EQ(suggest_check_row("no_response", 40, 5, 7, norms, 0.1, none), 0);
    validation_close();
    reset_all();
    EXPECT_NEAR(normal.truth_ms, 6.70, 0.01);
    EXPECT_GE(normal.within, 6) << "mean error " << normal.mean_error_ms;
    EXPECT_LE(none.suggested, 1);
    EXPECT_EQ(none.truth_ms, 0);
}

}  // namespace
