// The bridge on a JACK server of the test's own through the ASIO-type backend, its outputs
// connected to its inputs inside the server: a click at sample k is summed at sample k at each
// rate; a server that dies or changes its period, or an input port that goes away, ends the run
// with "I/O device stopped"; an xrun the server reports is counted in the set it fell in.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "app/start_up.h"
#include "bridge_fixture.h"
#include "dsp/round_trip.h"
#include "jack_peer.h"
#include "jack_server.h"
#include "platform/asio_jack.h"
#include "reset_all.h"
#include "tolk/tolk.h"

namespace {

struct bridge_jack : ::testing::Test {
    void SetUp() override {
        if (!jack_server::installed()) GTEST_SKIP() << "jackd is not installed";
        asio_jack_set_loopback(true);
    }
    void TearDown() override {
        dsp_run(1);
        asio_jack_set_loopback(false);
        reset_all();
    }
    // The program with the machine's cards, the bridge on the server's first output.
    static void select_jack(int rate) {
        ASSERT_EQ(program_start({}), start_status::ready);
        ASSERT_EQ(dsp_select("system:playback_1 ASIO"), 0);
        ASSERT_STREQ(dsp_dev_name(), "system:playback_1 ASIO");
        ASSERT_EQ(dsp_set_rate(rate), rate);
    }
};

// Polls as the program does, one look per millisecond, while `going_on` holds; false when it
// still held after `seconds`.
template <class F>
bool poll_while(F going_on, int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (going_on()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        dsp_poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Until no sweep remains or the run ends.
bool poll_until_over(int seconds) {
    return poll_while(
        [] {
            uint16_t left = 1;
            dsp_remaining(&left);
            return left != 0;
        },
        seconds);
}

// Clicks at the first and second samples, on both sides of the server's period boundaries, in
// the middle and at the last sample of one stimulus, so that a single set without an xrun shows
// each on its own sample (a shift of any size moves them off their places), and a loaded machine
// has to give the test one such set per rate, not one per click. A sweep of four periods gives
// the polling four periods of slack before the ring laps it, and four sweeps still wrap the
// ring of two.
TEST_F(bridge_jack, a_click_at_sample_k_is_summed_at_sample_k_at_each_rate) {
    constexpr int points = 1024, sweeps = 4;
    constexpr int16_t click = 200;
    constexpr int clicks_at[] = {0, 1, 255, 256, 511, 700, points - 1};
    // 200 x 65537 is exact in a float, so the loopback hands back the very sample played.
    const int32_t counts =
        int32_t(float(int32_t(200.0f * float(4294967295.0 / 65535.0))) * 0.00390625f);
    std::vector<int16_t> stimulus(points, 0);
    std::vector<int32_t> expected(points, 0);
    for (int k : clicks_at) {
        stimulus[size_t(k)] = click;
        expected[size_t(k)] = sweeps * counts;
    }
    for (int rate : {44100, 48000, 96000}) {
        jack_server server(rate, 256);
        ASSERT_TRUE(server.ready()) << "rate " << rate;
        select_jack(rate);
        write_stimulus(0, stimulus);
        write_stimulus(1, std::vector<int16_t>(points, 0));
        // A set with an xrun is discarded and played again, as the test driver does; the
        // machine may be busy, so how many that takes is not the question here.
        int attempts = 0;
        do {
            arm({points, sweeps, 0, 0});
            ASSERT_EQ(dsp_run(0), 0) << dsp_last_error().line1;
            ASSERT_TRUE(poll_until_over(20)) << "rate " << rate;
            ASSERT_EQ(dsp_last_error().code, 0) << dsp_last_error().line1;
            dsp_run(1);
        } while (dsp_xruns() > 0 && ++attempts < 100);
        ASSERT_EQ(dsp_xruns(), 0) << "no set without an xrun in 100";
        EXPECT_EQ(read_sum(0, points), expected) << "rate " << rate;
        EXPECT_EQ(read_sum(1, points), std::vector<int32_t>(points, 0)) << "rate " << rate;
        reset_all();
    }
}

// The measurement plays its sweep again after an xrun, 20 times at most; a loaded machine may
// spoil all of them, and the operator would measure again: so does the test, 5 times at most.
dsp_round_trip_result measure_round_trip() {
    dsp_round_trip_result r{};
    for (int a = 0; a < 5 && (a == 0 || r.status == DSP_ROUND_TRIP_FAILED); ++a)
        r = dsp_round_trip_measure();
    return r;
}

TEST_F(bridge_jack, the_round_trip_is_0_samples_through_the_loopback_and_none_without) {
    jack_server server(48000, 256);
    ASSERT_TRUE(server.ready());
    select_jack(48000);
    dsp_round_trip_result r = measure_round_trip();
    ASSERT_EQ(r.status, DSP_ROUND_TRIP_MEASURED);
    EXPECT_EQ(r.offset, 0);
    char text[80];
    dsp_round_trip_text(r, text, sizeof text);
    EXPECT_STREQ(text, "Round trip: 0 samples after latency compensation");
    // The server's own capture ports record silence: nothing comes back.
    asio_jack_set_loopback(false);
    r = measure_round_trip();
    EXPECT_EQ(r.status, DSP_ROUND_TRIP_NO_CLICK);
    EXPECT_EQ(dsp_round_trip_accepts(r), 0);
}

// A run far longer than any test, polled for a few milliseconds so that it is under way.
void start_long_run(int points = 256) {
    arm({points, 60000, 0, 0});
    ASSERT_EQ(dsp_run(0), 0) << dsp_last_error().line1;
    for (int i = 0; i < 20; ++i) {
        dsp_poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(dsp_streaming(), 1);
}

void expect_the_device_stopped() {
    EXPECT_TRUE(poll_until_over(10)) << "the run ends";
    EXPECT_EQ(dsp_last_error().code, DSP_DEVICE_LOST) << dsp_last_error().line1;
    EXPECT_STREQ(dsp_last_error().line1, "DSP error: I/O device stopped.");
    dsp_run(1);
}

TEST_F(bridge_jack, a_server_that_dies_or_changes_its_period_ends_the_run) {
    enum class mishap { killed, period_changed };
    for (mishap m : {mishap::killed, mishap::period_changed}) {
        SCOPED_TRACE(m == mishap::killed ? "server killed" : "period changed");
        jack_server server(48000, 256);
        ASSERT_TRUE(server.ready());
        select_jack(48000);
        start_long_run();
        if (m == mishap::killed)
            server.stop(SIGKILL);
        else
            ASSERT_EQ(server.run({"jack_bufsize", "128"}), 0);
        expect_the_device_stopped();
        reset_all();
    }
}

// The inputs come from another client's ports, marked physical as a card's are (the server has
// no capture ports of its own): one of them unregistered, or the client closing with all of
// them, while the run goes on ends it instead of leaving it waiting for samples.
TEST_F(bridge_jack, an_input_port_that_goes_away_ends_the_run) {
    enum class mishap { port_unregistered, client_closed };
    for (mishap m : {mishap::port_unregistered, mishap::client_closed}) {
        SCOPED_TRACE(m == mishap::port_unregistered ? "port unregistered" : "client closed");
        jack_server server(48000, 256, {"-C", "0"});
        ASSERT_TRUE(server.ready());
        jack_peer card(server.name(), "card", 2);
        ASSERT_TRUE(card.ready());
        asio_jack_set_loopback(false);
        select_jack(48000);
        start_long_run();
        if (m == mishap::port_unregistered)
            ASSERT_TRUE(card.drop_capture(1));
        else
            card.close();
        expect_the_device_stopped();
        reset_all();
    }
}

// Another client overruns the period once; the server tells every client of the xrun. The set
// under way counts it, which is what the test driver reads to discard a set. Segments of 16
// periods keep the backend's own count of segments picked up late out of it: the stall and the
// cycles the server runs after it to catch up cannot complete two of them between two polls.
TEST_F(bridge_jack, an_xrun_the_server_reports_is_counted_in_the_set_it_fell_in) {
    jack_server server(48000, 256);
    ASSERT_TRUE(server.ready());
    jack_peer spoiler(server.name(), "spoiler", 0);
    ASSERT_TRUE(spoiler.ready());
    select_jack(48000);
    start_long_run(4096);
    // A loaded machine may have cost the run an xrun of its own already: the spoiler's must come
    // on top. The server reports it from the first cycle that finds the spoiler unfinished; one
    // whose own cycle came late may pass over it, so the stall is made again, a few times at
    // most.
    const int before = dsp_xruns();
    for (int attempt = 0; attempt < 5 && dsp_xruns() == before && dsp_streaming(); ++attempt) {
        spoiler.overrun_once(20);
        poll_while([&] { return !spoiler.overran(); }, 10);
        poll_while([&] { return dsp_xruns() == before && dsp_streaming(); }, 1);
    }
    ASSERT_TRUE(spoiler.overran()) << "the spoiler's process callback ran";
    EXPECT_EQ(dsp_last_error().code, 0) << dsp_last_error().line1;
    EXPECT_GT(dsp_xruns(), before);
    EXPECT_EQ(io_xruns(dsp_device()), dsp_xruns()) << "the bridge reads the library's count";
    dsp_run(1);
    EXPECT_GE(dsp_xruns(), 1) << "the stopped set's count stays for the driver to read";
}

}  // namespace
