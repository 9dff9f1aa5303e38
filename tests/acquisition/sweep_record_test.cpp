// Recording into sweep files: the name, the overwrite question, the version-6 header and
// stimulus, set records appended, removed and overwritten after a restart, the cut at the close,
// a failed write, and the round trip through playback.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "base/run_state.h"
#include "datafiles/abr_file.h"
#include "datafiles/le.h"
#include "datafiles/record_name.h"
#include "file_size_limit.h"
#include "kill_at_step.h"
#include "stimulus/stimulus.h"
#include "sweep_file_fixture.h"
#include "ui/menu.h"

namespace {

// A set whose every field tells it apart from set s.
void fill_set(int s) {
    // The second channel's sums start at this offset in avg.set, so the working size must already
    // be set by begin_test.
    const int n = settings.work.size;
    // The second channel is negated so that swapped channels or a lost sign show up. Both channels
    // are filled even when one is recorded, which lets the playback check that the other comes
    // back as zeros.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < n; ++i)
            avg.set[c * n + i] = fixture_sum(s, c, i) * (c == 0 ? 1.0f : -1.0f);
    for (int k = 0; k < 4; ++k)
        avg.peaks[k] = fixture_peak(s, k);
    // Fills the whole per-sweep buffer, beyond the sweeps of the set, so that values past the
    // set's own count would be noticed if they were kept.
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < monitor_sweeps; ++k)
            avg.per_sweep[c][k] = fixture_per_sweep(s, c, k);
}

// Adds the start of a recording and a look at the bytes on the disk to the common fixture. Tests
// can read the file while the recording is still open.
class sweep_record : public sweep_file_test {
  protected:
    // The settings come before begin_test so that the averaging starts with them. Any old rec.swp
    // is removed first, since otherwise the open would ask about overwriting and the captured
    // answer, 0 by default, would decline.
    void start(int size, int sweeps, int channels) {
        settings.EP_channel = channels;
        settings.EPA_AGN = 3;
        settings.DSP = -1;
        test_level = 72.5f;
        begin_test(size, sweeps, 32000);
        std::filesystem::remove("rec.swp");
        copy_text(settings.Record_File, "rec.swp");
        ASSERT_EQ(sweep_open(RUN_RECORD), 0);
    }
    static std::string file() { return scratch_dir::read("rec.swp"); }
};

TEST_F(sweep_record, the_header_is_version_6_with_the_stimulus_and_a_record_is_4_size_16_2_sweeps) {
    start(40, 7, 1);
    const std::string bytes = file();
    ASSERT_EQ(bytes.size(), 30u + 4 * 40);
    // The header fields are packed without padding: the 32-bit rate is at byte 14 and the
    // sensitivity at 26, neither a multiple of 4. They are therefore read byte-wise by the le_
    // functions and not through a struct.
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    // The length 4 is given because the terminating zero is part of the comparison; without it the
    // string would end after "SW6".
    EXPECT_EQ(std::string(bytes.data(), 4), std::string("SW6\0", 4));
    EXPECT_FLOAT_EQ(le_get_f32(b + 4), 72.5f);
    EXPECT_EQ(le_get_i16(b + 8), avg.window.single);
    EXPECT_EQ(le_get_i16(b + 10), 40);
    EXPECT_EQ(le_get_i16(b + 12), 7);
    EXPECT_EQ(le_get_i32(b + 14), 32000);
    EXPECT_EQ(le_get_i16(b + 18), 0);
    EXPECT_EQ(le_get_i16(b + 20), 1);
    EXPECT_EQ(le_get_i32(b + 22), 3);
    EXPECT_FLOAT_EQ(le_get_f32(b + 26), -settings.AD_sensitivity);
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(le_get_f32(b + 30 + 4 * i), abr.stimulus[i]);

    fill_set(0);
    // The result is the length of the record: 160 bytes of sums, 16 of peaks and 14 of per-sweep
    // values, 190 together, for the one recorded channel.
    EXPECT_EQ(sweep_write_set(), 4 * 40 + 16 + 2 * 7);
    sweep_close();
    const std::string after = file();
    ASSERT_EQ(after.size(), 30u + 4 * 40 + 4 * 40 + 16 + 2 * 7);
    // The record starts at byte 190, after header and stimulus. Inside it the peaks begin at 160
    // and the per-sweep values at 176.
    const auto* r = reinterpret_cast<const unsigned char*>(after.data()) + 30 + 4 * 40;
    EXPECT_EQ(le_get_f32(r + 4 * 39), fixture_sum(0, 0, 39));
    EXPECT_EQ(le_get_i16(r + 160 + 6), fixture_peak(0, 3));
    for (int k = 8; k < 16; ++k)
        EXPECT_EQ(r[160 + k], 0) << "the spare bytes of the peak part are zero";
    EXPECT_EQ(le_get_i16(r + 176 + 2 * 6), fixture_per_sweep(0, 0, 6));
}

TEST_F(sweep_record, sets_round_trip_exactly_and_a_removed_last_set_leaves_no_bytes) {
    for (int channels : {1, 2, 3}) {
        SCOPED_TRACE("channels " + std::to_string(channels));
        start(24, 5, channels);
        int length = 0;
        for (int s = 0; s < 4; ++s) {
            fill_set(s);
            length = sweep_write_set();
            // Takes back the record just written, by the length that its write returned. Set 2
            // then lands where set 1 was, and set 3 is removed after the loop, so sets 0 and 2
            // remain.
            if (s == 1) sweep_unwrite_set(length);  // a rejected set: the next overwrites it
        }
        sweep_unwrite_set(length);  // the last set rejected too
        const int channels_n = channels == 3 ? 2 : 1;
        EXPECT_EQ(length, 4 * 24 * channels_n + 16 + 2 * 5 * channels_n);
        // With one channel a record is 96 + 16 + 10 = 122 bytes, so the file holds 126 + 244 =
        // 370; with both channels a record is 228 and the file 582.
        EXPECT_EQ(file().size(), 30u + 4 * 24 + 2u * length) << "cut when the set is removed";
        sweep_close();
        EXPECT_EQ(file().size(), 30u + 4 * 24 + 2u * length) << "cut at the last kept set";

        EXPECT_EQ(play("rec.swp"), 0);
        for (int s : {0, 2}) {
            ASSERT_EQ(sweep_read_set(0), SWEEP_SET);
            for (int c = 0; c < 2; ++c) {
                const bool recorded = (channels & (1 << c)) != 0;
                for (int i = 0; i < 24; ++i)
                    ASSERT_EQ(avg.set[c * 24 + i],
                              recorded ? fixture_sum(s, c, i) * (c == 0 ? 1.0f : -1.0f) : 0.0f);
                for (int k = 0; k < 5; ++k)
                    EXPECT_EQ(avg.per_sweep[c][k], recorded ? fixture_per_sweep(s, c, k) : 0);
                // Index 5 is the first one past the five sweeps. fill_set wrote there as well, so
                // the read has to clear it.
                EXPECT_EQ(avg.per_sweep[c][5], 0) << "only the set's sweeps";
            }
            for (int k = 0; k < 4; ++k)
                EXPECT_EQ(avg.peaks[k], fixture_peak(s, k));
        }
        EXPECT_EQ(sweep_read_set(0), SWEEP_END) << "the rejected last set is not played";
        EXPECT_EQ(avg.channels, channels);
        EXPECT_FLOAT_EQ(sweep.header.sensitivity, -settings.AD_sensitivity);
        sweep_close();
    }
}

TEST_F(sweep_record, a_restart_overwrites_from_the_first_set_with_the_header_intact) {
    start(16, 3, 3);
    const std::string head = file();
    for (int s = 0; s < 3; ++s) {
        fill_set(s);
        sweep_write_set();
    }
    // While recording, a rewind cuts the file back to header and stimulus, here 30 + 64 = 94
    // bytes. In playback the same call goes back to the first set for reading.
    sweep_rewind();
    EXPECT_EQ(file(), head) << "the restart cuts the file at once";
    // Set 7 differs from the sets 0 to 2 written before, so playback can tell the new record from
    // an old one.
    fill_set(7);
    const int length = sweep_write_set();
    sweep_close();
    const std::string bytes = file();
    ASSERT_EQ(bytes.size(), head.size() + length) << "the sets before the restart are gone";
    EXPECT_EQ(bytes.substr(0, head.size()), head);
    EXPECT_EQ(play("rec.swp"), 0);
    ASSERT_EQ(sweep_read_set(0), SWEEP_SET);
    EXPECT_EQ(avg.set[0], fixture_sum(7, 0, 0));
}

TEST_F(sweep_record, an_existing_file_is_overwritten_only_on_yes) {
    scratch_dir::write("rec.swp", "keep me");
    begin_test(16, 3, 32000);
    copy_text(settings.Record_File, "rec.swp");
    captured.answer = 0;
    // Declining makes the open fail just as an error does, but without a message and with the old
    // file untouched.
    EXPECT_NE(sweep_open(RUN_RECORD), 0);
    EXPECT_EQ(captured.asked, std::vector<std::string>{"rec.swp"});
    EXPECT_EQ(scratch_dir::read("rec.swp"), "keep me");
    EXPECT_TRUE(captured.messages.empty()) << "declining skips the test quietly";
    captured.answer = 1;
    EXPECT_EQ(sweep_open(RUN_RECORD), 0);
    sweep_close();
    EXPECT_EQ(scratch_dir::read("rec.swp").substr(0, 3), "SW6");
    // A name that cannot be created.
    copy_text(settings.Record_File, "no/such/dir/rec.swp");
    EXPECT_NE(sweep_open(RUN_RECORD), 0);
    ASSERT_EQ(captured.messages.size(), 1u);
    EXPECT_EQ(captured.messages[0],
              (std::vector<std::string>{"Sweep file open error!", "no/such/dir/rec.swp",
                                        "ABR Test skipped.", press_any_key_line}));
    // A FIFO is never written into.
    ASSERT_EQ(mkfifo("fifo.swp", 0600), 0);
    copy_text(settings.Record_File, "fifo.swp");
    EXPECT_NE(sweep_open(RUN_RECORD), 0);
    // The messages are not cleared in between: one is from the impossible directory, the second
    // from the FIFO.
    EXPECT_EQ(captured.messages.size(), 2u);
}

TEST_F(sweep_record, with_r_the_file_is_named_after_the_result) {
    struct name_case {
        const char* result;
        const char* sweep_name;
    };
    // The result name is cut at its first dot before .swp is added, so "a.b.c" gives "a.swp". A
    // name without a dot keeps all its letters, and one that starts with a dot leaves only the
    // extension.
    for (const name_case& c : {name_case{"26L21A00.ABR", "26L21A00.swp"},
                               {"a.b.c", "a.swp"},
                               {"plain", "plain.swp"},
                               {".abr", ".swp"}}) {
        char out[128];
        sweep_name_from_result(c.result, out, sizeof out);
        EXPECT_STREQ(out, c.sweep_name);
    }
    run.record_by_data_name = 1;
    run.abr_count = 3;
    begin_test(16, 3, 32000);
    // No Record_File is set by the test: the open itself has to derive the name and store it
    // there.
    ASSERT_EQ(sweep_open(RUN_RECORD), 0);
    sweep_close();
    char result[record_name_max + 1];
    // A separate index keeps this check from touching run.abr_count, whose unchanged value is
    // tested at the end.
    int index = 3;
    ASSERT_EQ(make_record_name('A', "ABR", result, sizeof result, index), 0);
    char expected[128];
    sweep_name_from_result(result, expected, sizeof expected);
    EXPECT_STREQ(settings.Record_File, expected);
    // Behind the first five characters stand the letter A and the count 3 as two digits.
    EXPECT_EQ(std::string(settings.Record_File).substr(5), "A03.swp");
    EXPECT_TRUE(std::filesystem::exists(expected));
    EXPECT_EQ(run.abr_count, 3) << "naming the sweep file uses no result name";
}

TEST_F(sweep_record, a_failed_write_stops_the_recording_once_and_keeps_what_was_written) {
    start(16, 3, 1);
    fill_set(0);
    const int length = sweep_write_set();
    ASSERT_GT(length, 0);
    // The disk refuses from here on: the handle can no longer be written.
    const int writable = sweep.handle;
    // Replaces the handle by a read-only one on the same file, so that the next write fails while
    // the file and its first set stay as they are.
    sweep.handle = ::open("rec.swp", O_RDONLY);
    ::close(writable);
    fill_set(1);
    // The first failure reports and sets write_failed; the second call returns 0 without another
    // message. Neither counts as a written set.
    EXPECT_EQ(sweep_write_set(), 0);
    EXPECT_EQ(sweep_write_set(), 0);
    ASSERT_EQ(captured.messages.size(), 1u) << "told once";
    EXPECT_EQ(captured.messages[0][0], "Sweep file write error!");
    EXPECT_EQ(sweep.write_failed, 1);
    EXPECT_EQ(sweep.sets_written, 1);
    sweep_close();
    EXPECT_EQ(captured.messages.size(), 1u);
    EXPECT_EQ(file().size(), 30u + 4 * 16 + length);
}

// A recording gets its name only once its header and stimulus are on the disk: a kill at any
// step of its making leaves under the name either the file that was there (the operator agreed
// to replace it) or the whole new header and stimulus; a disk that refuses the header leaves
// nothing under the name and no work file.
TEST_F(sweep_record, a_recording_is_named_only_once_its_header_and_stimulus_are_written) {
    start(40, 7, 1);
    sweep_close();
    // The bytes of a finished, empty recording, against which the file is compared after every
    // kill.
    const std::string whole = file();
    ASSERT_EQ(whole.size(), 30u + 4 * 40);
    char work[160];
    sweep_work_name("rec.swp", work, sizeof work);
    EXPECT_STREQ(work, "rec.swp.new");
    captured.answer = 1;  // replace the old file
    int kills = 0, named = 0;
    for (int k = 1; k < 50; ++k) {
        SCOPED_TRACE("killed before file step " + std::to_string(k));
        // Puts the old recording back for each round, so that its content shows whether the new
        // file had taken the name before the kill.
        scratch_dir::write("rec.swp", "old recording");
        // This local hides the global run inside the loop. The steps are tried one after the other
        // until the open and close get through without being killed.
        const step_run run = run_killed_at_step(k, [] {
            if (sweep_open(RUN_RECORD) == 0) sweep_close();
        });
        ASSERT_NE(run, step_run::failed);
        const std::string now = file();
        // The old content is allowed only after a kill, because a run that finished must have
        // replaced it. Anything else under the name must be the complete new start of a file.
        if (now == "old recording") {
            EXPECT_EQ(run, step_run::killed);
        } else {
            EXPECT_EQ(now, whole);
            ++named;
        }
        if (run == step_run::finished) break;
        ++kills;
    }
    EXPECT_GE(kills, 5) << "create, header, stimulus, sync, rename";
    EXPECT_GE(named, 1);

    std::filesystem::remove("rec.swp");
    // Cleared beforehand, so that the checks below judge only what the failed open leaves behind.
    std::filesystem::remove(work);
    {
        file_size_limit disk(100);  // the header but not the stimulus
        EXPECT_NE(sweep_open(RUN_RECORD), 0);
    }
    EXPECT_FALSE(std::filesystem::exists("rec.swp"));
    EXPECT_FALSE(std::filesystem::exists(work));
    ASSERT_FALSE(captured.messages.empty());
    EXPECT_EQ(captured.messages.back()[0], "Sweep file open error!");
}

// A disk that fills while a set is written: the torn record goes at once, and the file holds the
// sets written whole.
TEST_F(sweep_record, a_set_the_disk_takes_in_part_leaves_no_bytes) {
    start(16, 3, 1);
    fill_set(0);
    const int length = sweep_write_set();
    const std::size_t kept = 30u + 4 * 16 + length;
    ASSERT_EQ(file().size(), kept);
    {
        // The first record is 64 + 16 + 6 = 86 bytes, so the file is 180 long and the limit 223:
        // 43 bytes of the second record fit before the disk refuses.
        file_size_limit disk(kept + length / 2);
        fill_set(1);
        EXPECT_EQ(sweep_write_set(), 0);
    }
    // Checked before the close, because the torn bytes must be removed by the failing write
    // itself.
    EXPECT_EQ(file().size(), kept);
    EXPECT_EQ(sweep.sets_written, 1);
    sweep_close();
    EXPECT_EQ(file().size(), kept);
}

}  // namespace
