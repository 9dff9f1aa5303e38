// What a whole test leaves behind: the stored result read back through the file reader and
// compared with what the run did, and the ways a test can end with what each one shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "acquisition/quality.h"
#include "acquisition/run_panel.h"
#include "base/run_state.h"
#include "datafiles/abr_file.h"
#include "datafiles/le.h"
#include "datafiles/token_file.h"
#include "driver_fixture.h"
#include "tolk/tolk.h"
#include "ui/events.h"

namespace {

// The limit in counts the driver takes from the settings at the start of a test.
int starting_limit_counts() {
    return static_cast<int>(static_cast<double>(settings.limit) * 0.001 * settings.AD_sensitivity);
}

// The artifact limit stored in the header of record r of a saved result: low and high words.
struct stored_limit {
    int low, high;
};
stored_limit record_limit(token_file& file, int r) {
    tread_rechdr(r, file);
    return {le_get_i16(file.rechdr + ar_limit_low), le_get_i16(file.rechdr + ar_limit_high)};
}

// Passes at which the driver's count of pairs left (which the test panel shows, twice, under
// "Sets left:") was not the maximum less the pairs in.
int sets_left_wrong;
void note_sets_left() {
    if (test.pairs_left != 5 - avg.pairs) ++sets_left_wrong;
}

// The operator raises the artifact limit twice during the test; the file must hold the limit the
// test ended with, in the index and in every record stored at the end, with the counts the run
// actually collected.
TEST_F(driver_run, the_saved_result_holds_what_the_run_ended_with_field_by_field) {
    prepare(10, 5);
    const int start_counts = starting_limit_counts();
    constexpr int step = 1638;  // one "." raises the limit by this many counts
    script.steps = {{2, 0, {'.', '.'}, {}}};
    script.replies = {1};  // "Save the file": yes
    script.each_pass = note_sets_left;
    sets_left_wrong = 0;
    ASSERT_EQ(run_one_test(1), 2);
    const int collected = test.sets_collected;
    EXPECT_EQ(sets_left_wrong, 0) << "the pairs left count down pair by pair";

    const std::vector<std::string> files = result_files();
    ASSERT_EQ(files.size(), 1u);
    token_file* file = open_abr(files[0].c_str(), 0);
    ASSERT_NE(file, nullptr);
    abr_reset();
    ASSERT_EQ(load_abr(*file), 0);
    EXPECT_EQ(abr.header.version, 402);
    EXPECT_EQ(abr.header.pairs, 5);
    EXPECT_EQ(abr.header.restarts, 0);
    EXPECT_EQ(abr.sweeps, 10);
    EXPECT_EQ(abr.size, settings.size);
    const int end_counts = start_counts + 2 * step;
    EXPECT_FLOAT_EQ(abr.limit, static_cast<float>(end_counts * 1000.0 / settings.AD_sensitivity));
    for (int r = 2; r <= 5; ++r) {
        SCOPED_TRACE(r);
        const stored_limit l = record_limit(*file, r);
        EXPECT_EQ(l.high, end_counts);
        EXPECT_EQ(l.low, -end_counts);
    }
    char acceptance[32];
    std::snprintf(acceptance, sizeof acceptance, "10/%d %.0f%%", collected, 1000.0 / collected);
    EXPECT_STREQ(abr.acceptance, acceptance);
    tclose(file);
}

// Each way a test can end: its end code, the termination line that replaces the key hints, the
// message shown, and whether the result was offered for saving.
enum class ending { max_sweeps, operator_esc, operator_ok, quit_request, device_stopped };

void stop_the_device() {
    if (avg.pairs >= 2 && dsp_streaming()) io_stop(dsp_device());
}
void ask_to_quit() {
    if (avg.pairs >= 2 && !quit_requested()) request_quit();
}

TEST_F(driver_run, every_way_a_test_ends_shows_its_code_and_termination) {
    struct end_case {
        ending how;
        int code;
        const char* termination;
        bool offered;  // "Save the file" was asked
    } cases[] = {
        {ending::max_sweeps, 2, " Terminated because max. sweeps reached.", true},
        {ending::operator_esc, 1, " Terminated because operator quit.", true},
        {ending::operator_ok, 5, " Terminated with operator OK.", true},
        {ending::quit_request, 0, " Terminated for unknown reason.", true},
        {ending::device_stopped, 0, " Terminated for unknown reason.", true},
    };
    for (const end_case& c : cases) {
        SCOPED_TRACE(c.termination);
        prepare(10, 4);
        script = operator_script{};
        // The operator's question (terminate, or acceptable): yes; "Save the file": no.
        const bool asks = c.how == ending::operator_esc || c.how == ending::operator_ok;
        script.replies = asks ? std::deque<int>{1, 0} : std::deque<int>{0};
        settings.OK_Stop = 1;
        switch (c.how) {
            case ending::max_sweeps: break;
            case ending::operator_esc: script.steps = {{2, 0, {KEY_ESC}, {}}}; break;
            case ending::operator_ok: script.steps = {{2, 0, {}, {scan_f8}}}; break;
            case ending::quit_request: script.each_pass = ask_to_quit; break;
            case ending::device_stopped: script.each_pass = stop_the_device; break;
        }
        EXPECT_EQ(run_one_test(1), c.code);
        EXPECT_EQ(test.end_code, c.code);
        EXPECT_EQ(test.bridge_failed, c.how == ending::device_stopped ? 1 : 0);
        EXPECT_GE(avg.pairs, c.how == ending::max_sweeps ? 4 : 2);
        EXPECT_TRUE(panel_row_shows(info_panel, 0, c.termination));
        EXPECT_EQ(was_asked("Save the file"), c.offered);
        if (c.how == ending::device_stopped) {
            EXPECT_STREQ(dsp_last_error().line1, "DSP error: I/O device stopped.");
            EXPECT_EQ(dsp_last_error().code, DSP_DEVICE_LOST);
        }
        EXPECT_FALSE(dsp_active()) << "every ending stops the bridge";
        clear_quit();
    }
}

// The quality history as the run produced it, pair by pair, in the format's eight rows.
std::vector<std::array<int16_t, 8>> history_rows;
void note_history() {
    if (static_cast<int>(history_rows.size()) >= avg.pairs) return;
    const quality_channel& a = quality.ch[0];
    const quality_channel& b = quality.ch[1];
    history_rows.push_back({
        history_measure_word(quality.clipped[CLIP_AQM_A]),
        history_level_word(a.Nsp),
        history_measure_word(quality.clipped[CLIP_AQM_B]),
        history_level_word(b.Nsp),
        history_measure_word(quality.clipped[CLIP_PQM_A]),
        history_level_word(a.Nav),
        history_measure_word(quality.clipped[CLIP_PQM_B]),
        history_level_word(b.Nav),
    });
}

// The stored history block, records 6 to 8 of the file, holds eight rows of
// (history records x size) / 8 entries one after the other; pair p is entry p - 1 of each row
// (the last entry once the rows are full). The offsets here come from that layout alone.
TEST_F(driver_run, the_stored_quality_history_sits_where_the_format_puts_it) {
    struct layout_case {
        int make_template, size, pairs;
    } cases[] = {{1, 8192, 4}, {0, 1024, 5}, {0, 16, 4}};
    for (const layout_case& c : cases) {
        SCOPED_TRACE(c.size);
        settings.Make_Template = static_cast<int16_t>(c.make_template);
        settings.size = static_cast<int16_t>(c.size);
        prepare(4, c.pairs);
        history_rows.clear();
        script = operator_script{};
        script.replies = {1};
        script.each_pass = note_history;
        ASSERT_EQ(run_one_test(1), 2);
        note_history();
        ASSERT_EQ(static_cast<int>(history_rows.size()), c.pairs);

        const std::vector<std::string> files = result_files();
        ASSERT_EQ(files.size(), 1u);
        token_file* file = open_abr(files[0].c_str(), 0);
        ASSERT_NE(file, nullptr);
        const int records = c.make_template ? 3 : 1;
        std::vector<int16_t> block;
        std::vector<int16_t> words(token_max_words);
        for (int k = 0; k < records; ++k) {
            ASSERT_GT(tread_record(words.data(), words.size(), 6 + k, *file), 0);
            block.insert(block.end(), words.begin(), words.begin() + c.size);
        }
        tclose(file);
        const int row_length = records * c.size / 8;
        for (int p = 1; p <= c.pairs; ++p) {
            const int entry = std::min(p - 1, row_length - 1);
            // The last entry of a full row keeps only the latest pair.
            if (entry == row_length - 1 && p != c.pairs) continue;
            for (int row = 0; row < 8; ++row)
                EXPECT_EQ(block[static_cast<size_t>(row * row_length + entry)],
                          history_rows[static_cast<size_t>(p - 1)][static_cast<size_t>(row)])
                    << "pair " << p << " row " << row;
        }
        // Entries after the last pair are empty in every row.
        for (int row = 0; row < 8; ++row)
            for (int e = c.pairs; e < row_length; ++e)
                EXPECT_EQ(block[static_cast<size_t>(row * row_length + e)], 0) << row << " " << e;
        for (const std::string& f : files)
            std::filesystem::remove(f);
    }
}

// A continuous tone or a chirp (as signal or masker) has no silent gap between sweeps: every run
// begins with one settling segment that is played but neither summed nor counted. Other stimuli
// start summing at once.
TEST_F(driver_run, continuous_stimuli_and_only_they_settle_before_the_sums) {
    struct settle_case {
        int signal, masker, skip;
    } cases[] = {
        {STIM_CLICK, STIM_NONE, 0},       {STIM_BURST, STIM_NONE, 0},
        {STIM_FILE, STIM_NONE, 0},        {STIM_CLICK, STIM_RAMPED, 0},
        {STIM_CLICK, STIM_CONTINUOUS, 1}, {STIM_CHIRP, STIM_NONE, 1},
        {STIM_CONTINUOUS, STIM_NONE, 1},
    };
    for (const settle_case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.signal << " with " << c.masker);
        prepare(4, 1);
        stim_params.type[0] = static_cast<int16_t>(c.signal);
        stim_params.type[1] = static_cast<int16_t>(c.masker);
        script = operator_script{};
        EXPECT_EQ(run_one_test(0), 2);
        EXPECT_EQ(test.skip, c.skip);
        EXPECT_EQ(dsp_params.skip, c.skip) << "the bridge runs with it";
        EXPECT_EQ(avg.pairs, 1);
    }
}

// A rate the card does not offer is never recorded at: the test runs at the card's nearest rate,
// and the result says so (its time axis and latencies follow the stored rate).
TEST_F(driver_run, the_working_rate_is_the_nearest_rate_the_card_offers) {
    struct rate_case {
        int asked, used;
    } cases[] = {{33000, 33075}, {47000, 48000}, {44100, 44100}, {7900, 8000}};
    for (const rate_case& c : cases) {
        SCOPED_TRACE(c.asked);
        settings.rate = c.asked;
        settings.work.rate = 0;
        prepare(4, 1);
        script = operator_script{};
        script.replies = {1};
        EXPECT_EQ(run_one_test(1), 2);
        EXPECT_EQ(settings.work.rate, c.used);
        EXPECT_EQ(abr.header.rate, c.used);
    }
}

}  // namespace
