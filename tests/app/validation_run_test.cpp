// The validation run reads each stop rule from its event: a test run with that rule switched on
// ends where the event said, and a seed gives the same test every time.
#include "app/validation_run.h"

#include <gtest/gtest.h>

#include <vector>

#include "acquisition/averaging.h"
#include "acquisition/quality.h"
#include "base/settings.h"
#include "reset_all.h"
#include "scratch_dir.h"

namespace {

TEST(validation_run, a_stop_rule_ends_the_test_where_its_event_says_and_a_seed_repeats) {
    reset_all();
    scratch_dir dir;
    ASSERT_EQ(validation_open(nullptr, nullptr), 0);
    ASSERT_EQ(validation.channel, 1);
    // Near the subject's threshold some tests are detected late and some not at all.
    ASSERT_EQ(validation_prepare("normal", 15), 0);
    int detected = 0, missed = 0;
    for (int i = 0; i < 3; ++i) {
        const uint64_t seed = validation_seed(1, i);
        validation_outcome watched{}, again{}, stopped{};
        ASSERT_EQ(validation_test(seed, watched), 0);
        ASSERT_EQ(validation_test(seed, again), 0);
        for (int r = 0; r < validation_rule_count; ++r) {
            if (!validation_rule_active(r)) continue;  // no table given
            EXPECT_EQ(again.detected[r], watched.detected[r]) << "seed " << i;
            EXPECT_EQ(again.stop_pairs[r], watched.stop_pairs[r]) << "seed " << i;
            EXPECT_FLOAT_EQ(again.rn_nv[r], watched.rn_nv[r]) << "seed " << i;
            EXPECT_GE(watched.stop_pairs[r], 1);
            EXPECT_LE(watched.stop_pairs[r], watched.max_pairs);
            EXPECT_GT(watched.rn_nv[r], 0.0f);
        }
        // Fmp at the second threshold on channel B is PQM_Stop 4.
        ASSERT_EQ(validation_test(seed, stopped, 4), 0);
        const int r = RULE_FMP_SECOND;
        EXPECT_EQ(stopped.end_code, watched.detected[r] ? 9 : 2) << "seed " << i;
        EXPECT_EQ(avg.pairs, watched.stop_pairs[r]) << "seed " << i;
        EXPECT_FLOAT_EQ(quality.ch[1].rn_nv, watched.rn_nv[r]) << "seed " << i;
        (watched.detected[r] ? detected : missed) += 1;
        // The sequential test on B is PQM_Stop 6: it ends the test at its decision.
        validation_outcome sequential{};
        ASSERT_EQ(validation_test(seed, sequential, 6), 0);
        const int q = RULE_SEQUENTIAL;
        EXPECT_EQ(sequential.end_code, watched.detected[q] ? 11 : 12) << "seed " << i;
        EXPECT_EQ(avg.pairs, watched.stop_pairs[q]) << "seed " << i;
        EXPECT_EQ(watched.stop_pairs[q] % 20, 0) << "a stage ends at every 20 pairs";
        EXPECT_FLOAT_EQ(quality.ch[1].rn_nv, watched.rn_nv[q]) << "seed " << i;
        // A detection is at or after Min_Sets and before the maximum.
        if (watched.detected[r]) {
            EXPECT_LT(watched.stop_pairs[r], watched.max_pairs);
        }
    }
    EXPECT_GT(detected, 0);
    validation_close();
    reset_all();
}

TEST(validation_run, fixed_lengths_read_fsp_once_and_keep_the_test_going_to_the_last) {
    reset_all();
    scratch_dir dir;
    ASSERT_EQ(validation_open(nullptr, nullptr), 0);
    EXPECT_EQ(validation_fixed_lengths({0, 10}), 1);
    EXPECT_EQ(validation_fixed_lengths({10, 10}), 1);
    EXPECT_EQ(validation_fixed_lengths(std::vector<int>(validation_fixed_max + 1, 1)), 1);
    ASSERT_EQ(validation_fixed_lengths({10, 45}), 0);
    // Every rule decides by 20 pairs at 60 dB nHL; the test still goes on to 45.
    ASSERT_EQ(validation_prepare("normal", 60), 0);
    validation_outcome out{};
    ASSERT_EQ(validation_test(validation_seed(3, 0), out), 0);
    EXPECT_EQ(out.detected[RULE_SEQUENTIAL], 1);
    EXPECT_EQ(out.stop_pairs[RULE_SEQUENTIAL], 20);
    EXPECT_GE(quality.pairs, 45);
    const std::vector<float>& fsp = *validation_look_values(0);
    EXPECT_EQ(out.fixed_fsp[0], fsp[10]);
    EXPECT_EQ(out.fixed_fsp[1], fsp[45]);
    EXPECT_GT(out.fixed_fsp[1], 3.0f) << "a response at 60 dB nHL";
    validation_close();
    reset_all();
}

TEST(validation_run, unknown_presets_and_unreachable_levels_are_refused) {
    reset_all();
    scratch_dir dir;
    ASSERT_EQ(validation_open(nullptr, nullptr), 0);
    EXPECT_EQ(validation_prepare("martian", 40), 1);
    EXPECT_EQ(validation_prepare("normal", 140), 1);
    EXPECT_EQ(validation_prepare("no_response", 60), 0);
    validation_close();
    reset_all();
}

TEST(validation_run, a_test_whose_sets_are_all_rejected_is_given_up) {
    reset_all();
    scratch_dir dir;
    ASSERT_EQ(validation_open(nullptr, nullptr), 0);
    settings.limit = 0.001f;  // mV: every set is an artifact
    settings.sets = 5;
    ASSERT_EQ(validation_prepare("normal", 60), 0);
    validation_outcome outcome{};
    EXPECT_EQ(validation_test(validation_seed(1, 0), outcome), 1);
    EXPECT_EQ(avg.pairs, 0);
    validation_close();
    reset_all();
}

TEST(validation_run, thresholds_given_replace_the_settings) {
    reset_all();
    scratch_dir dir;
    const float t[2] = {2.5f, 3.5f};
    ASSERT_EQ(validation_open(nullptr, t), 0);
    EXPECT_FLOAT_EQ(validation.thresholds[0], 2.5f);
    EXPECT_FLOAT_EQ(validation.thresholds[1], 3.5f);
    validation_close();
    EXPECT_EQ(validation_open("no-such-settings.ini", nullptr), 1);
    validation_close();
    reset_all();
}

}  // namespace
