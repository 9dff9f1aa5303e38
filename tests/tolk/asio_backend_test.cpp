// The ASIO-type backend through the library on simulated drivers, switch by switch: the device
// list and its names, the latency drop, a segment that spans switches, outputs-only counting,
// channels of another sample type, segments lost while nobody polled, and the driver's messages.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/asio_sim.h"
#include "reset_all.h"
#include "tolk/card_db.h"
#include "tolk/io_backend.h"
#include "tolk/tolk.h"

namespace {

int32_t pattern(int segment, int i, int channel) {
    return int32_t((segment + 1) * 100000 + i * 10 + channel + 1);
}

// A run as the bridge makes one: 32-bit integers, one buffer per segment and channel, a ring of
// two segments, endless. The callbacks are plain functions, so the run is a global.
struct ring_run {
    int n_in, n_out, size;
    std::vector<std::vector<int32_t>> in, out;  // index segment x channels + channel
    std::vector<void*> in_ptr, out_ptr;
    int sizes[2];
    std::vector<std::vector<int32_t>> recorded;  // per segment: channel 0, then channel 1, ...
};
ring_run run;

int on_output(int s) {
    for (int c = 0; c < run.n_out; ++c)
        for (int i = 0; i < run.size; ++i)
            run.out[size_t(s % 2 * run.n_out + c)][size_t(i)] = pattern(s, i, c);
    return 0;
}

int on_input(int s) {
    std::vector<int32_t> set;
    for (int c = 0; c < run.n_in; ++c) {
        const auto& b = run.in[size_t(s % 2 * run.n_in + c)];
        set.insert(set.end(), b.begin(), b.end());
    }
    if (int(run.recorded.size()) == s) run.recorded.push_back(set);
    return 0;
}

const io_bootstrap* const asio_only[] = {&asio_bootstrap, nullptr};

struct asio_sim_backend : ::testing::Test {
    asio_sim_config cfg{};
    void SetUp() override {
        reset_all();
        std::strcpy(cfg.name, "Sim");
        cfg.inputs = cfg.outputs = 2;
        std::strcpy(cfg.out_names[0], "Analog 1 (1)");
        std::strcpy(cfg.out_names[1], "Analog 2 (2)");
        cfg.buffer_size = 256;
        cfg.rates[0] = 48000;
        cfg.rates[1] = 44100;
        cfg.n_rates = 2;
    }
    void TearDown() override { reset_all(); }

    static void install(std::vector<asio_sim_config*> drivers) {
        std::vector<asio_driver_entry> entries;
        for (asio_sim_config* c : drivers)
            entries.push_back(asio_sim_driver(c));
        io_reset();
        asio_host_install(entries.data(), int(entries.size()));
        io_use_backends(asio_only);
    }

    // Opens device 0 with n_in inputs and n_out outputs at 48 kHz, prepares a ring of two
    // segments of `size` and starts it.
    static void start(int n_in, int n_out, int size) {
        run = ring_run{n_in, n_out, size, {}, {}, {}, {}, {size, size}, {}};
        for (int k = 0; k < 2 * n_in; ++k)
            run.in.emplace_back(size_t(size));
        for (int k = 0; k < 2 * n_out; ++k)
            run.out.emplace_back(size_t(size));
        for (auto& b : run.in)
            run.in_ptr.push_back(b.data());
        for (auto& b : run.out)
            run.out_ptr.push_back(b.data());
        const io_fmt fmt{4, 0};
        ASSERT_EQ(io_set_fmt(0, &fmt), 0);
        ASSERT_EQ(io_open(0, 48000, n_in, n_out, 0, 0), 0);
        ASSERT_EQ(io_set_xfer(0, on_input, on_output), 0);
        ASSERT_EQ(io_prepare(0, run.in_ptr.data(), run.out_ptr.data(), run.sizes, 2, 0), 0);
        ASSERT_EQ(io_start(0), 0);
    }

    // Runs switches one at a time, polling after each, until segment `segments` is reached;
    // the switches it took (-1 beyond max).
    static int switches_until(int segments, int max) {
        for (int n = 1; n <= max; ++n) {
            asio_sim_run_switches(1);
            if (io_cur_seg(0) >= segments) return n;
        }
        return -1;
    }
};

TEST_F(asio_sim_backend, each_output_channel_of_each_driver_is_a_device_named_after_it) {
    asio_sim_config broken = cfg, line = cfg;
    std::strcpy(broken.name, "Broken");
    broken.refuse_init = true;
    std::strcpy(line.name, "Line");
    line.outputs = 1;
    std::strcpy(line.out_names[0], "Line (1)");
    line.rates[0] = 96000;
    line.n_rates = 1;
    install({&cfg, &broken, &line});

    ASSERT_EQ(io_num_dev(), 3) << "the driver that will not start lists nothing";
    const char* names[] = {"Analog 1 (1) ASIO", "Analog 2 (2) ASIO", "Line (1) ASIO"};
    char name[64];
    for (int d = 0; d < 3; ++d) {
        ASSERT_EQ(io_dev_name(d, name, sizeof name), 0);
        EXPECT_STREQ(name, names[d]);
    }
    EXPECT_STREQ(card_table[size_t(io_card_type(0))].Name, "Analog 1 (1) ASIO");
    EXPECT_EQ(io_find_dev(io_kind_asio), 0) << "the first device is of that 24-bit card type";

    // Both channels of the first driver open its channels 0 and 1, at a rate of its own.
    for (int d = 0; d < 2; ++d) {
        ASSERT_EQ(io_open(d, 44100, 0, 2, 0, 0), 0);
        EXPECT_EQ(io_get_rate(d), 44100.0);
        for (long c = 0; c < 2; ++c) {
            asio_channel_info info{};
            info.channel = c;
            ASSERT_EQ(asio_get_channel_info(&info), asio_ok);
            EXPECT_EQ(info.is_active, 1) << "device " << d << " channel " << c;
        }
        io_close(d);
    }
    ASSERT_EQ(io_open(2, 96000, 0, 1, 0, 0), 0);
    EXPECT_EQ(io_get_rate(2), 96000.0);
    io_close(2);
    EXPECT_EQ(io_open(2, 96000, 0, 2, 0, 0), IO_OPEN_ASIO_ERROR) << "it has one output";
    // It runs at 96 kHz only: asked for 48 kHz it opens at its own rate.
    ASSERT_EQ(io_open(2, 48000, 0, 1, 0, 0), 0);
    EXPECT_EQ(io_get_rate(2), 96000.0);
    io_close(2);
}

TEST_F(asio_sim_backend, the_first_samples_of_each_input_are_the_latency_rounded_to_256) {
    struct row {
        long in, out;
        int dropped;
    };
    for (const row& r : {row{300, 250, 512}, row{100, 100, 0}, row{256, 0, 256}}) {
        cfg.input_latency = r.in;
        cfg.output_latency = r.out;
        install({&cfg});
        start(2, 2, 256);
        ASSERT_GT(switches_until(2, 10), 0);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 256; ++i)
                ASSERT_EQ(run.recorded[0][size_t(c * 256 + i)], asio_sim_ramp(c, r.dropped + i))
                    << "latency " << r.in << " + " << r.out << " channel " << c << " sample " << i;
        io_close(0);
    }
}

TEST_F(asio_sim_backend, a_segment_of_1000_spans_four_switches_and_the_side_that_counts) {
    struct row {
        int inputs;
        long in_latency, out_latency;
        int switches;  // to the first completed segment
    };
    // Outputs only: counted as the output finishes, whatever the latency. With inputs: as the
    // input finishes, 512 samples later here.
    for (const row& r : {row{0, 300, 250, 4}, row{2, 0, 0, 4}, row{2, 300, 250, 6}}) {
        cfg.input_latency = r.in_latency;
        cfg.output_latency = r.out_latency;
        install({&cfg});
        start(r.inputs, 2, 1000);
        EXPECT_EQ(switches_until(1, 20), r.switches) << "inputs " << r.inputs;
        // The fourth switch played the last 232 samples of segment 0, then segment 1.
        for (int c = 0; c < 2; ++c) {
            EXPECT_EQ(asio_sim_played(c, 767), pattern(0, 767, c));
            EXPECT_EQ(asio_sim_played(c, 768), pattern(0, 768, c));
            EXPECT_EQ(asio_sim_played(c, 999), pattern(0, 999, c));
            EXPECT_EQ(asio_sim_played(c, 1000), pattern(1, 0, c));
            EXPECT_EQ(asio_sim_played(c, 1023), pattern(1, 23, c));
        }
        io_close(0);
    }
}

TEST_F(asio_sim_backend, a_loopback_lines_up_and_a_24_bit_channel_stays_silent) {
    cfg.loop_delay = 300;  // 256 of it compensated; the other 44 show as the card's own delay
    cfg.input_latency = 200;
    cfg.output_latency = 100;
    cfg.in_types[1] = cfg.out_types[1] = asio_int24_lsb;
    install({&cfg});
    start(2, 2, 256);
    ASSERT_GT(switches_until(6, 20), 0);
    for (int s = 0; s < 6; ++s) {
        for (int i = 0; i < 256; ++i) {
            const int32_t want = i >= 44 ? pattern(s, i - 44, 0)
                                 : s > 0 ? pattern(s - 1, 212 + i, 0)
                                         : 0;
            ASSERT_EQ(run.recorded[size_t(s)][size_t(i)], want) << "segment " << s << " " << i;
            ASSERT_EQ(run.recorded[size_t(s)][size_t(256 + i)], 0) << "the 24-bit input";
            ASSERT_EQ(asio_sim_played(1, s * 256 + i), 0) << "the 24-bit output";
        }
    }
}

TEST_F(asio_sim_backend, segments_lost_while_nobody_polled_are_counted_and_the_ring_resyncs) {
    install({&cfg});
    start(2, 2, 256);
    ASSERT_EQ(asio_sim_run_switches(5), 5);  // five segments finished, one poll
    EXPECT_EQ(io_cur_seg(0), 1);
    EXPECT_EQ(io_xruns(0), 4) << "each segment beyond the first was lost";
    EXPECT_EQ(io_cur_seg(0), 1) << "no further segment is reported without a switch";
    asio_sim_run_switches(1);
    EXPECT_EQ(io_cur_seg(0), 2);
    EXPECT_EQ(io_xruns(0), 4);
    // The sets handed on are the switch's latest ones, in step with its ring.
    for (int s = 0; s < 2; ++s)
        for (int c = 0; c < 2; ++c)
            EXPECT_EQ(run.recorded[size_t(s)][size_t(c * 256)], asio_sim_ramp(c, (4 + s) * 256));
}

TEST_F(asio_sim_backend, the_drivers_messages_end_the_run_or_count_an_xrun) {
    EXPECT_EQ(asio_sim_message(asio_selector_supported, 4), 0) << "no buffers, no callback";
    struct row {
        long selector;
        bool ends;
    };
    for (const row& r : {row{asio_reset_request, true}, row{asio_buffer_size_change, true},
                         row{asio_resync_request, false}}) {
        install({&cfg});
        start(2, 2, 256);
        ASSERT_GT(switches_until(1, 4), 0);
        EXPECT_EQ(asio_sim_message(r.selector, 128), 1);
        asio_sim_run_switches(1);
        EXPECT_EQ(io_cur_seg(0), r.ends ? -1 : 2) << "selector " << r.selector;
        EXPECT_EQ(io_cur_seg(0), r.ends ? -1 : 2) << "and stays so";
        EXPECT_EQ(io_xruns(0), r.ends ? 0 : 1);
        io_close(0);
    }
    install({&cfg});
    start(2, 2, 256);
    struct answer {
        long selector, value, result;
    };
    for (const answer& a :
         {answer{asio_selector_supported, 2, 1}, answer{1, 3, 1}, answer{1, 4, 1}, answer{1, 5, 1},
          answer{1, 7, 1}, answer{1, 10, 1}, answer{1, 9, 0}, answer{asio_engine_version, 0, 2},
          answer{asio_supports_time_info, 0, 1}, answer{asio_latencies_changed, 0, 1},
          answer{99, 0, 0}})
        EXPECT_EQ(asio_sim_message(a.selector, a.value), a.result)
            << "selector " << a.selector << " value " << a.value;
}

}  // namespace
