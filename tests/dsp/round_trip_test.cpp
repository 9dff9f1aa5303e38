// The round-trip measurement: where a click is found in a sum, and a whole measurement through
// the bridge on a simulated ASIO-type driver whose loopback is late by what its latencies do not
// account for.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "app/start_up.h"
#include "dsp/bridge.h"
#include "dsp/round_trip.h"
#include "platform/asio_sim.h"
#include "reset_all.h"
#include "tolk/tolk.h"

namespace {

TEST(round_trip, the_click_is_the_largest_magnitude_above_the_floor) {
    struct row {
        int peak_at;
        int32_t peak;
        bool found;
        int offset;
    };
    for (const row& r : {row{64, 5000, true, 0}, row{66, 5000, true, 2}, row{60, -5000, true, -4},
                         row{0, 5000, true, -64}, row{64, 999, false, 0}}) {
        std::vector<int32_t> sums(256, 0);
        sums[10] = 900;  // below the click everywhere
        sums[size_t(r.peak_at)] = r.peak;
        int offset = 12345;
        EXPECT_EQ(dsp_click_offset(sums.data(), 256, 64, 1000, &offset), r.found) << r.peak_at;
        EXPECT_EQ(offset, r.found ? r.offset : 12345) << r.peak_at;
    }
}

struct round_trip_sim : ::testing::Test {
    asio_sim_config cfg{};
    void SetUp() override {
        ASSERT_EQ(program_start({.cards = start_cards::simulated}), start_status::ready);
        std::strcpy(cfg.name, "Loop");
        cfg.inputs = cfg.outputs = 2;
        std::strcpy(cfg.out_names[0], "Loop 1");
        cfg.buffer_size = 256;
        // The bridge polls and the driver thread keeps time: at 8 kHz a switch lasts 32 ms, time
        // enough for the poll on a busy machine (a set with an xrun is measured again anyway).
        cfg.rates[0] = 8000;
        cfg.n_rates = 1;
        cfg.paced = true;
    }
    void TearDown() override { reset_all(); }
    void select() {
        dsp_reset();
        io_reset();
        const asio_driver_entry e = asio_sim_driver(&cfg);
        asio_host_install(&e, 1);
        ASSERT_EQ(dsp_select("Loop 1 ASIO"), 0);
        ASSERT_EQ(dsp_set_rate(8000), 8000);
    }
};

TEST_F(round_trip_sim, what_the_latencies_leave_over_is_the_offset_and_decides_the_start) {
    struct row {
        long delay, in, out;
        int offset;
        int accepted;
    };
    for (const row& r : {row{256, 256, 0, 0, 1}, row{512, 300, 250, 0, 1}, row{257, 256, 0, 1, 1},
                         row{300, 256, 0, 44, 0}, row{460, 512, 0, -52, 0}}) {
        cfg.loop_delay = r.delay;
        cfg.input_latency = r.in;
        cfg.output_latency = r.out;
        select();
        const uint16_t marker = 4242;
        dsp_write(0, 1, &marker);
        dsp_set_level(0.5, 0);
        const dsp_round_trip_result m = dsp_round_trip_measure();
        ASSERT_EQ(m.status, DSP_ROUND_TRIP_MEASURED) << "delay " << r.delay;
        EXPECT_EQ(m.offset, r.offset) << "delay " << r.delay;
        EXPECT_EQ(dsp_round_trip_accepts(m), r.accepted) << "delay " << r.delay;
        uint16_t word = 0;
        dsp_read(0, 1, &word);
        EXPECT_EQ(word, marker) << "the bridge's memory is as it was";
        EXPECT_EQ(dsp_level(0), 0.5);
    }
    char text[80];
    dsp_round_trip_text(dsp_round_trip_last(), text, sizeof text);
    EXPECT_STREQ(text, "Round trip: -52 samples after latency compensation");
    // Late by a whole sweep, the click falls outside the one sweep recorded.
    cfg.loop_delay = 256;
    cfg.input_latency = 0;
    select();
    const dsp_round_trip_result m = dsp_round_trip_measure();
    EXPECT_EQ(m.status, DSP_ROUND_TRIP_NO_CLICK);
    EXPECT_EQ(dsp_round_trip_accepts(m), 0);
}

}  // namespace
