// The ASIO-type backend on a JACK server of the test's own: the server's playback ports listed
// after the wave devices, a whole open / prepare / start / stop / close twice over, a server at
// another rate opened at its rate, and the conversion between JACK's floats and the 32-bit
// samples.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "app/start_up.h"
#include "jack_server.h"
#include "platform/asio_jack.h"
#include "platform/sim_card.h"
#include "reset_all.h"
#include "tolk/tolk.h"

namespace {

struct asio_jack : ::testing::Test {
    void SetUp() override {
        if (!jack_server::installed()) GTEST_SKIP() << "jackd is not installed";
    }
    void TearDown() override {
        asio_jack_set_loopback(false);
        reset_all();
    }
};

std::string name_of(int device) {
    char name[81];
    return io_dev_name(device, name, sizeof name) == 0 ? name : "";
}

TEST_F(asio_jack, the_servers_playback_ports_are_devices_after_the_wave_devices) {
    jack_server server(48000, 256);
    ASSERT_TRUE(server.ready());
    ASSERT_EQ(program_start({}), start_status::ready);
    const int n = io_num_dev();
    ASSERT_GE(n, 3);
    EXPECT_EQ(name_of(n - 2), "system:playback_1 ASIO");
    EXPECT_EQ(name_of(n - 1), "system:playback_2 ASIO");
    EXPECT_EQ(name_of(n - 3), sim_card_name) << "the wave devices come first";
    EXPECT_EQ(io_find_name("playback_2 ASIO"), n - 1);
}

// A ring of two 256-sample segments through the loopback: each segment recorded is the one
// played, and the run can be made again after a stop and a close.
std::vector<int32_t> played[2], heard[2];
int32_t sample_of(int segment, int i) {
    return int32_t((segment % 1000 + 1) * 1000000 + i * 1000);  // exact in a float
}
int fill(int s) {
    for (int i = 0; i < 256; ++i)
        played[s % 2][size_t(i)] = sample_of(s, i);
    return 0;
}
int mismatched_segments = 0;
int check(int s) {
    for (int i = 0; i < 256; ++i)
        if (heard[s % 2][size_t(i)] != sample_of(s, i)) {
            ++mismatched_segments;
            break;
        }
    return 0;
}

TEST_F(asio_jack, a_device_opens_runs_stops_and_closes_twice_over) {
    jack_server server(48000, 256);
    ASSERT_TRUE(server.ready());
    asio_jack_set_loopback(true);
    ASSERT_EQ(program_start({}), start_status::ready);
    const int dev = io_find_name("system:playback_1 ASIO");
    ASSERT_GE(dev, 0);
    for (auto& b : played)
        b.assign(256, 0);
    for (auto& b : heard)
        b.assign(256, 0);
    void* out[2] = {played[0].data(), played[1].data()};
    void* in[2] = {heard[0].data(), heard[1].data()};
    const int sizes[2] = {256, 256};
    const io_fmt fmt{4, 0};
    for (int round = 0; round < 2; ++round) {
        mismatched_segments = 0;
        ASSERT_EQ(io_set_fmt(dev, &fmt), 0);
        ASSERT_EQ(io_open(dev, 48000, 1, 1, 0, 0), 0);
        EXPECT_EQ(io_get_rate(dev), 48000.0);
        ASSERT_EQ(io_set_xfer(dev, check, fill), 0);
        ASSERT_EQ(io_prepare(dev, in, out, sizes, 2, 0), 0);
        ASSERT_EQ(io_start(dev), 0);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        int s = 0;
        while (s < 40 && std::chrono::steady_clock::now() < deadline) {
            s = io_cur_seg(dev);
            ASSERT_GE(s, 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_GE(s, 40) << "round " << round;
        const int xruns = io_xruns(dev);
        EXPECT_EQ(io_stop(dev), 0);
        EXPECT_EQ(io_cur_seg(dev), -1) << "stopped";
        EXPECT_EQ(io_close(dev), 0);
        // Segments are checked only in a run without an overrun (a busy machine may cause one).
        if (xruns == 0) {
            EXPECT_EQ(mismatched_segments, 0) << "round " << round;
        }
    }
}

// A server runs at its one rate: a device of it opens at that rate whatever rate is asked, and
// the nearest rate the library names for it is that rate before and after the open.
TEST_F(asio_jack, a_server_at_one_rate_opens_at_it_whatever_rate_is_asked) {
    jack_server server(96000, 256);
    ASSERT_TRUE(server.ready());
    ASSERT_EQ(program_start({}), start_status::ready);
    const int dev = io_find_name("system:playback_1 ASIO");
    ASSERT_GE(dev, 0);
    const io_fmt fmt{4, 0};
    for (double asked : {32000.0, 44100.0, 96000.0, 192000.0}) {
        EXPECT_EQ(io_near_rate(dev, asked), 96000.0) << asked;
        ASSERT_EQ(io_set_fmt(dev, &fmt), 0);
        ASSERT_EQ(io_open(dev, asked, 1, 1, 0, 0), 0) << asked;
        EXPECT_EQ(io_get_rate(dev), 96000.0) << asked;
        EXPECT_EQ(io_near_rate(dev, asked), 96000.0) << asked;
        EXPECT_EQ(io_close(dev), 0);
    }
}

TEST(asio_jack_samples, floats_become_32_bit_samples_rounded_and_saturated) {
    struct row {
        float x;
        int32_t v;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const row& r : {row{0.0f, 0}, row{0.5f, 1 << 30}, row{-1.0f, INT32_MIN},
                         row{1.0f, INT32_MAX}, row{2.0f, INT32_MAX}, row{-3.0f, INT32_MIN},
                         row{nan, 0}, row{float(1.5 / 2147483648.0), 2},
                         row{float(-2.5 / 2147483648.0), -2}, row{float(0.75 / 2147483648.0), 1}})
        EXPECT_EQ(asio_jack_to_int(r.x), r.v) << r.x;
    for (int32_t v : {0, 1 << 30, INT32_MIN, 13107400, -13107400})
        EXPECT_EQ(asio_jack_to_int(asio_jack_to_float(v)), v) << v;
}

}  // namespace
