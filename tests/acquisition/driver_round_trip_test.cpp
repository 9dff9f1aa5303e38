// Live tests with the round-trip check on: a card whose click comes back out of step starts no
// test and says by how much; the simulated card is never checked.
#include <gtest/gtest.h>

#include <cstring>

#include "driver_fixture.h"
#include "dsp/round_trip.h"
#include "platform/asio_sim.h"
#include "tolk/tolk.h"

namespace {

TEST_F(driver_run, with_the_round_trip_check_a_card_out_of_step_starts_no_test) {
    prepare(4, 1);
    settings.Round_trip = 1;
    // An ASIO-type card whose loopback is 44 samples later than its latencies say, at the
    // rate the test runs at, its driver thread keeping time.
    asio_sim_config card{};
    std::strcpy(card.name, "Loop");
    card.inputs = card.outputs = 2;
    std::strcpy(card.out_names[0], "Loop 1");
    card.buffer_size = 256;
    card.input_latency = 256;
    card.loop_delay = 300;
    card.rates[0] = settings.work.rate;
    card.n_rates = 1;
    card.paced = true;
    io_reset();
    const asio_driver_entry entry = asio_sim_driver(&card);
    asio_host_install(&entry, 1);
    ASSERT_EQ(dsp_select("Loop 1 ASIO"), 0);

    EXPECT_EQ(run_one_test(1), 0);
    EXPECT_EQ(avg.pairs, 0);
    EXPECT_EQ(dsp_active(), 0) << "nothing plays on";
    ASSERT_EQ(dsp_round_trip_last().status, DSP_ROUND_TRIP_MEASURED);
    EXPECT_EQ(dsp_round_trip_last().offset, 44);
    const int longest = 69;  // the second line
    EXPECT_TRUE(box_line(1, longest, "Round trip: 44 samples after latency compensation"));
    EXPECT_TRUE(box_line(2, longest,
                         "The test does not start: the round trip is off by more than 1 sample."));
}

TEST_F(driver_run, the_round_trip_check_leaves_the_simulated_card_alone) {
    prepare(4, 1);
    settings.Round_trip = 1;
    run_one_test(0);
    EXPECT_EQ(avg.pairs, 1) << "the test ran";
    EXPECT_EQ(dsp_round_trip_last().status, DSP_ROUND_TRIP_NONE) << "nothing was measured";
}

}  // namespace
