// The bridge against the scripted backend: segments finish when the test says, the input is what
// the test records, and the output is read back as the device would play it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "bridge_fixture.h"
#include "dsp/bridge_state.h"
#include "platform/clock.h"
#include "reset_all.h"
#include "tolk/script_backend.h"
#include "tolk/tolk.h"

namespace {

// What the scripted device played and what it records, per finished segment.
struct device_log {
    int finished = 0;
    std::vector<std::vector<int32_t>> played;  // frames x 2, interleaved
    std::function<int32_t(int segment, int i, int c)> input = [](int, int, int) { return 0; };
};
device_log dev;

void finish_segment(io_device& d, int k) {
    const int n = d.sizes[k];
    const auto* out = static_cast<const int32_t*>(d.out_buf[k]);
    auto* in = static_cast<int32_t*>(d.in_buf[k]);
    dev.played.emplace_back(out, out + 2 * n);
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < 2; ++c)
            in[2 * i + c] = dev.input(dev.finished, i, c);
    dev.finished += 1;
}

struct bridge_script : ::testing::Test {
    void SetUp() override {
        reset_all();
        script_reset();
        dev = device_log{};
        script[0].names = {"Layla3G"};
        script[0].on_finish = finish_segment;
        script[0].log_seg_done = false;
        ASSERT_EQ(dsp_select("1"), 0);
    }
    void TearDown() override {
        clock_use_process();
        reset_all();
    }
    // Finishes one segment and polls once.
    static void step() {
        script_finish(0, 1);
        dsp_poll();
    }
    static bool streaming() { return bridge.running != 0; }
};

TEST_F(bridge_script, a_block_without_points_or_sweeps_starts_nothing) {
    for (run_shape r : {run_shape{0, 5}, run_shape{8, 0}}) {
        arm(r);
        EXPECT_EQ(dsp_run(0), 0);
        EXPECT_EQ(script_take_calls(0), "");  // nothing opened
        for (int i = 0; i < 3; ++i) {
            script_finish(0);
            EXPECT_EQ(dsp_poll(), 0);
        }
        uint16_t left = 99;
        dsp_remaining(&left);
        EXPECT_EQ(left, 0);  // a loop waiting for the sweeps ends
        EXPECT_EQ(dsp_run(1), 0);
        EXPECT_EQ(dsp_last_error().code, DSP_NO_RUN);
        EXPECT_STREQ(dsp_last_error().line1, "");
    }
}

TEST_F(bridge_script, run_calls_the_library_in_order_and_answers_the_previous_active_flag) {
    arm({8, 2});
    EXPECT_EQ(dsp_run(0), 0);
    EXPECT_EQ(script_take_calls(0),
              "open 0, prepare 0, xfer 0 0, xfer 0 1, start 0");  // primed with two segments
    EXPECT_EQ(dsp_run(0), 1);  // already active: no second set-up
    EXPECT_EQ(script_take_calls(0), "");
    EXPECT_EQ(dsp_run(1), 1);
    EXPECT_EQ(script_take_calls(0), "stop 0, close 0");
    EXPECT_EQ(dsp_run(1), 0);
    EXPECT_EQ(script_take_calls(0), "");
}

TEST_F(bridge_script, skipped_segment_is_played_not_summed_and_the_run_closes_after_twelve) {
    write_stimulus(0, std::vector<int16_t>(8, 100));
    dev.input = [](int s, int, int c) { return (s + 1) * 256 * (c + 1); };  // counts s + 1
    arm({8, 10, 1});
    dsp_run(0);
    std::vector<int> remaining;
    while (streaming() && dev.finished < 20) {
        step();
        uint16_t left = 0;
        dsp_remaining(&left);
        remaining.push_back(left);
    }
    EXPECT_EQ(dev.finished, 12);  // closed once 12 segments completed
    const std::vector<int> want = {10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 0};
    EXPECT_EQ(remaining, want);  // segment 0 is not counted; nothing remains after segment 10
    for (int s = 0; s < 12; ++s)
        EXPECT_EQ(dev.played[size_t(s)][0], s < 11 ? 100 * 65537 : 0) << "segment " << s;
    // Summed: segments 1 .. 10, recording 2 .. 11 counts (twice that on channel B).
    EXPECT_EQ(read_sum(0, 8), std::vector<int32_t>(8, 65));
    EXPECT_EQ(read_sum(1, 8), std::vector<int32_t>(8, 130));
    EXPECT_EQ(dsp_run(1), 1);  // still active until the driver stops it
}

TEST_F(bridge_script, record_and_monitor_span_the_run_unless_the_monitor_index_is_past_the_end) {
    // Channel A records 10 s + i counts in segment s, channel B the negative.
    struct monitor_case {
        int monitor;
        std::array<int16_t, 4> record;
        std::vector<int16_t> trace_a;
    } cases[] = {
        {3, {27, 0, 0, -27}, {3, 13, 23}},  // the whole run; one sample per segment
        {8, {27, 20, -20, -27}, {}},        // never fills: the last segment only
    };
    for (const auto& c : cases) {
        SetUp();
        dev.input = [](int s, int i, int ch) { return (ch ? -256 : 256) * (10 * s + i); };
        arm({8, 3, 0, c.monitor});
        dsp_run(0);
        while (streaming() && dev.finished < 10)
            step();
        dsp_run(1);
        EXPECT_EQ(read_record(), c.record) << "monitor " << c.monitor;
        const std::vector<int16_t> trace_a = read_monitor(0), trace_b = read_monitor(1);
        for (size_t m = 0; m < c.trace_a.size(); ++m) {
            EXPECT_EQ(trace_a[m], c.trace_a[m]);
            EXPECT_EQ(trace_b[m], -c.trace_a[m]);
        }
        // The fourth segment completes after the last sweep was summed: it leaves no trace.
        EXPECT_EQ(trace_a[c.trace_a.size()], 0);
    }
}

TEST_F(bridge_script, input_is_scaled_by_a_256th_truncated_and_its_low_16_bits_are_recorded) {
    struct input_case {
        int32_t sample;
        int32_t sum;    // one sweep
        int16_t low16;  // record and monitor
    } cases[] = {
        {70000 * 256, 70000, 4464},
        {-70000 * 256, -70000, -4464},
        {257, 1, 1},
        {-257, -1, -1},  // toward zero
        {255, 0, 0},
        {-255, 0, 0},
        {INT32_MAX, 8388608, 0},  // the float conversion rounds up to 2^31
        {INT32_MIN, -8388608, 0},
    };
    for (const auto& c : cases) {
        dev.input = [&c](int, int, int) { return c.sample; };
        arm({4, 1, 0, 2});
        dsp_run(0);
        for (int i = 0; i < 3 && streaming(); ++i)
            step();
        dsp_run(1);
        EXPECT_EQ(read_sum(0, 4), std::vector<int32_t>(4, c.sum)) << c.sample;
        EXPECT_EQ(read_record()[0], c.low16) << c.sample;
        EXPECT_EQ(read_monitor(1)[0], c.low16) << c.sample;
    }
}

TEST_F(bridge_script, output_is_the_stimulus_times_the_scaled_factor_truncated) {
    const std::vector<int16_t> s1 = {32767, -32768, 1, -1, 100, -100, 0, 3};
    const std::vector<int16_t> s2 = {-1, 2, -3, 4, -5, 6, -7, 8};
    write_stimulus(0, s1);
    write_stimulus(1, s2);
    struct output_case {
        int mode;
        double level0, level1;
        std::vector<int32_t> ch0, ch1;
    } cases[] = {
        {2,
         1.0,
         1.0,
         {2147450879, INT32_MIN, 65537, -65537, 6553700, -6553700, 0, 196611},
         {-65537, 131074, -196611, 262148, -327685, 393222, -458759, 524296}},
        // 0.5 x 65537 = 32768.5 in 32-bit float; the products truncate toward zero
        {1,
         0.5,
         0.5,
         {1073725439, -1073758208, 32768, -32768, 3276850, -3276850, 0, 98305},
         std::vector<int32_t>(8, 0)},
    };
    for (const auto& c : cases) {
        arm({8, 1, 0, 0, c.mode});
        dsp_set_level(c.level0, 0);
        dsp_set_level(c.level1, 1);
        dev.played.clear();
        dsp_run(0);
        script_finish(0, 1);
        dsp_run(1);
        ASSERT_EQ(dev.played.size(), 1u);
        for (int i = 0; i < 8; ++i) {
            EXPECT_EQ(dev.played[0][size_t(2 * i)], c.ch0[size_t(i)]) << "mode " << c.mode;
            EXPECT_EQ(dev.played[0][size_t(2 * i + 1)], c.ch1[size_t(i)]) << "mode " << c.mode;
        }
    }
}

TEST_F(bridge_script, levels_are_clamped_and_rewriting_a_stimulus_resets_its_scale) {
    struct level_case {
        double level;
        int channel;
        float stored;
    } cases[] = {
        {0.0, 0, 1e-9f},
        {2.5, 1, 1.0f},
        {0.25, 0, 0.25f},
        {-3.0, 1, 1e-9f},
        {std::numeric_limits<double>::quiet_NaN(), 0, 1e-9f},
    };
    for (const auto& c : cases) {
        dsp_set_level(c.level, c.channel);
        EXPECT_EQ(bridge.stim_scale[c.channel], c.stored) << c.level;
    }
    dsp_set_level(0.5, 2);  // no such channel: nothing changes
    EXPECT_EQ(bridge.stim_scale[0], 1e-9f);
    EXPECT_EQ(bridge.stim_scale[1], 1e-9f);

    arm({8, 1});
    dsp_set_level(0.25, 0);
    dsp_set_level(0.25, 1);
    write_stimulus(0, std::vector<int16_t>(8, 7));
    EXPECT_EQ(bridge.stim_scale[0], 1.0f);  // stimulus 1 rewritten at its address
    EXPECT_EQ(bridge.stim_scale[1], 0.25f);
    arm({8, 1});
    EXPECT_EQ(bridge.stim_scale[1], 0.25f);  // the block is not a stimulus
    write_stimulus(1, std::vector<int16_t>(8, 7));
    EXPECT_EQ(bridge.stim_scale[1], 1.0f);
}

TEST_F(bridge_script, select_takes_a_number_a_name_or_a_preferred_card) {
    const char* long_name =
        "A wave card with a very long name that goes on and on, well beyond the eighty characters "
        "that the bridge keeps";
    struct select_case {
        const char* text;
        int device;
        const char* note;
    } cases[] = {
        {"3", 2, ""},         // leading digits: the number minus one
        {"2nd card", 1, ""},  //
        {"", 3, ""},          // "CardDeluxe Analog", found by name
        {nullptr, 3, ""},     //
        {"plain", 1, ""},     // a name
        {"1", 4, "1: using Gina24 ASIO in place of Default wave"},  // a 24-bit ASIO card wins
        {"Unknown", 4, "Unknown not found: using Gina24 ASIO"},     // so does no match
        {"0", 4, "0 not found: using Gina24 ASIO"},  // 0 - 1 < 0: looked up as a name
        {"99999999999999", 999999, ""},              // saturates; the set-up then fails to open it
    };
    script_reset();
    script[0].names = {"Default wave", "plain wave", long_name, "CardDeluxe Analog 1/2"};
    script[1].names = {"Gina24 ASIO"};
    EXPECT_EQ(dsp_set_mode(1), 0);
    for (const auto& c : cases) {
        bridge.stim_scale[0] = 0.5f;
        bridge.in_scale = 2.0f;
        EXPECT_EQ(dsp_select(c.text), 0) << (c.text ? c.text : "null");
        EXPECT_EQ(bridge.device, c.device) << (c.text ? c.text : "null");
        EXPECT_STREQ(dsp_device_note(), c.note) << (c.text ? c.text : "null");
        EXPECT_EQ(bridge.stim_scale[0], 1.0f);
        EXPECT_EQ(bridge.in_scale, 0.00390625f);
    }
    dsp_select("3");
    EXPECT_EQ(std::string(dsp_dev_name()), std::string(long_name).substr(0, 80));
    dsp_select("99");
    EXPECT_STREQ(dsp_dev_name(), "");

    script_reset();  // no preferred card at all: the first device
    script[0].names = {"Default wave", "plain wave"};
    dsp_select("Unknown");
    EXPECT_EQ(bridge.device, 0);
    EXPECT_STREQ(dsp_device_note(), "Unknown not found: using Default wave");

    script_reset();  // no devices
    EXPECT_EQ(dsp_set_mode(1), 1);
    EXPECT_EQ(dsp_select("1"), 1);
    EXPECT_STREQ(dsp_device_note(), "1 not found.");
}

// The simulated card plays a virtual patient: it is used only when the text names it, never as
// the fallback for a name that was not found nor by a number that happens to land on it.
TEST_F(bridge_script, the_simulated_card_is_used_only_when_named) {
    struct sim_case {
        std::vector<std::string> wave, asio;  // the devices listed
        const char* text;
        int result;  // of dsp_select
        int device;  // -1: the selection before stays
        const char* note;
    } cases[] = {
        {{"Simulated Subject"}, {}, "Simulated", 0, 0, ""},
        {{"Simulated Subject"}, {}, "simulated subject", 0, 0, ""},
        {{"Simulated Subject"}, {}, "NoSuchCard", 1, -1, "NoSuchCard not found."},
        {{"Simulated Subject"}, {}, "", 1, -1, "CardDeluxe Analog not found."},
        {{"Simulated Subject"}, {}, "1", 1, -1, "1 not found."},
        {{"plain wave", "Simulated Subject"},
         {},
         "NoSuchCard",
         0,
         0,
         "NoSuchCard not found: using plain wave"},
        {{"plain wave", "Simulated Subject"}, {}, "2", 0, 0, "2 not found: using plain wave"},
        {{"plain wave", "Simulated Subject"}, {}, "Simulated", 0, 1, ""},
        {{"Simulated Subject", "plain wave"},
         {},
         "NoSuchCard",
         0,
         1,
         "NoSuchCard not found: using plain wave"},
        {{"Simulated Subject", "plain wave"}, {}, "1", 0, 1, "1 not found: using plain wave"},
        // Named first in the list, it is not passed over for a preferred card.
        {{"Simulated Subject"}, {"Gina24 ASIO"}, "Simulated", 0, 0, ""},
        {{"Simulated Subject"},
         {"Gina24 ASIO"},
         "NoSuchCard",
         0,
         1,
         "NoSuchCard not found: using Gina24 ASIO"},
    };
    for (const sim_case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " among " + std::to_string(c.wave.size()) + "+" +
                     std::to_string(c.asio.size()));
        dsp_reset();
        script_reset();
        script[0].names = c.wave;
        script[1].names = c.asio;
        EXPECT_EQ(dsp_select(c.text), c.result);
        EXPECT_EQ(bridge.device, c.device);
        EXPECT_STREQ(dsp_device_note(), c.note);
    }
}

TEST_F(bridge_script, failed_starts_leave_their_lines_and_nothing_remaining) {
    struct failure_case {
        const char* what;
        std::function<void()> cause;
        run_shape shape;
        int code;
        const char* line1;
        const char* calls;
    } cases[] = {
        {"open",
         [] { script[0].open_result = 4; },
         {8, 5},
         3,
         "DSP error: can't open I/O device.",
         "open 0"},
        {"prepare",
         [] { script[0].prepare_result = -1; },
         {8, 5},
         206,
         "DSP error: io_prepare - failed low level prepare.",
         "open 0, prepare 0"},
        {"priming",
         [] { script[0].xfer_fail_at = 1; },
         {8, 5},
         -1,
         "DSP error: unknown error code.",
         "open 0, prepare 0, xfer 0 0, xfer 0 1, stop 0, close 0"},
        {"block", [] {}, {40000, 5}, 4, "DSP error: buffer beyond DSP memory.", ""},
        {"device", [] { bridge.device = 7; }, {8, 5}, 3, "DSP error: can't open I/O device.", ""},
    };
    for (const auto& c : cases) {
        SetUp();
        c.cause();
        arm(c.shape);
        EXPECT_EQ(dsp_run(0), 0) << c.what;
        EXPECT_EQ(script_take_calls(0), c.calls) << c.what;
        EXPECT_EQ(dsp_last_error().code, c.code) << c.what;
        EXPECT_STREQ(dsp_last_error().line1, c.line1) << c.what;
        EXPECT_EQ(dsp_last_error().line2, "error code = " + std::to_string(c.code)) << c.what;
        EXPECT_EQ(poll_until_done(3), 1) << c.what;  // nothing remains: no loop waits for ever
        EXPECT_EQ(dsp_run(1), 0) << c.what;          // never became active
    }
    // The next start tries again and clears the report.
    SetUp();
    script[0].open_result = 4;
    arm({8, 2});
    dsp_run(0);
    script[0].open_result = 0;
    EXPECT_EQ(dsp_run(0), 0);
    EXPECT_EQ(dsp_last_error().code, 0);
    EXPECT_STREQ(dsp_last_error().line1, "");
    EXPECT_EQ(dsp_run(1), 1);
}

TEST_F(bridge_script, a_stalled_device_ends_the_run_on_the_process_clock) {
    struct stall_case {
        int points;
        int rate;
        long long limit_ms;  // 20 sweeps, at least 2 s
    } cases[] = {{64, 48000, 2000}, {8192, 4000, 40960}};
    for (const auto& c : cases) {
        clock_use_manual();
        arm({c.points, 5});
        ASSERT_EQ(dsp_set_rate(c.rate), c.rate);
        dsp_run(0);
        step();  // one segment, then nothing more
        script_take_calls(0);
        clock_advance(c.limit_ms);
        dsp_poll();
        EXPECT_TRUE(streaming()) << c.points;
        uint16_t left = 0;
        dsp_remaining(&left);
        EXPECT_EQ(left, 4);
        clock_advance(1);
        dsp_poll();
        EXPECT_FALSE(streaming()) << c.points;
        EXPECT_EQ(script_take_calls(0), "stop 0, close 0");
        dsp_remaining(&left);
        EXPECT_EQ(left, 0);
        EXPECT_EQ(dsp_last_error().code, DSP_STALLED);
        EXPECT_STREQ(dsp_last_error().line1, "DSP error: I/O device stalled.");
        EXPECT_STREQ(dsp_last_error().line2, "error code = 5");
        EXPECT_EQ(dsp_run(1), 1);
    }
}

TEST_F(bridge_script, a_device_that_stops_streaming_under_the_run_ends_it) {
    arm({8, 5});
    dsp_run(0);
    step();
    io_stop(0);  // as if the library had let go of the device
    dsp_poll();
    EXPECT_FALSE(streaming());
    EXPECT_EQ(poll_until_done(1), 1);
    EXPECT_STREQ(dsp_last_error().line1, "DSP error: I/O device stopped.");
    EXPECT_STREQ(dsp_last_error().line2, "error code = 6");
}

TEST_F(bridge_script, a_poll_that_finds_the_whole_ring_done_counts_an_xrun_for_the_run) {
    arm({8, 6});
    dsp_run(0);
    step();
    EXPECT_EQ(dsp_xruns(), 0);
    script_finish(0, 2);  // both segments done before the bridge looked
    dsp_poll();
    EXPECT_EQ(dsp_xruns(), 1);
    dsp_run(1);
    EXPECT_EQ(dsp_xruns(), 1);  // the stopped run's count stays readable
    dsp_run(0);
    EXPECT_EQ(dsp_xruns(), 0);
}

TEST_F(bridge_script, rate_changes_reopen_only_when_the_rate_differs) {
    script[0].rate_mask = (1u << 14) | (1u << 17);  // 32000 and 48000
    EXPECT_EQ(dsp_near_rate(47000), 48000);         // before any open: the whole table
    EXPECT_EQ(dsp_set_rate(48000), 48000);
    EXPECT_EQ(script_take_calls(0), "open 0");
    EXPECT_EQ(dsp_set_rate(48000), 48000);
    EXPECT_EQ(script_take_calls(0), "");
    EXPECT_EQ(dsp_near_rate(30000), 32000);
    EXPECT_EQ(dsp_set_rate(47000), 48000);  // the card's nearest
    EXPECT_EQ(script_take_calls(0), "close 0, open 0");

    arm({8, 4});
    dsp_run(0);
    step();
    EXPECT_EQ(dsp_set_rate(32000), 32000);  // a streaming run is shut down first
    EXPECT_FALSE(streaming());
    uint16_t left = 9;
    dsp_remaining(&left);
    EXPECT_EQ(left, 0);
    dsp_run(1);

    script[0].open_result = 1;
    EXPECT_EQ(dsp_set_rate(48000), 0);
    EXPECT_EQ(bridge.rate, 0.0);
    script[0].open_result = 0;
    script[0].rate_mask = 0;
    dsp_run(0);  // opens at the library's fallback
    EXPECT_EQ(bridge.rate, 44100.0);
    dsp_run(1);
}

// The block of a run with its buffers where the test puts them.
void arm_at(int points, int mode, uint16_t stim0, uint16_t stim1, uint16_t sum0, uint16_t sum1,
            int skip = 0) {
    dsp_param_block b{};
    b.output_mode = uint16_t(mode);
    b.points = uint16_t(points);
    b.sweeps = 100;
    b.stimulus[0] = stim0;
    b.stimulus[1] = stim1;
    b.sum[0] = sum0;
    b.sum[1] = sum1;
    b.map = 3;
    b.monitor_index = 1;
    b.skip = uint16_t(skip);
    b.bridge_mode = 1;
    uint16_t words[dsp_param_words];
    dsp_params_to_words(b, words);
    dsp_write(dsp_param_address, dsp_param_words, words);
}

// What output c of a sweep must be, computed afresh from the memory and the levels now.
std::vector<int32_t> fresh_output(int c) {
    const int n = bridge.points;
    std::vector<int32_t> want(size_t(n), 0);
    if (c == 1 && bridge.mode != 2) return want;
    const float gain = bridge.stim_scale[c] * bridge.out_factor;
    for (int i = 0; i < n; ++i) {
        const double v = double(bridge.stimulus[c][i]) * double(gain);
        want[size_t(i)] = int32_t(std::clamp(v, -2147483648.0, 2147483647.0));
    }
    return want;
}

// The output callback for a sweep of the run against the fresh computation, on both outputs.
void expect_fresh_output(int segment, const char* after) {
    dsp_out_segment(segment);
    const int n = bridge.points;
    for (int c = 0; c < 2; ++c) {
        const auto* out = static_cast<const int32_t*>(bridge.out_ptr[(segment % 2) * 2 + c]);
        EXPECT_EQ(std::vector<int32_t>(out, out + n), fresh_output(c))
            << "after " << after << ", output " << c << ", segment " << segment;
    }
}

void write_words(int address, const std::vector<uint16_t>& words) {
    ASSERT_EQ(dsp_write(address, int(words.size()), words.data()), 0);
}

TEST_F(bridge_script, the_kept_output_follows_every_change_of_its_stimulus_level_and_block) {
    std::mt19937 random(36);
    std::uniform_int_distribution<int> any(0, 65535);
    auto noise = [&](int n) {
        std::vector<uint16_t> w(static_cast<size_t>(n));
        for (auto& v : w)
            v = uint16_t(any(random));
        return w;
    };
    constexpr int n = 64;
    write_words(stim_at[0], noise(n));
    write_words(stim_at[1], noise(n));
    arm_at(n, 2, stim_at[0], stim_at[1], sum_at[0], sum_at[1]);
    dsp_set_level(0.7, 0);
    dsp_set_level(0.2, 1);
    ASSERT_EQ(dsp_run(0), 0);
    ASSERT_TRUE(streaming());
    int segment = 2;
    expect_fresh_output(segment++, "the start");
    expect_fresh_output(segment++, "a sweep that copies the kept output");
    EXPECT_TRUE(bridge.kept[0].valid && bridge.kept[1].valid);  // the outputs were kept

    // Words written into a stimulus away from its address (its level stays), over its last
    // word only, over both stimuli at once, and just before it (nothing it was computed from).
    write_words(stim_at[0] + 10, noise(5));
    expect_fresh_output(segment++, "a write inside stimulus 1");
    write_words(stim_at[0] + n - 1, noise(3));
    expect_fresh_output(segment++, "a write over the last word of stimulus 1");
    write_words(stim_at[1] - 2, noise(4));
    expect_fresh_output(segment++, "a write over the first words of stimulus 2");
    write_words(stim_at[0], noise(n));  // at its address: its level back to 1
    EXPECT_EQ(bridge.stim_scale[0], 1.0f);
    expect_fresh_output(segment++, "stimulus 1 rewritten at its address");
    dsp_set_level(0.01, 0);
    expect_fresh_output(segment++, "a level change of output 0");
    dsp_set_level(1.0, 1);
    expect_fresh_output(segment++, "a level change of output 1");
    dsp_out_segment(bridge.stop_index);  // silence after the run's last sweep
    for (int c = 0; c < 2; ++c) {
        const auto* out =
            static_cast<const int32_t*>(bridge.out_ptr[(bridge.stop_index % 2) * 2 + c]);
        EXPECT_EQ(std::vector<int32_t>(out, out + n), std::vector<int32_t>(n, 0));
    }
    expect_fresh_output(segment++, "a silent sweep");

    // Another block: other stimuli, another size, output 1 silent, then both again.
    dsp_run(1);
    write_words(4000, noise(2 * n));
    arm_at(2 * n, 1, 4000, 4000 + n, sum_at[0], sum_at[1]);
    ASSERT_EQ(dsp_run(0), 0);
    expect_fresh_output(segment++, "a block of another size and one output");
    dsp_run(1);
    arm_at(2 * n, 2, 4000 + n, 4000, sum_at[0], sum_at[1]);
    ASSERT_EQ(dsp_run(0), 0);
    expect_fresh_output(segment++, "a block with the stimuli swapped");

    // The run's own writes: sum A over all of stimulus 1 and sum B over the second half of
    // stimulus 2; then stimulus 1 over the record and both monitor traces in sweeps that are
    // skipped, so that only those change. Each sweep changes words the outputs came from.
    struct own_writes {
        int points;
        uint16_t stim0, stim1, sum0, sum1;
        int skip;
        const char* after;
    } runs[] = {
        {512, 1000, 3000, 1000 - 512, 3000 + 256, 0, "a sweep summed over the stimuli"},
        {34000, 65000, 0, 0, 0, 10, "a sweep recorded over stimulus 1"},
    };
    for (const auto& r : runs) {
        dsp_run(1);
        write_words(r.stim0, noise(r.points));
        write_words(r.stim1, noise(r.points));
        arm_at(r.points, 2, r.stim0, r.stim1, r.sum0, r.sum1, r.skip);
        ASSERT_EQ(dsp_run(0), 0);
        for (int k = 0; k < 4; ++k) {
            auto* in = static_cast<int32_t*>(bridge.in_ptr[k]);
            for (int i = 0; i < r.points; ++i)
                in[i] = ((i * 7919 + k * 31) % 65536 - 32768) * 256;
        }
        for (int s = 0; s < 4; ++s) {
            dsp_in_segment(s);
            expect_fresh_output(s + 2, r.after);
        }
    }
    dsp_run(1);
}

TEST_F(bridge_script, a_block_written_while_streaming_waits_for_the_next_start) {
    write_stimulus(0, std::vector<int16_t>(16, 10));
    dev.input = [](int, int, int) { return 512; };  // 2 counts
    arm({8, 2});
    dsp_run(0);
    arm({16, 9});
    while (streaming() && dev.finished < 10)
        step();
    EXPECT_EQ(dev.finished, 3);
    EXPECT_EQ(read_sum(0, 8), std::vector<int32_t>(8, 4));
    dsp_run(1);
    dsp_run(0);
    EXPECT_EQ(bridge.points, 16);
    EXPECT_EQ(bridge.sweeps, 9);
    dsp_run(1);
}

TEST_F(bridge_script, memory_words_outside_the_memory_are_refused) {
    const uint16_t words[3] = {1, 2, 3};
    uint16_t back[3] = {};
    EXPECT_EQ(dsp_write(dsp_memory_words - 3, 3, words), 0);
    EXPECT_EQ(dsp_read(dsp_memory_words - 3, 3, back), 0);
    EXPECT_EQ(back[2], 3);
    struct range_case {
        int address, count;
    } cases[] = {{dsp_memory_words - 2, 3}, {-1, 2}, {0, -1}, {dsp_memory_words, 1}};
    for (const auto& c : cases) {
        EXPECT_EQ(dsp_write(c.address, c.count, words), 1) << c.address;
        EXPECT_EQ(dsp_read(c.address, c.count, back), 1) << c.address;
    }
    EXPECT_EQ(dsp_memory[dsp_memory_words - 1], 3);  // nothing copied
    EXPECT_EQ(dsp_write(0, 1, nullptr), 1);
    EXPECT_EQ(dsp_memory_map(3), 3);
    EXPECT_EQ(dsp_memory_map(2), 0);
    EXPECT_EQ(dsp_out_gain(), 1.0);
    EXPECT_STREQ(dsp_version(), io_version());
}

}  // namespace
