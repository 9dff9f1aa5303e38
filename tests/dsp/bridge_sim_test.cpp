// The bridge on the simulated card in fast pacing: both ends agree on what a count is, the sums of
// a known stimulus through the loopback (and through a noiseless cable of the test's own), and a
// click that stays on its sample in every sweep, every run and at every rate the card offers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "app/start_up.h"
#include "bridge_fixture.h"
#include "platform/card_counts.h"
#include "platform/sim_card.h"
#include "reset_all.h"
#include "sim/sim_loopback.h"
#include "tolk/tolk.h"

namespace {

// A cable without noise: each input hears its output divided by two.
void cable_start(void*, const sim_run&) {}
void cable_process(void*, const sim_segment& s) {
    for (int i = 0; i < s.frames; ++i)
        for (int c = 0; c < s.input_channels; ++c)
            s.input[i * s.input_channels + c] =
                s.output[i * s.output_channels + std::min(c, s.output_channels - 1)] /
                sim_loopback_gain_divisor;
}
const sim_world cable_world = {"cable", nullptr, cable_start, cable_process};

// The far end of the card: keeps the first frame each output played and answers every frame
// with fixed samples on the two inputs.
struct card_end {
    int32_t answer[2];
    int32_t played[2];
};
card_end far_end;
void far_end_start(void* context, const sim_run&) {
    auto& e = *static_cast<card_end*>(context);
    e.played[0] = e.played[1] = 0;
}
void far_end_process(void* context, const sim_segment& s) {
    auto& e = *static_cast<card_end*>(context);
    for (int c = 0; c < 2 && s.first_frame == 0; ++c)
        e.played[c] = s.output[c];
    for (int i = 0; i < s.frames; ++i)
        for (int c = 0; c < s.input_channels; ++c)
            s.input[i * s.input_channels + c] = e.answer[c % 2];
}
const sim_world far_end_world = {"far end", &far_end, far_end_start, far_end_process};

// One sweep of a stimulus sample through the bridge's output, the divider and the bridge's
// input, without noise.
int32_t counts_of(int16_t stimulus, double level) {
    const float gain = float(level) * float(4294967295.0 / 65535.0);
    const double played = std::clamp(double(stimulus) * double(gain), -2147483648.0, 2147483647.0);
    const int32_t heard = int32_t(played) / sim_loopback_gain_divisor;
    return int32_t(float(heard) * 0.00390625f);
}

struct bridge_sim : ::testing::Test {
    sim_config fast{sim_fast, "loopback", 7};
    void SetUp() override {
        ASSERT_EQ(program_start({.cards = start_cards::simulated, .sim = &fast}),
                  start_status::ready);
        ASSERT_STREQ(dsp_dev_name(), sim_card_name);
    }
    void TearDown() override {
        dsp_run(1);
        sim_override_world(sim_main_card(), nullptr);
        sim_override_config(sim_main_card(), nullptr);
        reset_all();
    }
    // Arms, starts, polls until no sweep remains and stops, as the test driver does.
    static void one_run(const run_shape& r) {
        arm(r);
        EXPECT_EQ(dsp_run(0), 0);
        EXPECT_GT(poll_until_done(100000), 0);
        EXPECT_EQ(dsp_last_error().code, 0) << dsp_last_error().line1;
        EXPECT_EQ(dsp_run(1), 1);
    }
};

TEST_F(bridge_sim, the_bridge_and_the_card_agree_on_what_a_count_is) {
    // Full-scale counts out at level 1.0; inputs of whole counts plus 200 sample units, which the
    // bridge truncates away.
    constexpr int points = 64, sweeps = 5;
    const int32_t in_a = 1234 * 256 + 200, in_b = -(4321 * 256 + 200);
    far_end.answer[0] = in_a;
    far_end.answer[1] = in_b;
    sim_override_world(sim_main_card(), &far_end_world);
    write_stimulus(0, std::vector<int16_t>(points, 32767));
    write_stimulus(1, std::vector<int16_t>(points, -32767));
    one_run({points, sweeps, 0, 0});

    EXPECT_EQ(far_end.played[0], 2147450879);
    EXPECT_EQ(far_end.played[1], -2147450879);
    EXPECT_EQ(far_end.played[0] / card_output_sample_per_count, 32767.0) << "as the card reads it";
    EXPECT_EQ(far_end.played[1] / card_output_sample_per_count, -32767.0);

    const int32_t counts_a = int32_t(std::trunc(in_a / card_input_sample_per_count));
    const int32_t counts_b = int32_t(std::trunc(in_b / card_input_sample_per_count));
    EXPECT_EQ(counts_a, 1234);
    EXPECT_EQ(counts_b, -4321);
    EXPECT_EQ(read_sum(0, points), std::vector<int32_t>(points, sweeps * counts_a));
    EXPECT_EQ(read_sum(1, points), std::vector<int32_t>(points, sweeps * counts_b));
    const std::array<int16_t, 4> record = {1234, 1234, -4321, -4321};
    EXPECT_EQ(read_record(), record);
}

TEST_F(bridge_sim, sums_of_a_known_stimulus_follow_the_arithmetic_sample_for_sample) {
    constexpr int points = 512, sweeps = 40;
    std::vector<int16_t> s1(points), s2(points);
    for (int i = 0; i < points; ++i) {
        s1[size_t(i)] = int16_t(std::lround(20000 * std::sin(i * 0.17)));
        s2[size_t(i)] = int16_t(i * 127 - 32768);
    }
    s1[10] = 32767;
    s1[11] = -32768;
    struct world_case {
        const sim_world* world;  // null: the card's loopback
        int tolerance;           // per sum: one count per sweep of noise, or none
    } cases[] = {{nullptr, sweeps}, {&cable_world, 0}};
    for (const auto& c : cases) {
        SetUp();
        sim_override_world(sim_main_card(), c.world);
        write_stimulus(0, s1);
        write_stimulus(1, s2);
        dsp_set_level(1.0, 0);
        dsp_set_level(0.5, 1);
        ASSERT_EQ(dsp_set_rate(48000), 48000);
        one_run({points, sweeps, 1, 5});
        EXPECT_EQ(dsp_xruns(), 0);
        const std::vector<int32_t> sum_a = read_sum(0, points), sum_b = read_sum(1, points);
        int worst = 0;
        for (int i = 0; i < points; ++i) {
            const int32_t want_a = sweeps * counts_of(s1[size_t(i)], 1.0);
            const int32_t want_b = sweeps * counts_of(s2[size_t(i)], 0.5);
            worst = std::max(
                {worst, std::abs(sum_a[size_t(i)] - want_a), std::abs(sum_b[size_t(i)] - want_b)});
        }
        EXPECT_LE(worst, c.tolerance) << (c.world ? c.world->name : "loopback");
        if (c.tolerance == 0) {
            // 32767 x 65537 / 2 = 1073725439, which the 32-bit float rounds to 1073725440
            EXPECT_EQ(sum_a[10], sweeps * 4194240);
            EXPECT_EQ(sum_a[11], sweeps * -4194304);
        }
        TearDown();
    }
}

TEST_F(bridge_sim, a_click_stays_on_its_sample_in_every_sweep_run_and_rate) {
    constexpr int points = 256, sweeps = 30, skip = 1;
    constexpr int16_t click = 200;  // 25600 counts: within the monitor's 16 bits
    const int32_t counts = counts_of(click, 1.0);
    const int positions[] = {0, 1, 100, points - 1};
    int runs = 0;
    for (uint32_t rate : rate_table) {
        ASSERT_EQ(dsp_set_rate(int(rate)), int(rate)) << "the card offers every rate";
        for (int restart = 0; restart < 2; ++restart) {
            const int k = positions[size_t(runs++) % std::size(positions)];
            std::vector<int16_t> stimulus(points, 0);
            stimulus[size_t(k)] = click;
            write_stimulus(0, stimulus);
            write_stimulus(1, std::vector<int16_t>(points, 0));
            one_run({points, sweeps, skip, k});
            const std::vector<int32_t> sum_a = read_sum(0, points), sum_b = read_sum(1, points);
            for (int i = 0; i < points; ++i) {
                const int32_t want = i == k ? sweeps * counts : 0;
                ASSERT_LE(std::abs(sum_a[size_t(i)] - want), sweeps)
                    << "rate " << rate << " click " << k << " sample " << i;
                ASSERT_LE(std::abs(sum_b[size_t(i)]), sweeps) << "rate " << rate;
            }
            // The monitor holds sample k of each segment played, the skipped one included.
            const std::vector<int16_t> trace = read_monitor(0);
            for (int m = 0; m < skip + sweeps; ++m)
                ASSERT_LE(std::abs(trace[size_t(m)] - counts), 1)
                    << "rate " << rate << " sweep " << m;
            EXPECT_EQ(dsp_xruns(), 0);
        }
    }
}

}  // namespace
