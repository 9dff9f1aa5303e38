// The segment ring against the scripted backend: preparing and its limits, priming, polling,
// runs with and without an end, xruns, direct use of the caller's buffers, and the calling order
// the real-time bridge relies on.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "script_backend.h"
#include "tolk/tolk.h"

namespace {

// What the callbacks saw.
std::vector<int> inputs_seen;
// The callbacks are plain functions that get only a segment number, so they record into globals,
// which SetUp has to clear. The numbers run on past the ring: with two segments they continue 2,
// 3, 4 and do not go back to 0.
std::vector<int> outputs_seen;
int in_callback(int segment) {
    inputs_seen.push_back(segment);
    return 0;
}
int out_callback(int segment) {
    outputs_seen.push_back(segment);
    return 0;
}

// Caller buffers of a two-channel device, 32-bit integers, one buffer per segment and channel.
struct ring {
    static constexpr int frames = 8;
    int n_seg;
    // out_data takes its size from in_data, and members are initialised in the order of
    // declaration, so in_data has to stay first.
    std::vector<int32_t> in_data, out_data;
    std::vector<void*> in, out;
    std::vector<int> sizes;
    explicit ring(int segments)
        : n_seg(segments),
          in_data(static_cast<std::size_t>(segments) * 2 * frames),
          out_data(in_data.size()),
          sizes(static_cast<std::size_t>(segments), frames) {
        // Entry i is segment * 2 + channel and starts at word i * frames: segment 2, channel 1 is
        // entry 5, from word 40. The pointers lead into the two data vectors, which must not be
        // resized afterwards.
        for (int i = 0; i < segments * 2; ++i) {
            in.push_back(&in_data[static_cast<std::size_t>(i) * frames]);
            out.push_back(&out_data[static_cast<std::size_t>(i) * frames]);
        }
    }
    int32_t* out_channel(int k, int c) { return static_cast<int32_t*>(out[k * 2 + c]); }
    int32_t* in_channel(int k, int c) { return static_cast<int32_t*>(in[k * 2 + c]); }
};

struct engine_test : ::testing::Test {
    void SetUp() override {
        script_reset();
        script[0].names = {"Layla3G"};
        // Keeps the polling queries out of the call log, so the expected strings show only
        // opening, preparing, hand-overs and stops.
        script[0].log_seg_done = false;
        inputs_seen.clear();
        outputs_seen.clear();
        ASSERT_EQ(io_num_dev(), 1);
        const io_fmt words = {4, 0};
        // A format can be stored while the device is closed and it outlasts io_open, so
        // open_and_prepare does not set one.
        ASSERT_EQ(io_set_fmt(0, &words), 0);
    }
    void TearDown() override { io_reset(); }

    // Opens device 0 for two channels each way and prepares the ring with the callbacks.
    int open_and_prepare(ring& r, int total) {
        if (int e = io_open(0, 48000, 2, 2, 0, 0)) return e;
        // This has to come between the two calls: a device that is not open refuses callbacks, and
        // io_prepare already calls out_callback while it primes the ring.
        io_set_xfer(0, in_callback, out_callback);
        return io_prepare(0, r.in.data(), r.out.data(), r.sizes.data(), r.n_seg, total);
    }
};

TEST_F(engine_test, prepare_limits) {
    // One case names 1025 segments, so the array has that many entries.
    std::vector<int> sizes(1025, 4);
    EXPECT_EQ(io_prepare(0, nullptr, nullptr, sizes.data(), 2, 0), 201);
    ASSERT_EQ(io_open(0, 48000, 0, 1, 0, 0), 0);
    // The last accepted values are 1024 segments and a total of 1073741824, which is 2^30; one
    // more of either is refused. A total of 0 means a run without an end, and a negative one is an
    // error.
    struct limit_case {
        const int* sizes;
        int n_seg;
        int total;
        int code;
    } cases[] = {
        {sizes.data(), 1024, 0, 0},
        {sizes.data(), 1025, 0, 204},
        {sizes.data(), 2, 1073741824, 0},
        {sizes.data(), 2, 1073741825, 205},
        {nullptr, 2, 0, 203},
        {sizes.data(), 0, 0, 203},
        {sizes.data(), 2, -1, 205},
    };
    // An open device may be prepared again, so one io_open serves all the cases, also after a
    // refusal.
    for (const limit_case& c : cases) {
        EXPECT_EQ(io_prepare(0, nullptr, nullptr, c.sizes, c.n_seg, c.total), c.code)
            << c.n_seg << " " << c.total;
    }
    // One negative size anywhere in the ring is enough for a refusal, here that of segment 1.
    sizes[1] = -4;
    EXPECT_EQ(io_prepare(0, nullptr, nullptr, sizes.data(), 2, 0), 203);
}

TEST_F(engine_test, conversions_that_do_not_exist_refuse) {
    // No converter exists for three-byte words, so io_prepare refuses and the device stays
    // unprepared.
    script[0].bytes_per_sample = 3;
    ring r(2);
    EXPECT_EQ(open_and_prepare(r, 0), 202);
    EXPECT_EQ(io_device_of(0)->prepared, 0);

    // The reset drops the format stored by SetUp as well, which leaves the second device without
    // one.
    io_reset();
    script_reset();
    script[0].names = {"Layla3G"};
    ASSERT_EQ(io_open(0, 48000, 2, 2, 0, 0), 0);  // no format stored for this device
    EXPECT_EQ(io_prepare(0, r.in.data(), r.out.data(), r.sizes.data(), 2, 0), 202);
}

TEST_F(engine_test, prepare_primes_the_whole_ring) {
    ring r(3);
    ASSERT_EQ(open_and_prepare(r, 0), 0);
    // Priming asks for the output of each segment once, in order. No input callback runs, since
    // nothing has been recorded yet.
    EXPECT_EQ(outputs_seen, (std::vector<int>{0, 1, 2}));
    EXPECT_TRUE(inputs_seen.empty());
    EXPECT_EQ(script_take_calls(0), "open 0, prepare 0, xfer 0 0, xfer 0 1, xfer 0 2");
    EXPECT_EQ(io_cur_seg(0), -1);  // prepared, not started
    io_device* d = io_device_of(0);
    // Segment 0 is the next to finish and segment 3 the next to fill, one ring length ahead.
    EXPECT_EQ(d->current_seg, 0);
    EXPECT_EQ(d->next_seg, 3);
}

TEST_F(engine_test, failed_low_level_prepare_leaves_a_closed_record) {
    script[0].prepare_result = -1;
    ring r(2);
    // Unlike a failed open, a failed low-level prepare keeps the record, but with open set to 0.
    // io_prepare then answers 201, as for a device that was not opened.
    EXPECT_EQ(open_and_prepare(r, 0), 206);
    ASSERT_NE(io_device_of(0), nullptr);
    EXPECT_EQ(io_device_of(0)->open, 0);
    script_take_calls(0);
    EXPECT_EQ(io_stop(0), 0);
    EXPECT_EQ(io_close(0), 0);
    EXPECT_EQ(script_take_calls(0), "");  // both ignore the record
    EXPECT_EQ(io_prepare(0, r.in.data(), r.out.data(), r.sizes.data(), 2, 0), 201);

    script[0].prepare_result = 0;
    EXPECT_EQ(open_and_prepare(r, 0), 0);  // the next open discards it
    EXPECT_EQ(io_device_of(0)->open, 1);
}

TEST_F(engine_test, failed_priming_gives_minus_one) {
    // The second hand-over fails. The log shows that it was tried and that the device was stopped
    // after it, and io_start finds nothing prepared.
    script[0].xfer_fail_at = 1;
    ring r(2);
    EXPECT_EQ(open_and_prepare(r, 0), -1);
    EXPECT_EQ(io_start(0), 301);
    EXPECT_EQ(script_take_calls(0), "open 0, prepare 0, xfer 0 0, xfer 0 1, stop 0");
}

TEST_F(engine_test, endless_run_streams_until_stopped) {
    ring r(2);
    ASSERT_EQ(open_and_prepare(r, 0), 0);
    ASSERT_EQ(io_start(0), 0);
    int polls = 0;
    // Each pass finishes one segment and the poll refills it, so the two segments are not both
    // done at once and no xrun is counted. After 5000 polls 5002 segments have been filled, the
    // last being number 5001.
    for (; polls < 5000; ++polls) {
        script_finish(0, 1);
        ASSERT_EQ(io_cur_seg(0), polls + 1);
    }
    EXPECT_EQ(static_cast<int>(inputs_seen.size()), 5000);
    EXPECT_EQ(inputs_seen.back(), 4999);
    EXPECT_EQ(outputs_seen.back(), 5001);  // always a ring ahead
    EXPECT_EQ(io_device_of(0)->xrun_count, 0);
    io_stop(0);
    EXPECT_EQ(io_cur_seg(0), -1);
}

TEST_F(engine_test, run_of_total_t_stops_at_t_with_silence_after_it) {
    const int total = 5;
    ring r(2);
    std::vector<int32_t> played;  // first word of every segment the device finished
    // The hook gets a ring index, not a running segment number. The device is interleaved, so
    // out_buf[k] holds both channels of that segment.
    script[0].on_finish = [&](io_device& d, int k) {
        played.push_back(static_cast<const int32_t*>(d.out_buf[k])[0]);
    };
    // The marker is nonzero so that it differs from silence. It has to be stored before
    // io_prepare, which converts the caller's buffers while priming.
    for (int32_t& v : r.out_data)
        v = 7 << 16;
    ASSERT_EQ(open_and_prepare(r, total), 0);
    ASSERT_EQ(io_start(0), 0);

    // Priming fills segments 0 and 1, and each poll then refills the segment two ahead. Finishing
    // segment 3 queues segment 5, and finishing segment 4 brings the count to 5 and ends the run.
    // The next pass still plays segment 5, and the remaining passes find nothing queued.
    for (int i = 0; i < 20; ++i) {
        script_finish(0, 1);
        io_cur_seg(0);
    }
    EXPECT_EQ(io_cur_seg(0), total);
    EXPECT_EQ(inputs_seen, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(outputs_seen, (std::vector<int>{0, 1, 2, 3, 4}));

    // Segment 5 was refilled while the run was still on: silence, handed over and played.
    // Segment 6 was refilled after the end: silence, never handed over.
    const int s = 7 << 16;
    EXPECT_EQ(played, (std::vector<int32_t>{s, s, s, s, s, 0}));
    io_device* d = io_device_of(0);
    EXPECT_EQ(d->next_seg, total + 2);
    std::string calls = script_take_calls(0);
    // Counts the hand-overs by counting the word "xfer" in the log: segments 0 to 5, which is one
    // more than the total.
    int handed_over = 0;
    for (std::size_t at = calls.find("xfer"); at != std::string::npos;
         at = calls.find("xfer", at + 1)) {
        ++handed_over;
    }
    EXPECT_EQ(handed_over, total + 1) << calls;
    // Ring index 1 last held segment 5 and ring index 0 segment 6, so both must be silent in both
    // channels.
    for (int k = 0; k < 2; ++k) {
        auto* words = static_cast<const int32_t*>(d->out_buf[k]);
        for (int i = 0; i < 2 * ring::frames; ++i)
            EXPECT_EQ(words[i], 0) << k << " " << i;
    }

    // Done flags left over from the last pass do not move the count on.
    ASSERT_TRUE(script[0].done[0] && script[0].done[1]);
    EXPECT_EQ(io_cur_seg(0), total);
    EXPECT_EQ(d->xrun_count, 0);
}

TEST_F(engine_test, total_shorter_than_the_ring) {
    ring r(4);
    ASSERT_EQ(open_and_prepare(r, 2), 0);
    // The output callback is not asked for segments 2 and 3, which lie past the total, yet all
    // four buffers of the ring are handed to the backend.
    EXPECT_EQ(outputs_seen, (std::vector<int>{0, 1}));
    EXPECT_EQ(script_take_calls(0), "open 0, prepare 0, xfer 0 0, xfer 0 1, xfer 0 2, xfer 0 3");
    ASSERT_EQ(io_start(0), 0);
    // Without a count this finishes everything queued, here all four segments. The reported count
    // still stops at the total of 2, and the fully finished ring does not count as an xrun.
    script_finish(0);
    EXPECT_EQ(io_cur_seg(0), 2);
    EXPECT_EQ(inputs_seen, (std::vector<int>{0, 1}));
    EXPECT_EQ(io_device_of(0)->xrun_count, 0);
}

TEST_F(engine_test, whole_ring_done_counts_an_xrun) {
    ring r(4);
    ASSERT_EQ(open_and_prepare(r, 0), 0);
    ASSERT_EQ(io_start(0), 0);
    script_finish(0, 3);
    // Besides counting to 3, this poll refills and queues segments 4, 5 and 6 behind segment 3.
    EXPECT_EQ(io_cur_seg(0), 3);
    EXPECT_EQ(io_device_of(0)->xrun_count, 0);
    script_finish(0);  // the one left and the three queued since: four, the whole ring
    EXPECT_EQ(io_cur_seg(0), 7);
    // All four segments were done before the poll came, so the device had nothing left to play.
    // One such poll adds one xrun, and polling again without new finished segments adds none.
    EXPECT_EQ(io_device_of(0)->xrun_count, 1);
    EXPECT_EQ(io_cur_seg(0), 7);
    EXPECT_EQ(io_device_of(0)->xrun_count, 1);
    // -2 marks a number without a device, apart from the -1 of a device that is not running.
    EXPECT_EQ(io_cur_seg(1), -2);
    EXPECT_EQ(io_cur_seg(-1), -2);
}

TEST_F(engine_test, interleaved_device_converts_both_ways) {
    ring r(2);
    script[0].on_finish = [](io_device& d, int k) {
        // The device records frame j of channel c as 1000 x k + 10 x j + c, interleaved.
        auto* words = static_cast<int32_t*>(d.in_buf[k]);
        for (int j = 0; j < ring::frames; ++j) {
            for (int c = 0; c < 2; ++c)
                words[j * 2 + c] = 1000 * k + 10 * j + c;
        }
    };
    // The channels differ in sign, so swapped channels would show. The values have to be in place
    // before io_prepare converts them during priming.
    for (int k = 0; k < 2; ++k) {
        for (int j = 0; j < ring::frames; ++j) {
            r.out_channel(k, 0)[j] = -(100 * k + j);
            r.out_channel(k, 1)[j] = 100 * k + j;
        }
    }
    ASSERT_EQ(open_and_prepare(r, 0), 0);
    io_device* d = io_device_of(0);
    EXPECT_NE(d->in_buf, static_cast<void* const*>(r.in.data()));
    auto* played = static_cast<const int32_t*>(d->out_buf[1]);
    EXPECT_EQ(played[0], -100);
    EXPECT_EQ(played[1], 100);
    // Word 7 is frame 3 of channel 1 in segment 1: 100 * 1 + 3.
    EXPECT_EQ(played[2 * 3 + 1], 103);

    ASSERT_EQ(io_start(0), 0);
    script_finish(0, 1);
    ASSERT_EQ(io_cur_seg(0), 1);
    // Only ring index 0 has finished, so the term 1000 * k is zero and frame j reads 10 * j and 10
    // * j + 1.
    for (int j = 0; j < ring::frames; ++j) {
        EXPECT_EQ(r.in_channel(0, 0)[j], 10 * j);
        EXPECT_EQ(r.in_channel(0, 1)[j], 10 * j + 1);
    }
}

TEST_F(engine_test, matching_buffers_are_used_directly) {
    script[0].interleaved = 0;  // one buffer per channel, 4-byte words: the caller's format
    ring r(2);
    // Entry k * 2 + 1 is channel 1 of that segment. With direct use the device writes straight
    // into the caller's memory, so the 42 arrives without a conversion.
    script[0].on_finish = [](io_device& d, int k) {
        static_cast<int32_t*>(d.in_buf[k * 2 + 1])[3] = 42;
    };
    ASSERT_EQ(open_and_prepare(r, 0), 0);
    io_device* d = io_device_of(0);
    // The caller's pointer array itself is in use, not a copy, so the array has to outlive the
    // device's use of it.
    EXPECT_EQ(d->in_buf, static_cast<void* const*>(r.in.data()));
    EXPECT_EQ(d->out_buf, static_cast<void* const*>(r.out.data()));
    EXPECT_EQ(d->n_in_buf, 4);
    ASSERT_EQ(io_start(0), 0);
    script_finish(0, 1);
    io_cur_seg(0);
    EXPECT_EQ(r.in_channel(0, 1)[3], 42);

    // A missing caller buffer rules direct use out.
    r.in[3] = nullptr;
    ASSERT_EQ(io_prepare(0, r.in.data(), r.out.data(), r.sizes.data(), 2, 0), 0);
    // One absent buffer, here segment 1 of channel 1, is enough to make the library fall back on
    // buffers of its own.
    EXPECT_NE(io_device_of(0)->in_buf, static_cast<void* const*>(r.in.data()));
}

TEST_F(engine_test, mono_opened_as_stereo) {
    // The backend opens two device channels for the one requested, so a converter for differing
    // channel counts is needed.
    script[0].widen_mono = true;
    int32_t in0[4] = {};
    int32_t out0[4] = {1, 2, 3, 4};
    void* in[] = {in0};
    void* out[] = {out0};
    int sizes[] = {4};
    script[0].on_finish = [](io_device& d, int) {
        auto* words = static_cast<int32_t*>(d.in_buf[0]);
        for (int i = 0; i < 8; ++i)
            words[i] = i;
    };
    ASSERT_EQ(io_open(0, 48000, 1, 1, 0, 0), 0);
    io_device* d = io_device_of(0);
    EXPECT_EQ(d->in_count, 2);
    EXPECT_EQ(d->out_mask, 3);
    // The ring has a single segment and no callbacks are set; io_prepare accepts both.
    ASSERT_EQ(io_prepare(0, in, out, sizes, 1, 0), 0);
    auto* played = static_cast<const int32_t*>(d->out_buf[0]);
    // Each caller sample goes into the left channel and a zero into the right.
    EXPECT_EQ((std::vector<int32_t>(played, played + 8)),
              (std::vector<int32_t>{1, 0, 2, 0, 3, 0, 4, 0}));
    ASSERT_EQ(io_start(0), 0);
    script_finish(0, 1);
    io_cur_seg(0);
    // The device frames are (0, 1), (2, 3) and so on, and the caller gets the first word of each.
    EXPECT_EQ((std::vector<int32_t>(in0, in0 + 4)), (std::vector<int32_t>{0, 2, 4, 6}));
}

TEST_F(engine_test, output_only_device_skips_input_but_counts) {
    ring r(2);
    ASSERT_EQ(io_open(0, 48000, 0, 2, 0, 0), 0);
    io_set_xfer(0, in_callback, out_callback);
    ASSERT_EQ(io_prepare(0, r.in.data(), r.out.data(), r.sizes.data(), 2, 0), 0);
    // The input buffers passed to io_prepare are ignored because the device was opened without
    // input channels.
    EXPECT_EQ(io_device_of(0)->user_in, nullptr);
    ASSERT_EQ(io_start(0), 0);
    script_finish(0, 2);
    // The count moves on with the output alone: segments 0 and 1 finish, and 2 and 3 are filled in
    // their place.
    EXPECT_EQ(io_cur_seg(0), 2);
    EXPECT_TRUE(inputs_seen.empty());
    EXPECT_EQ(outputs_seen, (std::vector<int>{0, 1, 2, 3}));
}

TEST_F(engine_test, calling_order_of_the_bridge) {
    ring r(2);
    const io_fmt words = {4, 0};
    ASSERT_EQ(io_set_fmt(0, &words), 0);
    ASSERT_EQ(io_open(0, 48000, 2, 2, 0, 0), 0);
    EXPECT_EQ(io_get_rate(0), 48000.0);
    ASSERT_EQ(io_set_xfer(0, in_callback, out_callback), 0);
    ASSERT_EQ(io_prepare(0, r.in.data(), r.out.data(), r.sizes.data(), 2, 0), 0);
    ASSERT_EQ(io_start(0), 0);
    // Switched on only now, so that the log also shows how a poll walks the ring.
    script[0].log_seg_done = true;
    EXPECT_EQ(io_cur_seg(0), 0);  // nothing finished yet
    script_finish(0, 1);
    EXPECT_EQ(io_cur_seg(0), 1);
    EXPECT_EQ(io_stop(0), 0);
    EXPECT_EQ(io_close(0), 0);
    // The first poll finds ring index 0 unfinished and stops there. The second finds it done,
    // refills and hands it over, then asks for index 1 and stops because that one is still
    // pending.
    EXPECT_EQ(script_take_calls(0),
              "open 0, prepare 0, xfer 0 0, xfer 0 1, start 0, seg_done 0 0, seg_done 0 0, "
              "xfer 0 0, seg_done 0 1, stop 0, close 0");
    EXPECT_EQ(inputs_seen, (std::vector<int>{0}));
    EXPECT_EQ(outputs_seen, (std::vector<int>{0, 1, 2}));
    // A normal close removes the record, unlike a failed prepare, which leaves a closed one
    // behind.
    EXPECT_EQ(io_device_of(0), nullptr);
}

}  // namespace
