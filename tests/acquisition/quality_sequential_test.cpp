// The sequential stop rule inside the quality measures: stages, decisions, end codes, verdicts.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "acquisition/averaging.h"

#include "acquisition/validation_stats.h"
#include "numeric/cgst_boundaries.h"
#include "numeric/sequential_test.h"
#include "quality_fixture.h"

namespace {

class quality_sequential : public quality_test {
  protected:
    // 512 points at 32000 Hz hold the 25 bins of 0.6 ms; 100 pairs make stages of 20 pairs.
    void begin(int pqm_stop, int stage_pairs = 0) {
        start(QM_FSP, QM_FMP, 512, 1);
        settings.work.rate = 32000;
        settings.PQM_Stop = pqm_stop;
        settings.Stage_Pairs = stage_pairs;
        quality_begin(0);
    }
    // One pair of Gaussian sets with `response` added at 3 to 8 ms.
    set_pair noisy_pair(std::mt19937_64& random, double response) {
        std::normal_distribution<double> gauss(0.0, 100.0);
        set_pair p;
        p.first.resize(512);
        p.second.resize(512);
        for (int i = 0; i < 512; ++i) {
            const double r = i >= 96 && i < 256 ? response * std::sin(i * 0.1) : 0;
            p.first[size_t(i)] = static_cast<float>(gauss(random) + r);
            p.second[size_t(i)] = static_cast<float>(gauss(random) + r);
        }
        return p;
    }
    // Pairs without a response until the test ends or reaches 100 pairs; the pairs added.
    int run_without_response(uint64_t seed) {
        std::mt19937_64 random(seed);
        int c = 0;
        while (end_code() == 0 && c < 100) {
            add(noisy_pair(random, 0));
            ++c;
        }
        return c;
    }
};

TEST_F(quality_sequential, a_response_ends_the_test_at_the_first_stage) {
    begin(5);
    EXPECT_EQ(quality.stage_pairs, 20);
    EXPECT_EQ(quality.bins, 25);
    std::mt19937_64 random(7);
    for (int c = 1; c < 20; ++c) {
        add(noisy_pair(random, 60));
        EXPECT_EQ(quality.seq[0].stage, 0);
        EXPECT_EQ(end_code(), 0);
    }
    add(noisy_pair(random, 60));
    EXPECT_EQ(quality.seq[0].stage, 1);
    EXPECT_LT(quality.seq[0].p, 1e-6);
    EXPECT_NEAR(quality.seq[0].sum, -2 * std::log(quality.seq[0].p), 1e-9);
    EXPECT_EQ(quality.seq[0].decision, 1);
    EXPECT_EQ(end_code(), 11);
    char text[96];
    verdict_text(quality_verdict(end_code(), 1), text, sizeof text);
    EXPECT_STREQ(text, "Response present (sequential test on A, at 40 sweeps)");
    termination_text(end_code(), text, sizeof text);
    EXPECT_STREQ(text, "Terminated with sequential test: response.");
    // Mode 6 watches B, which got the same sets; without the mode the decision ends nothing.
    settings.PQM_Stop = 6;
    EXPECT_EQ(end_code(), 11);
    settings.PQM_Stop = 0;
    EXPECT_EQ(end_code(), 0);
}

TEST_F(quality_sequential, the_bins_start_at_the_window_clear_of_a_stimulus_artifact) {
    // A large deterministic wave in the first millisecond only, as the click's pickup.
    for (int origin : {0, 128}) {
        SCOPED_TRACE(origin);
        avg.window.first = origin;
        begin(5);
        EXPECT_EQ(quality.bin_origin, origin);
        std::mt19937_64 random(11);
        for (int c = 1; c <= 20; ++c) {
            set_pair p = noisy_pair(random, 0);
            for (int i = 0; i < 32; ++i) {
                p.first[size_t(i)] += 80;
                p.second[size_t(i)] += 80;
            }
            add(p);
        }
        EXPECT_EQ(quality.seq[0].stage, 1);
        EXPECT_EQ(quality.seq[0].decision == 1, origin == 0);
    }
    avg.window.first = 0;
}

TEST_F(quality_sequential, without_a_response_it_rarely_detects_and_always_decides) {
    int responses = 0, early_absent = 0;
    constexpr int tests = 300;
    for (int t = 0; t < tests; ++t) {
        begin(5);
        run_without_response(1000 + uint64_t(t));
        const sequential_channel& s = quality.seq[0];
        ASSERT_NE(s.decision, 0) << "the last stage decides";
        EXPECT_EQ(s.decision_pairs, 20 * s.stage);
        EXPECT_EQ(end_code(), s.decision > 0 ? 11 : 12);
        responses += s.decision > 0;
        early_absent += s.decision < 0 && s.stage == 1;
    }
    // 1% false detections and 10% stops for "no response" at the first stage by design, each
    // within the central 99.9% of its binomial count.
    auto inside = [](int k, double p) {
        return binomial_cdf(k, tests, p) > 0.0005 && binomial_cdf(k - 1, tests, p) < 0.9995;
    };
    EXPECT_TRUE(inside(responses, 0.01)) << responses;
    EXPECT_TRUE(inside(early_absent, 0.1)) << early_absent;
}

TEST_F(quality_sequential, stages_too_small_for_the_bins_make_no_test) {
    struct {
        int sets, size, rate, origin, stage_pairs;
    } cases[] = {
        {100, 512, 32000, 0, 20}, {70, 512, 32000, 0, 14},  // 28 sets for 25 bins
        {65, 512, 32000, 0, 0},    // 26 sets: too few degrees of freedom left
        {100, 256, 32000, 0, 20},  // 13 bins fit
        {30, 256, 32000, 0, 0},    // 12 sets for 13 bins
        {30, 512, 32000, 256, 0},  // 13 bins fit after the window's start
        {100, 512, 1000, 0, 0},    // a bin shorter than a point
    };
    for (const auto& c : cases) {
        settings.work.sets = c.sets;
        settings.work.size = c.size;
        settings.work.rate = c.rate;
        sequential_plan(c.origin);
        EXPECT_EQ(quality.stage_pairs, c.stage_pairs) << c.sets << " " << c.size << " " << c.rate;
    }
}

TEST_F(quality_sequential, stage_pairs_choose_the_stages_and_their_boundaries) {
    struct {
        int stage_pairs, sets, stages, pairs;
        bool published;
    } cases[] = {
        {0, 100, 5, 20, true},     // the maximum in the published design's stages
        {17, 100, 5, 17, true},    // five fit: 85 pairs, the published boundaries
        {16, 100, 6, 16, false},   // six of 16: boundaries for six stages
        {14, 200, 10, 14, false},  // at most ten stages
        {60, 100, 1, 60, false},   // one stage is no sequential test
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.stage_pairs << " of " << c.sets);
        start(QM_FSP, QM_FMP, 512, 1);
        settings.work.rate = 32000;
        settings.work.sets = c.sets;
        settings.Stage_Pairs = c.stage_pairs;
        const sequential_layout layout = sequential_layout_of(c.stage_pairs, c.sets);
        EXPECT_EQ(layout.stages, c.stages);
        EXPECT_EQ(layout.pairs, c.pairs);
        sequential_plan(0);
        if (c.stages < 2) {
            EXPECT_EQ(quality.stage_pairs, 0);
            continue;
        }
        EXPECT_EQ(quality.stage_pairs, c.pairs);
        ASSERT_EQ(quality.design.stages, c.stages);
        const cgst_design& published = cgst_published_design();
        EXPECT_EQ(quality.design.upper[1] == published.upper[1], c.published);
        EXPECT_NEAR(quality.design.upper[0], -2 * std::log(0.01 / c.stages), 1e-3);
    }
}

TEST_F(quality_sequential, a_computed_design_decides_at_its_own_stages) {
    // Six stages of 16 pairs: every decision falls on a multiple of 16, the last at 96 pairs.
    int last_stage = 0;
    for (int t = 0; t < 40; ++t) {
        begin(5, 16);
        const int c = run_without_response(5000 + uint64_t(t));
        const sequential_channel& s = quality.seq[0];
        ASSERT_NE(s.decision, 0);
        EXPECT_EQ(s.decision_pairs, 16 * s.stage);
        EXPECT_EQ(c, s.decision_pairs) << "the decision ends the test";
        last_stage += s.stage == 6;
    }
    EXPECT_GT(last_stage, 0) << "some tests reach the last stage and decide there";
}

}  // namespace
