// The wave backend through the library, on the simulated card and the quirky test devices:
// the bridge's calling order and format, channel widening, the extensible retry, stopping
// while a device holds a buffer, and a machine without wave devices.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/sim_card.h"
#include "platform/wave_doubles.h"
#include "sim/sim_loopback.h"
#include "tolk/card_db.h"
#include "tolk/io_backend.h"
#include "tolk/tolk.h"

namespace {

int32_t pattern(int segment, int i, int channel) {
    const int64_t x = int64_t(segment) * 7919 + i * 104729 + channel * 15485863;
    return int32_t(x % 2000003 * 1000 - 1000000000);
}

// A run as the bridge makes one: 32-bit integers, one buffer per segment and channel, a ring of
// two segments, an endless run. The callbacks are plain functions, so the run is a global.
struct bridge_run {
    int channels;                               // requested each way
    int points;                                 // segment size
    std::vector<std::vector<int32_t>> in, out;  // index segment x channels + channel
    std::vector<void*> in_ptr, out_ptr;
    int sizes[2];
    int outputs;         // output callbacks
    int inputs;          // input callbacks
    int64_t mismatches;  // input samples off the world's answer to the output
    int first_bad;       // segment of the first mismatch, -1 none
};
bridge_run run;

int on_output(int s) {
    ++run.outputs;
    for (int c = 0; c < run.channels; ++c) {
        auto& b = run.out[size_t(s % 2 * run.channels + c)];
        for (int i = 0; i < run.points; ++i)
            b[size_t(i)] = pattern(s, i, c);
    }
    return 0;
}

int on_input(int s) {
    ++run.inputs;
    for (int c = 0; c < run.channels; ++c) {
        const auto& b = run.in[size_t(s % 2 * run.channels + c)];
        for (int i = 0; i < run.points; ++i) {
            const int64_t expected = pattern(s, i, c) / sim_loopback_gain_divisor;
            if (std::llabs(b[size_t(i)] - expected) > sim_loopback_noise) {
                if (run.first_bad < 0) run.first_bad = s;
                ++run.mismatches;
            }
        }
    }
    return 0;
}

void make_run(int channels, int points) {
    run = bridge_run{};
    run.channels = channels;
    run.points = points;
    run.first_bad = -1;
    run.sizes[0] = run.sizes[1] = points;
    for (int k = 0; k < 2 * channels; ++k) {
        run.in.emplace_back(size_t(points));
        run.out.emplace_back(size_t(points));
    }
    for (auto& b : run.in)
        run.in_ptr.push_back(b.data());
    for (auto& b : run.out)
        run.out_ptr.push_back(b.data());
}

// Open, prepare and start the device as the bridge does (an endless run unless a total is
// given); the actual rate, 0 on failure.
double start_run(int device, double rate, int channels, int points, int total = 0) {
    make_run(channels, points);
    const io_fmt fmt{4, 0};
    EXPECT_EQ(io_set_fmt(device, &fmt), 0);
    if (int r = io_open(device, rate, channels, channels, 0, 0)) {
        ADD_FAILURE() << "io_open: " << r;
        return 0;
    }
    const double actual = io_get_rate(device);
    EXPECT_EQ(io_set_xfer(device, on_input, on_output), 0);
    EXPECT_EQ(io_prepare(device, run.in_ptr.data(), run.out_ptr.data(), run.sizes, 2, total), 0);
    EXPECT_EQ(io_start(device), 0);
    return actual;
}

// Polls until at least n segments have completed (or the time is up); the segments completed.
int poll_until(int device, int n, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    int s = io_cur_seg(device);
    while (s >= 0 && s < n && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        s = io_cur_seg(device);
    }
    return s;
}

class WaveBackend : public ::testing::Test {
  protected:
    // Every card here is wired to the loopback, whose answer the runs check sample for sample;
    // the doubles' own cards read it from the settings.
    void SetUp() override {
        io_reset();
        io_use_backends(nullptr);
        sim_override_config(sim_main_card(), &fast);
        setenv("EVOKA_SIM_WORLD", "loopback", 1);
        install({sim_card_entry(sim_main_card())});
    }
    void TearDown() override {
        io_reset();
        wave_reset();
        sim_override_config(sim_main_card(), nullptr);
        unsetenv("EVOKA_SIM_WORLD");
    }
    void install(std::initializer_list<wave_card> cards) {
        wave_install_cards(cards.begin(), int(cards.size()));
    }
    static int device_named(const char* name) {
        const int d = io_find_name(name);
        EXPECT_GE(d, 0) << name;
        return d;
    }
    const sim_config fast{sim_fast, "loopback", 5};
};

TEST_F(WaveBackend, ListsTheSimulatedCard) {
    io_reset();
    wave_reset();  // the enumerated list: real cards, then the simulated one
    const int n = io_num_dev();
    ASSERT_GE(n, 1);
    char name[80];
    ASSERT_EQ(io_dev_name(n - 1, name, sizeof name), 0);
    EXPECT_STREQ(name, "Simulated Subject");
    EXPECT_EQ(io_find_name("simulated"), n - 1);
}

// The bridge's order and format on the card in fast mode: every input segment is the world's
// answer to the output segment of the same number, for every size and several rates, and the
// card is never a whole ring ahead of the caller (no xrun).
TEST_F(WaveBackend, FastRunsComeBackSampleAligned) {
    const int device = device_named("Simulated Subject");
    struct size_rate {
        int points;
        double rate;
    };
    for (const size_rate c : {size_rate{256, 44100}, size_rate{1000, 48000}, size_rate{4096, 96000},
                              size_rate{16384, 22050}, size_rate{2048, 8000}}) {
        SCOPED_TRACE(testing::Message() << c.points << " points at " << c.rate << " Hz");
        const int64_t under = sim_counters(sim_main_card()).underruns;
        const int64_t over = sim_counters(sim_main_card()).overruns;
        EXPECT_EQ(start_run(device, c.rate, 2, c.points), c.rate) << "every table rate opens";
        const io_device& d = *io_device_of(device);
        EXPECT_EQ(d.bytes_per_sample, 4);
        EXPECT_EQ(d.interleaved, 1);
        EXPECT_EQ(d.rate_mask, (uint32_t{1} << io_rate_count) - 1);
        EXPECT_GE(poll_until(device, 40), 40);
        EXPECT_EQ(d.xrun_count, 0);
        EXPECT_EQ(io_stop(device), 0);
        EXPECT_EQ(io_close(device), 0);
        EXPECT_GE(run.inputs, 40);
        EXPECT_EQ(run.outputs, run.inputs + 2) << "output runs two segments ahead";
        EXPECT_EQ(run.mismatches, 0) << "first in segment " << run.first_bad;
        EXPECT_EQ(sim_counters(sim_main_card()).underruns, under);
        EXPECT_EQ(sim_counters(sim_main_card()).overruns, over);
    }
}

// A fast run of a given length ends: the segment the caller waits for is done at every poll,
// the last one included, and the card never runs a whole ring ahead.
TEST_F(WaveBackend, FastRunOfAGivenLengthEndsWithoutXrun) {
    const int device = device_named("Simulated Subject");
    constexpr int total = 9;
    ASSERT_EQ(start_run(device, 48000, 2, 512, total), 48000);
    int s = io_cur_seg(device), polls = 1;
    for (int last = s; s < total && polls < 100; ++polls, last = s) {
        s = io_cur_seg(device);
        EXPECT_LE(s - last, 1) << "one segment per poll";
    }
    EXPECT_EQ(s, total);
    EXPECT_EQ(io_device_of(device)->xrun_count, 0);
    EXPECT_EQ(io_cur_seg(device), total) << "the run is over";
    EXPECT_EQ(io_close(device), 0);
    EXPECT_EQ(run.inputs, total);
    EXPECT_EQ(run.outputs, total);
    EXPECT_EQ(run.mismatches, 0);
}

// One channel each way is opened as two with masks 3; the caller still sees one channel.
TEST_F(WaveBackend, MonoRunsAsStereo) {
    const int device = device_named("Simulated Subject");
    ASSERT_EQ(start_run(device, 48000, 1, 512), 48000);
    const io_device& d = *io_device_of(device);
    EXPECT_EQ(d.in_count, 2);
    EXPECT_EQ(d.out_count, 2);
    EXPECT_EQ(d.in_mask, 3);
    EXPECT_EQ(d.out_mask, 3);
    EXPECT_EQ(d.in_count_req, 1);
    EXPECT_EQ(d.out_count_req, 1);
    EXPECT_GE(poll_until(device, 10), 10);
    EXPECT_EQ(d.xrun_count, 0);
    io_close(device);
    EXPECT_GE(run.inputs, 10);
    EXPECT_EQ(run.mismatches, 0) << "first in segment " << run.first_bad;
}

TEST_F(WaveBackend, ExtensibleOnlyDeviceIsRetriedAndRemembered) {
    install({wave_double_extensible_only()});
    const int device = device_named("Extensible Only");
    const auto before = wave_double_counters();
    ASSERT_EQ(start_run(device, 48000, 2, 256), 48000);
    auto now = wave_double_counters();
    EXPECT_EQ(now.pcm_refused - before.pcm_refused, 1) << "the first open tries PCM once";
    EXPECT_EQ(now.extensible_opened - before.extensible_opened, 4)
        << "input, then output, at open and again at prepare's reopen";
    EXPECT_GE(poll_until(device, 6), 6);
    io_close(device);
    EXPECT_EQ(run.mismatches, 0);

    ASSERT_EQ(start_run(device, 48000, 2, 256), 48000);
    const auto later = wave_double_counters();
    EXPECT_EQ(later.pcm_refused, now.pcm_refused) << "later opens use the extensible tag first";
    EXPECT_EQ(later.extensible_opened - now.extensible_opened, 4) << "open and prepare's reopen";
    EXPECT_EQ(io_device_of(device)->rate_mask, (uint32_t{1} << io_rate_count) - 1)
        << "the probe asks with the extensible tag too";
    io_close(device);
}

TEST_F(WaveBackend, StopWaitsForABufferTheDeviceStillHolds) {
    // The double's own card reads the settings; in real time buffers are in flight at stop.
    setenv("EVOKA_SIM_PACING", "real-time", 1);
    install({wave_double_held_after_reset(8)});
    const int device = device_named("Held After Reset");
    ASSERT_EQ(start_run(device, 48000, 2, 256), 48000);
    EXPECT_GE(poll_until(device, 4), 4);
    const int answers = wave_still_playing_count();
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(io_stop(device), 0);
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(8));
    EXPECT_GT(wave_still_playing_count(), answers) << "unprepare was asked again";
    EXPECT_EQ(io_close(device), 0);
    unsetenv("EVOKA_SIM_PACING");
}

TEST_F(WaveBackend, NoWaveDevicesNoBackendButTheCardDatabase) {
    char name[] = "/tmp/evoka_tolk_XXXXXX";
    const int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    FILE* f = fdopen(fd, "w");
    std::fputs("[CardType0]\nName=Simulated Subject\nbits=24\nnbps=4\n\n", f);
    std::fclose(f);
    setenv("TOLK.CFG", name, 1);
    io_reset();
    install({});
    EXPECT_EQ(io_num_dev(), 0);
    EXPECT_EQ(io_open(0, 48000, 2, 2, 0, 0), 1);
    EXPECT_STREQ(card_table[0].Name, "Simulated Subject") << "the database was read all the same";
    unsetenv("TOLK.CFG");
    std::remove(name);
}

// A prepare that fails (here the device has gone when prepare reopens it) is reported, and the
// device streams again once it is back.
TEST_F(WaveBackend, FailedPrepareLeavesTheDeviceFree) {
    const int device = device_named("Simulated Subject");
    make_run(2, 256);
    const io_fmt fmt{4, 0};
    ASSERT_EQ(io_set_fmt(device, &fmt), 0);
    ASSERT_EQ(io_open(device, 48000, 2, 2, 0, 0), 0);
    install({});  // the reopen inside prepare now finds no device
    EXPECT_EQ(io_prepare(device, run.in_ptr.data(), run.out_ptr.data(), run.sizes, 2, 0), 206);
    install({sim_card_entry(sim_main_card())});
    EXPECT_GT(start_run(device, 48000, 2, 256), 0);
    EXPECT_GE(poll_until(device, 4), 4);
    io_close(device);
    EXPECT_EQ(run.mismatches, 0);
}

// Real-time pacing: 50 segments take 50 segment durations, and a caller that keeps up sees no
// xrun.
// A busy machine can stall the polling thread for longer than the ring lasts; such a run is
// repeated (a card that drifts or runs fast fails every attempt).
TEST_F(WaveBackend, RealTimeRunKeepsTime) {
    const sim_config real_time{sim_real_time, "loopback", 5};
    sim_override_config(sim_main_card(), &real_time);
    const int device = device_named("Simulated Subject");
    double ms = 0;
    int xruns = -1, segments = 0;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const auto t0 = std::chrono::steady_clock::now();
        ASSERT_EQ(start_run(device, 44100, 2, 882), 44100);  // 20 ms segments
        segments = poll_until(device, 50);
        ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                 .count();
        xruns = io_device_of(device)->xrun_count;
        io_close(device);
        EXPECT_GE(ms, 1000 * 0.98) << "faster than real time";
        EXPECT_EQ(run.mismatches, 0);
        if (segments >= 50 && xruns == 0 && ms <= 1000 * 1.05) break;
    }
    EXPECT_GE(segments, 50);
    EXPECT_EQ(xruns, 0);
    EXPECT_LE(ms, 1000 * 1.05);
}

}  // namespace
