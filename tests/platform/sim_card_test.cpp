// The simulated card through the wave layer: formats, headers, fast and real-time pacing,
// sample alignment of the loopback world, seeds, settings and the list of worlds.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "platform/sim_card.h"
#include "sim/sim_loopback.h"
#include "sim/sim_subject.h"
#include "wave_test_support.h"

namespace {

// The card's tests hear the loopback: its answer is known sample for sample.
sim_config fast_config(uint64_t seed = 7) {
    return {sim_fast, "loopback", seed};
}

// One device: the main simulated card alone, with fixed settings.
class SimCard : public ::testing::Test {
  protected:
    void SetUp() override { use(fast_config()); }
    void TearDown() override {
        if (in) wave_in_close(in);
        if (out) wave_out_close(out);
        sim_override_config(sim_main_card(), nullptr);
        wave_reset();
    }
    void use(const sim_config& c) {
        sim_override_config(sim_main_card(), &c);
        const wave_card card = sim_card_entry(sim_main_card());
        wave_install_cards(&card, 1);
    }
    void open_both(int in_ch, int out_ch, int rate) {
        ASSERT_EQ(wave_in_open(&in, 0, wave_test_format(in_ch, rate), 0), wave_ok);
        ASSERT_EQ(wave_out_open(&out, 0, wave_test_format(out_ch, rate), 0), wave_ok);
        ASSERT_EQ(wave_out_pause(out), wave_ok);
    }
    void queue(test_buffer& i, test_buffer& o) {
        ASSERT_EQ(wave_in_prepare_header(in, &i.header), wave_ok);
        ASSERT_EQ(wave_out_prepare_header(out, &o.header), wave_ok);
        ASSERT_EQ(wave_in_add_buffer(in, &i.header), wave_ok);
        ASSERT_EQ(wave_out_write(out, &o.header), wave_ok);
    }
    void start() {
        ASSERT_EQ(wave_in_start(in), wave_ok);
        ASSERT_EQ(wave_out_restart(out), wave_ok);
    }
    // One fast run of one segment of silence, the card closed after it: what the inputs
    // recorded.
    std::vector<int32_t> record_silence(int rate, int frames) {
        open_both(2, 2, rate);
        test_buffer i(frames, 2), o(frames, 2);
        queue(i, o);
        start();
        EXPECT_TRUE(done_within(i.header, 2));
        wave_in_close(in);
        wave_out_close(out);
        in = out = nullptr;
        return i.samples;
    }
    wave_stream* in = nullptr;
    wave_stream* out = nullptr;
};

int32_t pattern(int64_t frame, int channel) {
    return int32_t((frame * 7919 + channel * 104729) % 2000003) * 1000 - 1000000000;
}

void expect_loopback(const test_buffer& i, const test_buffer& o, int in_ch, int out_ch,
                     int frames) {
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < in_ch; ++c) {
            const int32_t heard = o.samples[size_t(f) * out_ch + std::min(c, out_ch - 1)];
            const int32_t got = i.samples[size_t(f) * in_ch + c];
            ASSERT_LE(std::abs(int64_t(got) - heard / sim_loopback_gain_divisor),
                      sim_loopback_noise)
                << "frame " << f << " channel " << c;
        }
}

TEST(SimCardList, IsListedAfterTheRealCards) {
    wave_reset();
    const int n = wave_out_count();
    ASSERT_GE(n, 1);
    char name[80];
    ASSERT_EQ(wave_out_product_name(n - 1, name, sizeof name), wave_ok);
    EXPECT_STREQ(name, "Simulated Subject");
    EXPECT_EQ(wave_out_product_name(n, name, sizeof name), wave_bad_device);
    EXPECT_EQ(wave_out_product_name(-1, name, sizeof name), wave_bad_device);
    char small[5];
    ASSERT_EQ(wave_out_product_name(n - 1, small, sizeof small), wave_ok);
    EXPECT_STREQ(small, "Simu");
    wave_reset();
}

TEST_F(SimCard, AcceptsWhatItCanPlayAndRefusesTheRest) {
    struct format_case {
        const char* what;
        wave_format format;
        int expected;
    };
    auto with = [](wave_format f, auto change) {
        change(f);
        return f;
    };
    const wave_format pcm = wave_test_format(2, 48000);
    const wave_format ext = wave_test_format(2, 48000, wave_tag_extensible);
    const format_case cases[] = {
        {"stereo PCM", pcm, wave_ok},
        {"mono PCM", wave_test_format(1, 48000), wave_ok},
        {"extensible", ext, wave_ok},
        {"lowest rate", wave_test_format(2, 4000), wave_ok},
        {"highest rate", wave_test_format(2, 200000), wave_ok},
        {"rate too low", wave_test_format(2, 3999), wave_bad_format},
        {"rate too high", wave_test_format(2, 200001), wave_bad_format},
        {"three channels", wave_test_format(3, 48000), wave_bad_format},
        {"16-bit",
         with(pcm,
              [](wave_format& f) {
                  f.bits = 16;
                  f.block_align = 4;
              }),
         wave_bad_format},
        {"bad block", with(pcm, [](wave_format& f) { f.block_align = 6; }), wave_bad_format},
        {"unknown tag", with(pcm, [](wave_format& f) { f.tag = 3; }), wave_bad_format},
        {"float sub-format", with(ext, [](wave_format& f) { f.sub_format[0] = 3; }),
         wave_bad_format},
        {"mask of 3 channels", with(ext, [](wave_format& f) { f.channel_mask = 7; }),
         wave_bad_format},
        {"mask mismatch", with(ext, [](wave_format& f) { f.channel_mask = 1; }), wave_bad_format},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(wave_in_open(nullptr, 0, c.format, wave_query_only), c.expected) << c.what;
        EXPECT_EQ(wave_out_open(nullptr, 0, c.format, wave_query_only), c.expected) << c.what;
    }
    EXPECT_EQ(wave_in_open(nullptr, 1, pcm, wave_query_only), wave_bad_device);
    // A query leaves nothing open; a second real open of one direction is refused.
    ASSERT_EQ(wave_in_open(&in, 0, pcm, 0), wave_ok);
    wave_stream* again = nullptr;
    EXPECT_EQ(wave_in_open(&again, 0, pcm, 0), wave_allocated);
    EXPECT_EQ(wave_out_open(&out, 0, wave_test_format(2, 44100), 0), wave_bad_format)
        << "both directions of a card run at one rate";
}

TEST_F(SimCard, HeadersFollowTheirRules) {
    open_both(2, 2, 48000);
    test_buffer i(64, 2), o(64, 2);
    EXPECT_NE(wave_out_write(out, &o.header), wave_ok) << "an unprepared header is refused";
    EXPECT_EQ(wave_out_write(nullptr, &o.header), wave_bad_handle);
    EXPECT_EQ(wave_out_prepare_header(in, &o.header), wave_bad_handle) << "input stream";
    queue(i, o);
    EXPECT_FALSE(wave_header_done(o.header)) << "held while paused";
    EXPECT_EQ(wave_out_unprepare_header(out, &o.header), wave_still_playing);
    EXPECT_EQ(wave_in_unprepare_header(in, &i.header), wave_still_playing);
    EXPECT_NE(wave_out_write(out, &o.header), wave_ok) << "already queued";
    ASSERT_EQ(wave_in_reset(in), wave_ok);
    ASSERT_EQ(wave_out_reset(out), wave_ok);
    EXPECT_TRUE(wave_header_done(o.header));
    EXPECT_TRUE(wave_header_done(i.header));
    EXPECT_EQ(i.header.bytes_recorded, 0u);
    EXPECT_EQ(wave_out_unprepare_header(out, &o.header), wave_ok);
    EXPECT_EQ(wave_in_unprepare_header(in, &i.header), wave_ok);
    EXPECT_EQ(wave_out_set_volume(out, wave_full_volume), wave_ok);
    EXPECT_EQ(wave_out_set_volume(in, wave_full_volume), wave_bad_handle);
}

// Fast pacing: every queued pair completes without waiting, and input k answers output k sample
// for sample, whatever the sizes and channel counts.
TEST_F(SimCard, FastLoopbackIsSampleAligned) {
    struct layout {
        int in_ch, out_ch, frames, rate;
    };
    const sim_card_counters before = sim_counters(sim_main_card());  // kept across runs
    for (const layout l : {layout{2, 2, 256, 48000}, layout{2, 1, 1000, 44100},
                           layout{1, 2, 4096, 96000}, layout{2, 2, 16384, 8000}}) {
        SCOPED_TRACE(testing::Message() << l.in_ch << " in, " << l.out_ch << " out, " << l.frames);
        open_both(l.in_ch, l.out_ch, l.rate);
        std::vector<std::unique_ptr<test_buffer>> ins, outs;
        int64_t frame = 0;
        for (int k = 0; k < 3; ++k) {
            ins.push_back(std::make_unique<test_buffer>(l.frames, l.in_ch));
            outs.push_back(std::make_unique<test_buffer>(l.frames, l.out_ch));
            for (int f = 0; f < l.frames; ++f, ++frame)
                for (int c = 0; c < l.out_ch; ++c)
                    outs[k]->samples[size_t(f) * l.out_ch + c] = pattern(frame, c);
            queue(*ins[k], *outs[k]);
        }
        EXPECT_FALSE(wave_header_done(ins[0]->header)) << "nothing completes before start";
        start();
        for (int k = 0; k < 3; ++k) {
            ASSERT_TRUE(done_within(ins[k]->header, 2) && done_within(outs[k]->header, 2))
                << "segment " << k;
            EXPECT_EQ(ins[k]->header.bytes_recorded, ins[k]->header.length);
            expect_loopback(*ins[k], *outs[k], l.in_ch, l.out_ch, l.frames);
        }
        EXPECT_EQ(sim_counters(sim_main_card()).frames, 3 * l.frames);
        wave_in_close(in);
        wave_out_close(out);
        in = out = nullptr;
    }
    EXPECT_EQ(sim_counters(sim_main_card()).underruns, before.underruns);
    EXPECT_EQ(sim_counters(sim_main_card()).overruns, before.overruns);
}

// Fast pacing plays one segment between two looks at it: the segment the caller finds not done
// is done when it asks again, and the one after it is still playing then. So a caller polling
// a ring finds one segment done per poll: never late, never a whole ring behind.
TEST_F(SimCard, FastPlaysOneSegmentBetweenTwoLooks) {
    open_both(2, 2, 48000);
    constexpr int n = 4;
    std::vector<std::unique_ptr<test_buffer>> ins, outs;
    for (int k = 0; k < n; ++k) {
        ins.push_back(std::make_unique<test_buffer>(256, 2));
        outs.push_back(std::make_unique<test_buffer>(256, 2));
        queue(*ins[k], *outs[k]);
    }
    EXPECT_FALSE(wave_header_done(ins[0]->header));
    EXPECT_FALSE(wave_header_done(ins[0]->header)) << "looks before start do not count";
    start();
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        EXPECT_FALSE(wave_header_done(ins[k]->header) || wave_header_done(outs[k]->header));
        EXPECT_TRUE(wave_header_done(ins[k]->header));
        EXPECT_TRUE(wave_header_done(outs[k]->header));
        EXPECT_TRUE(wave_header_queued(ins[k + 1]->header) &&
                    wave_header_queued(outs[k + 1]->header))
            << "the next segment is not played ahead";
    }
    // A caller that asks about a later buffer still hears the segments in order, one per look.
    EXPECT_FALSE(wave_header_done(outs[3]->header));
    EXPECT_FALSE(wave_header_done(outs[3]->header));
    EXPECT_FALSE(wave_header_queued(outs[2]->header));
    EXPECT_TRUE(wave_header_done(outs[3]->header));
    EXPECT_EQ(sim_counters(sim_main_card()).frames, n * 256);
}

TEST_F(SimCard, FastDuplexWaitsForBothDirections) {
    open_both(2, 2, 48000);
    test_buffer i0(128, 2), i1(128, 2), o0(128, 2);
    ASSERT_EQ(wave_in_prepare_header(in, &i0.header), wave_ok);
    ASSERT_EQ(wave_in_prepare_header(in, &i1.header), wave_ok);
    ASSERT_EQ(wave_out_prepare_header(out, &o0.header), wave_ok);
    ASSERT_EQ(wave_in_add_buffer(in, &i0.header), wave_ok);
    ASSERT_EQ(wave_in_add_buffer(in, &i1.header), wave_ok);
    ASSERT_EQ(wave_out_write(out, &o0.header), wave_ok);
    start();
    EXPECT_TRUE(done_within(i0.header, 2));
    EXPECT_FALSE(done_within(i1.header, 10)) << "input 1 waits for output 1";
    wave_in_close(in);  // before the buffers go
    wave_out_close(out);
    in = out = nullptr;
    EXPECT_TRUE(wave_header_done(i1.header)) << "closing returns the buffer";
}

TEST_F(SimCard, SeedsMakeRunsReproducibleAndRunsDiffer) {
    // One run of silence on the card in use; what the inputs recorded (the world's noise).
    auto record = [&](sim_card* card, uint64_t seed) {
        const sim_config config = fast_config(seed);
        sim_override_config(card, &config);
        const wave_card entry = sim_card_entry(card);
        wave_install_cards(&entry, 1);
        return record_silence(48000, 512);
    };
    sim_card* main = sim_main_card();
    const int runs = sim_counters(main).runs;
    const auto a = record(main, 11);
    const auto b = record(main, 11);
    const auto c = record(main, 12);
    EXPECT_EQ(sim_counters(main).runs, runs + 3);
    EXPECT_NE(a, b) << "each run of a card gets its own noise";
    EXPECT_NE(b, c);
    EXPECT_NE(sim_run_seed(11, 4), sim_run_seed(12, 4));
    EXPECT_NE(sim_run_seed(11, 4), sim_run_seed(11, 5));
    // The same configured seed gives the same sequence of runs on a fresh card.
    sim_card* fresh[2] = {sim_new_card(), sim_new_card()};
    EXPECT_EQ(record(fresh[0], 99), record(fresh[1], 99));
    EXPECT_EQ(record(fresh[0], 99), record(fresh[1], 99));
    // A test's runs follow from the seed and the test's place alone: the first card ran once
    // before each test, the second four times.
    sim_card* tested[2] = {sim_new_card(), sim_new_card()};
    std::vector<int32_t> first_runs[2][2];
    for (int k = 0; k < 2; ++k)
        for (int place = 0; place < 2; ++place) {
            for (int before = 0; before < 1 + 3 * k; ++before)
                record(tested[k], 99);
            sim_card_begin_test(tested[k]);
            first_runs[k][place] = record(tested[k], 99);
            EXPECT_EQ(sim_counters(tested[k]).test_runs, 1);
        }
    EXPECT_EQ(first_runs[0][0], first_runs[1][0]) << "the first test";
    EXPECT_EQ(first_runs[0][1], first_runs[1][1]) << "the second test";
    EXPECT_NE(first_runs[0][0], first_runs[0][1]) << "each test has noise of its own";
    EXPECT_EQ(sim_test_seed(99, 0), 99u) << "the first test keeps the configured seed";
    EXPECT_NE(sim_test_seed(99, -1), sim_test_seed(99, 1));
    sim_override_config(main, nullptr);
    for (sim_card* card : {fresh[0], fresh[1], tested[0], tested[1]})
        sim_delete_card(card);
}

// Real-time pacing: buffers complete one after the other at their time from start, not before.
TEST_F(SimCard, RealTimeCompletesEachBufferWhenItsTimeHasCome) {
    use({sim_real_time, "loopback", 3});
    const int rate = 48000, frames = 480;  // 10 ms each
    open_both(2, 2, rate);
    constexpr int n = 8;
    std::vector<std::unique_ptr<test_buffer>> ins, outs;
    for (int k = 0; k < n; ++k) {
        ins.push_back(std::make_unique<test_buffer>(frames, 2));
        outs.push_back(std::make_unique<test_buffer>(frames, 2));
        queue(*ins[k], *outs[k]);
    }
    const auto t0 = std::chrono::steady_clock::now();
    start();
    for (int k = 0; k < n; ++k) {
        ASSERT_TRUE(wait_done(ins[k]->header, std::chrono::milliseconds(2000)));
        ASSERT_TRUE(wait_done(outs[k]->header, std::chrono::milliseconds(2000)));
        const auto since_start = [&] {
            return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                .count();
        };
        EXPECT_GE(since_start(), 10.0 * (k + 1) - 0.5) << "segment " << k << " completed early";
        if (k + 1 < n) {
            const bool next_done = wave_header_done(ins[k + 1]->header);
            if (since_start() < 10.0 * (k + 2) - 0.5) {  // still before the next one's time
                EXPECT_FALSE(next_done) << "segment " << k + 1 << " completed early";
            }
        }
    }
    for (int k = 0; k < n; ++k)
        expect_loopback(*ins[k], *outs[k], 2, 2, frames);
}

// In real time the clock goes on when the caller is late: missing output plays as silence and
// is counted, and the input still completes at its time.
TEST_F(SimCard, RealTimePlaysSilenceWhenOutputIsLate) {
    use({sim_real_time, "loopback", 3});
    open_both(2, 2, 48000);
    test_buffer i0(96, 2), i1(96, 2), o0(96, 2);  // 2 ms each
    for (auto& v : o0.samples)
        v = 1 << 30;
    queue(i0, o0);
    ASSERT_EQ(wave_in_prepare_header(in, &i1.header), wave_ok);
    ASSERT_EQ(wave_in_add_buffer(in, &i1.header), wave_ok);
    const int64_t before = sim_counters(sim_main_card()).underruns;
    start();
    ASSERT_TRUE(wait_done(i1.header, std::chrono::milliseconds(2000)));
    wave_in_reset(in);
    wave_out_reset(out);
    EXPECT_EQ(sim_counters(sim_main_card()).underruns - before, 96);
    for (int32_t v : i0.samples)
        EXPECT_GT(v, (1 << 29) - sim_loopback_noise - 1);
    for (int32_t v : i1.samples)
        EXPECT_LE(std::abs(v), sim_loopback_noise);
}

// A world that writes into each input frame the output frame it heard (channel 0) and the frame
// number (channel 1), and notes every call.
struct echo_call {
    int64_t first_frame;
    int frames;
};
struct echo_state {
    std::vector<echo_call> calls;
    uint64_t seed;
    int rate;
};
echo_state echo;

const sim_world echo_world = {
    "echo", &echo,
    [](void* context, const sim_run& run) {
        auto& e = *static_cast<echo_state*>(context);
        e.calls.clear();
        e.seed = run.seed;
        e.rate = run.rate;
    },
    [](void* context, const sim_segment& s) {
        static_cast<echo_state*>(context)->calls.push_back({s.first_frame, s.frames});
        for (int i = 0; i < s.frames; ++i) {
            s.input[size_t(i) * s.input_channels] = s.output[size_t(i) * s.output_channels];
            s.input[size_t(i) * s.input_channels + 1] = int32_t(s.first_frame + i);
        }
    }};

// Both pacings hand the world whole segments in order, input k answering output k.
TEST_F(SimCard, TheWorldHearsEachSegmentOnceInOrder) {
    sim_override_world(sim_main_card(), &echo_world);
    for (const sim_pacing pacing : {sim_fast, sim_real_time}) {
        SCOPED_TRACE(pacing == sim_fast ? "fast" : "real time");
        use({pacing, "", 21});
        open_both(2, 2, 48000);
        constexpr int n = 6, frames = 480;  // 10 ms each
        std::vector<std::unique_ptr<test_buffer>> ins, outs;
        for (int k = 0; k < n; ++k) {
            ins.push_back(std::make_unique<test_buffer>(frames, 2));
            outs.push_back(std::make_unique<test_buffer>(frames, 2));
            for (int f = 0; f < frames; ++f)
                outs[k]->samples[size_t(f) * 2] = k * 1000 + f;
        }
        constexpr int ahead = 3;  // the caller has 20 ms to queue the next one
        for (int k = 0; k < ahead; ++k)
            queue(*ins[k], *outs[k]);
        start();
        for (int k = 0; k < n; ++k) {  // queue while running, as the library does
            ASSERT_TRUE(wait_done(ins[k]->header, std::chrono::milliseconds(2000)));
            if (k + ahead < n) queue(*ins[k + ahead], *outs[k + ahead]);
        }
        wave_in_close(in);
        wave_out_close(out);
        in = out = nullptr;
        ASSERT_EQ(echo.calls.size(), size_t(n));
        EXPECT_EQ(echo.rate, 48000);
        for (int k = 0; k < n; ++k) {
            EXPECT_EQ(echo.calls[size_t(k)].first_frame, int64_t(k) * frames);
            EXPECT_EQ(echo.calls[size_t(k)].frames, frames);
            for (int f = 0; f < frames; ++f) {
                ASSERT_EQ(ins[k]->samples[size_t(f) * 2], k * 1000 + f) << "segment " << k;
                ASSERT_EQ(ins[k]->samples[size_t(f) * 2 + 1], k * frames + f);
            }
        }
    }
    sim_override_world(sim_main_card(), nullptr);
}

TEST(SimConfig, ReadsTheFileThenTheEnvironment) {
    char name[] = "/tmp/evoka_sim_XXXXXX";
    const int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    FILE* f = fdopen(fd, "w");
    std::fputs(
        "[OTHER]\npacing = real-time\n[SIMULATOR]\n; a comment\npacing = fast\n"
        "world = subject\nseed = 42\nunknown = 1\n",
        f);
    std::fclose(f);
    setenv("EVOKA_SIM_INI", name, 1);
    unsetenv("EVOKA_SIM_PACING");
    unsetenv("EVOKA_SIM_WORLD");
    unsetenv("EVOKA_SIM_SEED");
    sim_config c = sim_read_config();
    EXPECT_EQ(c.pacing, sim_fast);
    EXPECT_STREQ(c.world, "subject");
    EXPECT_EQ(c.seed, 42u);

    setenv("EVOKA_SIM_PACING", "real-time", 1);
    setenv("EVOKA_SIM_WORLD", "loopback", 1);
    setenv("EVOKA_SIM_SEED", "0x10", 1);
    c = sim_read_config();
    EXPECT_EQ(c.pacing, sim_real_time);
    EXPECT_STREQ(c.world, "loopback");
    EXPECT_EQ(c.seed, 16u);

    setenv("EVOKA_SIM_PACING", "sideways", 1);
    setenv("EVOKA_SIM_SEED", "-3", 1);
    c = sim_read_config();
    EXPECT_EQ(c.pacing, sim_fast) << "a bad value leaves the file's";
    EXPECT_EQ(c.seed, 42u);

    unsetenv("EVOKA_SIM_PACING");
    unsetenv("EVOKA_SIM_WORLD");
    unsetenv("EVOKA_SIM_SEED");
    unsetenv("EVOKA_SIM_INI");
    std::remove(name);
    c = sim_read_config();
    EXPECT_EQ(c.pacing, sim_real_time);
    EXPECT_STREQ(c.world, "");
    EXPECT_EQ(c.seed, sim_default_seed);
}

// A seed is decimal, or hexadecimal after 0x: a leading zero is not an octal prefix.
TEST(SimConfig, SeedsAreDecimalOrHexadecimal) {
    const struct {
        const char* text;
        bool taken;
        uint64_t seed;
    } cases[] = {
        {"42", true, 42},   {"010", true, 10},  {"09", true, 9},
        {"0x1F", true, 31}, {"0X10", true, 16}, {"0", true, 0},
        {"0x", false, 7},   {"1e3", false, 7},  {"-3", false, 7},
    };
    for (const auto& c : cases) {
        sim_config config{sim_real_time, "", 7};
        EXPECT_EQ(sim_config_value(config, "seed", c.text), c.taken) << c.text;
        EXPECT_EQ(config.seed, c.seed) << c.text;
    }
}

// Left to its settings, the card is wired to the subject, which reads its own section of the
// simulator's file: with no EEG noise, hum or artifacts configured there, the EEG input of a
// silent run records nothing, while the probe microphone still hears its noise floor.
TEST_F(SimCard, TheSubjectReadsItsSectionOfTheSimulatorsFile) {
    const std::string name = testing::TempDir() + "evoka_simulator.ini";
    auto write = [&](const char* text) {
        FILE* f = std::fopen(name.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs(text, f);
        std::fclose(f);
    };
    auto record = [&] {
        const std::vector<int32_t> samples = record_silence(32000, 1024);
        int nonzero[2] = {0, 0};
        for (size_t k = 0; k < samples.size(); ++k)
            nonzero[k % 2] += samples[k] != 0;
        return std::pair{nonzero[0], nonzero[1]};
    };
    setenv("EVOKA_SIM_INI", name.c_str(), 1);
    sim_override_config(sim_main_card(), nullptr);
    write("[SIMULATOR]\npacing = fast\n[subject]\neeg_noise = 0\nhum = 0\nartifact_rate = 0\n");
    const auto quiet = record();
    EXPECT_EQ(quiet.second, 0) << "no EEG";
    EXPECT_GT(quiet.first, 500) << "the microphone's noise";
    write("[SIMULATOR]\npacing = fast\n");
    const auto normal = record();
    EXPECT_GT(normal.second, 500) << "the normal subject's EEG";
    unsetenv("EVOKA_SIM_INI");
    std::remove(name.c_str());
}

TEST(SimWorlds, TheSubjectIsTheDefaultAndNamesAreCaseInsensitive) {
    EXPECT_EQ(sim_default_world(), &sim_subject_world);
    EXPECT_EQ(sim_find_world("subject"), &sim_subject_world);
    EXPECT_EQ(sim_find_world("LoopBack"), &sim_loopback_world);
    EXPECT_EQ(sim_find_world("no such world"), nullptr);
    EXPECT_EQ(sim_find_world(nullptr), nullptr);
}

}  // namespace
