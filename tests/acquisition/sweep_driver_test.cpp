// A test recorded on the simulated subject and played back from its sweep file: the same sets
// give the same averages, measures and events; another weighting gives its own result on them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "acquisition/quality.h"
#include "acquisition/sweep_file.h"
#include "base/text_field.h"
#include "datafiles/abr_file.h"
#include "datafiles/counter_file.h"
#include "driver_fixture.h"
#include "named_card.h"

namespace {

// What a finished test leaves that playback must reproduce.
struct test_outcome {
    std::vector<float> sums;  // B1, B2
    std::vector<int16_t> history;
    float W_B;
    int pairs, end_code;
    int16_t event_bits;
    std::vector<float> event_values;
    std::vector<int> event_sets;
};

test_outcome outcome(int end_code) {
    test_outcome o;
    const int n = abr.size;
    // Channel B holds the EEG and is the one recorded; the file has nothing of A.
    for (const float* s : {abr.B1, abr.B2})
        o.sums.insert(o.sums.end(), s, s + n);
    // The history arrays of channel B: its two measures and two noise levels.
    const int capacity = history_capacity();
    for (int k : {2, 3, 6, 7})
        o.history.insert(o.history.end(), abr.history + k * capacity,
                         abr.history + (k + 1) * capacity);
    o.W_B = abr.params.W_B;
    o.pairs = abr.header.pairs;
    o.end_code = end_code;
    o.event_bits = abr.params.event_bits;
    for (const abr_event& e : abr.params.events) {
        o.event_values.insert(o.event_values.end(), {e.AQM_A, e.AQM_B, e.PQM_A, e.PQM_B});
        o.event_sets.push_back(e.accepted_sets);
    }
    return o;
}

class sweep_driver : public driver_run {
  protected:
    void SetUp() override {
        driver_run::SetUp();
        copy_text(settings.Record_File, "rec.swp");
    }
    // Playback with the pacing switched off by its key at the first pass.
    static int replay() {
        settings.Run_mode = RUN_PLAYBACK;
        script.steps = {{0, 0, {'`'}, {}}};
        script.first_pass_ms = -1;
        return run_one_test(1);
    }
    // Playback as replay(), with the keys typed once the average holds at_pairs pairs.
    static int replay_with(std::vector<int> keys, int at_pairs) {
        settings.Run_mode = RUN_PLAYBACK;
        script.steps = {{0, 0, {'`'}, {}}, {at_pairs, 0, std::move(keys), {}}};
        script.first_pass_ms = -1;
        return run_one_test(1);
    }
};

TEST_F(sweep_driver, a_recorded_test_replays_bit_for_bit_and_with_another_weighting_on_its_sets) {
    settings.Wt_Av = WT_VAR;
    settings.limit = 230;  // near the subject's levels: some sets are rejected
    prepare(10, 8);
    settings.Run_mode = RUN_RECORD;
    const int live_end = run_one_test(1);
    ASSERT_EQ(live_end, 2);
    EXPECT_STREQ(abr.data_file_name, "Not Saved");
    EXPECT_TRUE(std::filesystem::exists(counter_file_name)) << "recording writes the counters";
    const test_outcome live = outcome(live_end);
    const int collected = test.sets_collected;
    ASSERT_NE(live.event_bits, 0);
    ASSERT_TRUE(
        std::any_of(live.history.begin(), live.history.end(), [](int16_t w) { return w != 0; }));
    ASSERT_TRUE(std::any_of(live.sums.begin(), live.sums.end(), [](float x) { return x != 0; }));
    const int n = settings.work.size;
    const int record = 4 * n * 1 + 16 + 2 * 10;  // channel B only
    // Every accepted set, and nothing of the rejected ones.
    EXPECT_EQ(std::filesystem::file_size("rec.swp"), 30u + 4 * n + 16u * record);
    EXPECT_GT(collected, 16) << "the live test rejected sets; the file must not hold them";

    EXPECT_EQ(replay(), live_end);
    EXPECT_EQ(test.sets_collected, 16);
    EXPECT_EQ(abr.header.electrode_polarity, 1);
    const test_outcome same = outcome(live_end);
    EXPECT_EQ(same.sums, live.sums);
    EXPECT_EQ(same.history, live.history);
    EXPECT_EQ(same.W_B, live.W_B);
    EXPECT_EQ(same.pairs, live.pairs);
    EXPECT_EQ(same.event_bits, live.event_bits);
    EXPECT_EQ(same.event_values, live.event_values);
    EXPECT_EQ(same.event_sets, live.event_sets);

    // Another weighting: the replay gives what the averaging makes of the file's sets.
    settings.Wt_Av = WT_NO;
    replay();
    const test_outcome plain = outcome(2);
    EXPECT_NE(plain.sums, live.sums);

    settings.work.Wt_Av = WT_NO;
    ASSERT_EQ(averaging_begin(), 0);
    ASSERT_EQ(sweep_open(RUN_PLAYBACK), 0);
    int sets = 0;
    while (sweep_read_set(0) == SWEEP_SET) {
        take_single_point(avg.per_sweep[0], avg.per_sweep[1]);
        average_set(0);
        ++sets;
    }
    sweep_close();
    EXPECT_EQ(sets, 16);
    normalize_sums(avg.pairs);
    EXPECT_EQ(outcome(2).sums, plain.sums);
}

TEST_F(sweep_driver, a_file_of_only_header_and_stimulus_pauses_the_test_at_once) {
    prepare(10, 4);
    settings.Run_mode = RUN_RECORD;
    settings.limit = 0.0001f;  // every set rejected: the file keeps its header and stimulus
    script.steps = {{0, 3, {KEY_ESC}, {}}};
    script.replies = {1};
    EXPECT_EQ(run_one_test(1), 1);
    const auto bytes = std::filesystem::file_size("rec.swp");
    EXPECT_EQ(bytes, 30u + 4 * settings.work.size);

    // The first read ends the playback: the test pauses and counts nothing; then Esc.
    settings.limit = 1500;
    static bool escaped;
    escaped = false;
    script.each_pass = [] {
        if (escaped || !sweep.at_end) return;
        EXPECT_EQ(test.paused, 1);
        EXPECT_EQ(test.sets_collected, 0);
        headless_push_character(KEY_ESC);
        escaped = true;
    };
    script.replies = {1};
    EXPECT_EQ(replay(), 1);
    EXPECT_TRUE(escaped);
    EXPECT_EQ(sweep.end_pairs, 0);
    EXPECT_EQ(avg.pairs, 0);
    EXPECT_EQ(std::filesystem::file_size("rec.swp"), bytes) << "playback writes nothing";
}

// A recording cut off inside its sixth set (a crash while writing it): the playback averages the
// five whole sets and nothing of the torn one, then pauses; the sums are those of the five sets.
TEST_F(sweep_driver, a_torn_last_set_is_not_averaged_and_the_playback_pauses) {
    prepare(10, 4);
    settings.Run_mode = RUN_RECORD;
    ASSERT_EQ(run_one_test(1), 2);
    const int n = settings.work.size;
    const std::uintmax_t record = 4u * n + 16 + 2 * 10;  // channel B only
    const std::uintmax_t whole = 30u + 4u * n + 5 * record;
    ASSERT_EQ(std::filesystem::file_size("rec.swp"), 30u + 4u * n + 8 * record);
    std::filesystem::resize_file("rec.swp", whole + record / 2);

    static int paused_at;
    paused_at = -1;
    script.each_pass = [] {
        if (paused_at >= 0 || !test.paused) return;
        paused_at = test.sets_collected;
        headless_push_character(KEY_ESC);
    };
    script.replies = {1, 0};  // terminate: yes; save: no
    EXPECT_EQ(replay(), 1);
    EXPECT_EQ(paused_at, 5) << "the playback paused after the whole sets";
    EXPECT_EQ(avg.pairs, 2);
    EXPECT_EQ(avg.half, 1) << "the fifth set waits for its partner";
    const test_outcome played = outcome(1);

    // The same five sets averaged by hand.
    settings.work.Wt_Av = settings.Wt_Av;
    ASSERT_EQ(averaging_begin(), 0);
    std::filesystem::resize_file("rec.swp", whole);
    ASSERT_EQ(sweep_open(RUN_PLAYBACK), 0);
    while (sweep_read_set(0) == SWEEP_SET) {
        take_single_point(avg.per_sweep[0], avg.per_sweep[1]);
        average_set(0);
    }
    sweep_close();
    ASSERT_EQ(avg.pairs, 2);
    normalize_sums(avg.pairs);
    EXPECT_EQ(outcome(1).sums, played.sums);
}

// "Z" during playback starts the average again from the file's first set: the replay that
// restarts after two pairs ends with the same sums as one that never restarted.
TEST_F(sweep_driver, a_restart_during_playback_reads_the_file_again_from_its_first_set) {
    prepare(10, 4);
    settings.Run_mode = RUN_RECORD;
    ASSERT_EQ(run_one_test(1), 2);
    script.replies = {0};
    ASSERT_EQ(replay(), 2);
    const test_outcome whole = outcome(2);

    script = operator_script{};
    script.replies = {1, 0};  // restart: yes; save: no
    // Without the rewind the file runs out before the maximum: the test would pause for ever.
    script.each_pass = [] {
        if (test.paused && !quit_requested()) request_quit();
    };
    EXPECT_EQ(replay_with({'Z'}, 2), 2);
    clear_quit();
    EXPECT_EQ(test.restarts, 1);
    EXPECT_EQ(test.sets_collected, 8) << "counted again from the restart";
    EXPECT_EQ(outcome(2).sums, whole.sums);
}

// At every pass of a recorded test the file holds exactly the sets the average holds: a rejected
// set leaves nothing behind it, and a restart ("Z") cuts the file to its header and stimulus at
// once, so a crash at any pass leaves no stale set to be played back.
TEST_F(sweep_driver, the_file_holds_the_sets_of_the_average_at_every_pass) {
    settings.limit = 230;  // near the subject's levels: some sets are rejected
    prepare(10, 6);
    settings.Run_mode = RUN_RECORD;
    script.steps = {{3, 0, {'Z'}, {}}};
    script.replies = {1};  // restart: yes; then "Save the file": no
    static std::vector<std::string> wrong;
    static int passes, restarts_seen, rejected_seen;
    wrong.clear();
    passes = restarts_seen = rejected_seen = 0;
    script.each_pass = [] {
        if (sweep.mode != RUN_RECORD || sweep.handle < 0) return;
        ++passes;
        const int n = settings.work.size;
        const int kept = 2 * avg.pairs + avg.half;
        const auto want = 30u + 4u * n + static_cast<std::uintmax_t>(kept) * (4 * n + 16 + 2 * 10);
        const auto has = std::filesystem::file_size("rec.swp");
        if (has != want)
            wrong.push_back("pass " + std::to_string(passes) + ": " + std::to_string(has) +
                            " bytes for " + std::to_string(kept) + " sets");
        if (test.restarts > 0 && kept == 0) ++restarts_seen;
        if (test.sets_collected > kept) ++rejected_seen;
    };
    ASSERT_EQ(run_one_test(1), 2);
    EXPECT_EQ(test.restarts, 1);
    EXPECT_GT(restarts_seen, 0) << "a pass came between the restart and the next kept set";
    EXPECT_GT(rejected_seen, 0) << "the test rejected sets";
    EXPECT_TRUE(wrong.empty()) << wrong.size()
                               << " passes, first: " << (wrong.empty() ? "" : wrong.front());
}

TEST_F(sweep_driver, a_bad_sweep_file_skips_the_test) {
    prepare(10, 4);
    scratch_dir::write("rec.swp", "not a sweep file");
    settings.Run_mode = RUN_PLAYBACK;
    headless_push_character(' ');  // dismisses the message box
    EXPECT_EQ(run_one_test(1), 0);
    EXPECT_EQ(avg.pairs, 0);
    EXPECT_TRUE(result_files().empty());
}

}  // namespace

namespace {

// Whether a test is simulated follows from the device that records it, whatever the settings
// say: the simulated card marks the status panel while the test runs, the result and every set
// of its sweep file, and a replay of that file is marked alike; another card (the same world
// under another name, as a real card would be) marks nothing.
TEST_F(sweep_driver, the_recording_device_decides_the_simulated_mark) {
    const screen_box& panel = info_panel;
    for (const char* device : {sim_card_name, "Lab Card"}) {
        SCOPED_TRACE(device);
        const int simulated = std::string(device) == sim_card_name;
        ASSERT_EQ(select_card_named(device), 0);
        copy_text(settings.DSP_code, "Simulated");
        std::filesystem::remove("rec.swp");  // no overwrite question
        for (const int mode : {RUN_RECORD, RUN_PLAYBACK}) {
            SCOPED_TRACE(mode);
            screen_layout();
            if (mode == RUN_RECORD) {
                prepare(10, 2);
                settings.Run_mode = RUN_RECORD;
                script.first_pass_ms = -1;
                ASSERT_EQ(run_one_test(1), 2);
            } else {
                ASSERT_EQ(replay(), 2);
            }
            EXPECT_EQ(menu_screen_probe(panel.left + 4, panel.top + 2 * line_height + 2,
                                        "SIMULATED SUBJECT", RED, panel.background),
                      simulated == 1);
            token_file* f = open_abr(abr_work_file, 0);
            ASSERT_NE(f, nullptr);
            for (int r = 1; r <= abr_records; ++r)
                EXPECT_EQ(abr_record_simulated(*f, r), simulated) << "record " << r;
            tclose(f);
        }
        // Every set the recording kept.
        sweep_header h{};
        const std::string bytes = scratch_dir::read("rec.swp");
        ASSERT_EQ(sweep_decode_header(reinterpret_cast<const unsigned char*>(bytes.data()),
                                      bytes.size(), h),
                  sweep_header_ok);
        const auto first = static_cast<std::size_t>(sweep_first_set_offset(h));
        const auto length = static_cast<std::size_t>(sweep_record_bytes(h));
        ASSERT_EQ((bytes.size() - first) % length, 0u);
        ASSERT_GT(bytes.size(), first);
        for (std::size_t at = first; at < bytes.size(); at += length)
            EXPECT_EQ(sweep_record_simulated(
                          reinterpret_cast<const unsigned char*>(bytes.data()) + at, h),
                      simulated)
                << "set at " << at;
        settings.Run_mode = RUN_REAL_TIME;
    }
}

}  // namespace
