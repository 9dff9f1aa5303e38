// Playback of sweep files of every version, built byte by byte: the header by version with its
// defaults, the set records, the end of the file, the refusals, the pacing and the list.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>

#include "acquisition/sweep_list.h"
#include "base/run_state.h"
#include "datafiles/abr_file.h"
#include "stimulus/stimulus.h"
#include "sweep_file_fixture.h"
#include "ui/menu.h"

namespace {

// Pairs the header fields written into an image with the values the program must hold once the
// file is open. The two differ where a version lacks a field and a default applies, and where a
// stored value is limited or converted.
struct version_case {
    sweep_fields stored;
    // What the test works with afterwards.
    int size, sweeps, rate, channels, single;
    // Versions 0 to 4 expect the fixed 3267.7 and version 5 expects -8302.3. Only the version 6
    // case takes the stored number, -1234.5; the 9.0 stored in the other cases must have no
    // effect.
    float sensitivity;
    // True for versions 0 to 4, which must end with REJECT_NONE although the test asks for
    // REJECT_MEAN; versions 5 and 6 keep the mode asked for.
    bool no_rejection;
};

// Fields an older version lacks are given odd values in `stored`: they must not be read.
const version_case version_cases[] = {
    {{0, 60.0f, 300, 99, 99, 99, 9, 2, 9, 9.0f}, 2048, 20, 50000, 3, 300, 3267.7f, true},
    {{1, 61.5f, 5000, 99, 99, 99, 9, 2, 9, 9.0f}, 2048, 20, 50000, 3, 2048, 3267.7f, true},
    {{2, 62.0f, 40, 64, 8, 25000, 9, 2, 9, 9.0f}, 64, 8, 25000, 3, 40, 3267.7f, true},
    {{3, 63.0f, 50, 64, 8, 20000, 2, 2, 9, 9.0f}, 64, 8, 20000, 3, 25, 3267.7f, true},
    {{4, 64.0f, -5, 32, 4, 48000, 0, 2, 9, 9.0f}, 32, 4, 48000, 3, 0, 3267.7f, true},
    {{5, 65.0f, 20, 32, 4, 48000, 0, 2, 3, 9.0f}, 32, 4, 48000, 2, 20, -8302.3f, false},
    {{6, 66.0f, 12, 32, 5, 32000, 0, 1, 2, -1234.5f}, 32, 5, 32000, 1, 12, -1234.5f, false},
};

TEST_F(sweep_file_test, every_version_is_read_by_its_table_with_the_defaults_of_what_it_lacks) {
    for (const version_case& c : version_cases) {
        SCOPED_TRACE("version " + std::to_string(c.stored.version));
        // The settings, averaging and sweep state are global, so each version starts from a reset.
        // The reset also undoes the screen and the capture, which reopen() puts back.
        reset_all();
        reopen();
        settings.Reject_Mode = REJECT_MEAN;
        // No case in the table uses 256 points, 10 sweeps or 44100 Hz, so a match further down
        // shows that the file's values or the defaults replaced those of the test.
        begin_test(256, 10, 44100);
        scratch_dir::write("v.swp", sweep_file_image(c.stored, 2));
        ASSERT_EQ(play("v.swp"), 0);
        EXPECT_TRUE(captured.messages.empty());
        EXPECT_TRUE(status_shows("v.swp"));

        EXPECT_EQ(settings.work.size, c.size);
        EXPECT_EQ(settings.work.sweeps, c.sweeps);
        EXPECT_EQ(settings.work.rate, c.rate);
        EXPECT_EQ(avg.channels, c.channels);
        EXPECT_EQ(avg.reject_mode, c.no_rejection ? REJECT_NONE : REJECT_MEAN);
        // The single point is fitted to the set: version 1 stores 5000 and gets the size, 2048;
        // version 4 stores -5 and gets 0. Version 3 stores 50 with a 2 in the seventh field and
        // gets 25, while version 2, with a 9 there, keeps its 40 because that field is not read.
        EXPECT_EQ(avg.window.single, c.single);
        EXPECT_EQ(abr.params.single_point, c.single);
        EXPECT_FLOAT_EQ(sweep.header.sensitivity, c.sensitivity);
        EXPECT_FLOAT_EQ(test_level, c.stored.level);
        EXPECT_EQ(abr.header.electrode_polarity, 1);
        EXPECT_EQ(abr.header.rate, c.rate);
        // The duration of one set in whole milliseconds, rounded down: 2048 points x 20 sweeps at
        // 50000 Hz is 819.2 ms, so 819. The product is formed as long long before the division.
        EXPECT_EQ(sweep.pacing_ms, static_cast<long long>(c.size) * c.sweeps * 1000 / c.rate);
        // The last point shows that the whole stimulus was read at the file's size: for 2048
        // points, 2047 % 97 is 10, so the value is -38.5.
        EXPECT_EQ(abr.stimulus[c.size - 1], static_cast<float>((c.size - 1) % 97) - 48.5f);
        // The window follows the settings at the file's rate, as for a live test.
        const analysis_window w = window_of(settings.Time1, settings.Time2, c.rate, c.size);
        EXPECT_EQ(avg.window.first, w.first);
        EXPECT_EQ(avg.window.end, w.end);

        const int v = c.stored.version;
        for (int s = 0; s < 2; ++s) {
            ASSERT_EQ(sweep_read_set(0), SWEEP_SET);
            for (int ch = 0; ch < 2; ++ch) {
                // Bit 0 of the channel number stands for the first channel and bit 1 for the
                // second. Version 5 stores 2, so its first channel must read as zeros and its
                // second must hold the recorded sums.
                const bool recorded = (c.channels & (1 << ch)) != 0;
                for (int i : {0, c.size / 2, c.size - 1})
                    EXPECT_EQ(avg.set[ch * c.size + i], recorded ? fixture_sum(s, ch, i) : 0.0f)
                        << "set " << s << " channel " << ch << " point " << i;
                // Per-sweep values are in the records from version 4 on, and peaks from version 1
                // on. In older versions both must come out as 0, not as leftovers or misread
                // bytes.
                for (int k : {0, c.sweeps - 1})
                    EXPECT_EQ(avg.per_sweep[ch][k],
                              v >= 4 && recorded ? fixture_per_sweep(s, ch, k) : 0);
            }
            for (int k = 0; k < 4; ++k)
                EXPECT_EQ(avg.peaks[k], v >= 1 ? fixture_peak(s, k) : 0);
        }
        // The end: a zero set, said in the status field.
        avg.pairs = 1;
        EXPECT_EQ(sweep_read_set(0), SWEEP_END);
        EXPECT_TRUE(status_shows("END OF FILE "));
        EXPECT_EQ(avg.set[0], 0.0f);
        EXPECT_EQ(sweep.end_pairs, 1);
        EXPECT_EQ(sweep_read_set(0), SWEEP_END) << "and stays at the end";
        sweep_close();
    }
}

// A file needs no sets to be valid: the open succeeds as long as header and stimulus are whole,
// and the end is found by the first read instead.
TEST_F(sweep_file_test, a_file_of_only_header_and_stimulus_ends_at_the_first_read) {
    begin_test(32, 4, 48000);
    scratch_dir::write("empty.swp", sweep_file_image({6, 50, 10, 32, 4, 48000, 0, 3, 0, 1.0f}, 0));
    ASSERT_EQ(play("empty.swp"), 0);
    EXPECT_EQ(sweep_read_set(0), SWEEP_END);
    EXPECT_TRUE(status_shows("END OF FILE "));
}

TEST_F(sweep_file_test, a_record_cut_short_at_the_end_is_not_played) {
    begin_test(32, 4, 48000);
    std::string image = sweep_file_image({6, 50, 10, 32, 4, 48000, 0, 3, 0, 1.0f}, 2);
    // A record here takes 4 x 32 x 2 bytes of sums, 16 of peaks and 2 x 4 x 2 of per-sweep values,
    // 288 in all. One byte less leaves 287 for the second set, which must count as the end and not
    // as a partly filled set.
    image.resize(image.size() - 1);
    scratch_dir::write("cut.swp", image);
    ASSERT_EQ(play("cut.swp"), 0);
    EXPECT_EQ(sweep_read_set(0), SWEEP_SET);
    EXPECT_EQ(sweep_read_set(0), SWEEP_END);
}

TEST_F(sweep_file_test, refusals_skip_the_test_with_their_messages) {
    struct refusal_case {
        const char* what;
        std::string bytes;  // empty: no such file
        int Wt_Av;
        std::vector<std::string> lines;
    };
    // The valid header from which the refusals are made. Changing one thing at a time ties each
    // refusal to that change.
    const sweep_fields good{6, 50, 10, 32, 4, 48000, 0, 3, 0, 1.0f};
    auto with = [&](auto change) {
        sweep_fields f = good;
        change(f);
        return sweep_file_image(f, 1);
    };
    // Copies exactly four bytes, zeros included, so a case can spoil the terminator as well as the
    // letters. A string assignment would stop at the first zero.
    auto magic = [&](const char* m) {
        std::string s = sweep_file_image(good, 1);
        std::memcpy(s.data(), m, 4);
        return s;
    };
    // The texts are compared exactly: a file that cannot be opened says "ABR Test skipped." with a
    // capital T, while the refusals of its content write "test" small.
    const std::vector<std::string> invalid = {"Not a valid sweep file!", "f.swp",
                                              "ABR test skipped.", press_any_key_line};
    // The cases sit just outside the limits. The header is 30 bytes, so 29 are too few; 32
    // stimulus points need 4 x 32 more, and 31 are given. Size must be 1 to 16384, sweeps 1 to 128
    // and channels 1 to 3.
    const std::vector<refusal_case> cases = {
        {"missing",
         "",
         WT_NO,
         {"Sweep file open error!", "f.swp", "ABR Test skipped.", press_any_key_line}},
        {"SW7", magic("SW7\0"), WT_NO, invalid},
        {"no terminator", magic("SW6x"), WT_NO, invalid},
        {"short magic", magic("SW\0\0"), WT_NO, invalid},
        {"lower case", magic("sw6\0"), WT_NO, invalid},
        {"empty", std::string(), WT_NO, invalid},
        {"header cut", sweep_file_image(good, 0).substr(0, 29), WT_NO, invalid},
        {"stimulus cut", sweep_file_image(good, 0).substr(0, 30 + 4 * 31), WT_NO, invalid},
        {"size 0", with([](sweep_fields& f) { f.size = 0; }), WT_NO, invalid},
        {"size 16385", with([](sweep_fields& f) { f.size = 16385; }), WT_NO, invalid},
        {"size negative", with([](sweep_fields& f) { f.size = -32; }), WT_NO, invalid},
        {"sweeps 129", with([](sweep_fields& f) { f.sweeps = 129; }), WT_NO, invalid},
        {"sweeps 0", with([](sweep_fields& f) { f.sweeps = 0; }), WT_NO, invalid},
        {"rate 0", with([](sweep_fields& f) { f.rate = 0; }), WT_NO, invalid},
        {"channels 0", with([](sweep_fields& f) { f.channels = 0; }), WT_NO, invalid},
        {"channels 4", with([](sweep_fields& f) { f.channels = 4; }), WT_NO, invalid},
        {"level NaN", with([](sweep_fields& f) { f.level = std::nanf(""); }), WT_NO, invalid},
        {"sensitivity infinite", with([](sweep_fields& f) { f.sensitivity = HUGE_VALF; }), WT_NO,
         invalid},
        {"sensitivity 0", with([](sweep_fields& f) { f.sensitivity = 0; }), WT_NO, invalid},
        {"version 0 under SPVAR",
         sweep_file_image({0, 50, 10, 0, 0, 0, 0, 0, 0, 0}, 0),
         WT_SPVAR,
         {"File can't do Fsp!", "ABR test skipped.", press_any_key_line}},
    };
    for (const refusal_case& c : cases) {
        SCOPED_TRACE(c.what);
        captured.messages.clear();
        screen_clear();
        std::filesystem::remove("f.swp");
        // The label decides whether the file exists. The "empty" case has no bytes either, but its
        // file is written with length zero, so it opens and is refused as invalid instead of as an
        // open error.
        if (std::string(c.what) != "missing") scratch_dir::write("f.swp", c.bytes);
        // Must come before begin_test, which copies Wt_Av into the working settings.
        settings.Wt_Av = c.Wt_Av;
        begin_test(32, 4, 48000);
        EXPECT_NE(play("f.swp"), 0);
        ASSERT_EQ(captured.messages.size(), 1u);
        EXPECT_EQ(captured.messages[0], c.lines);
        EXPECT_TRUE(status_blank()) << "the name is shown only for a file that plays";
        EXPECT_EQ(sweep.handle, -1);
        // With no file open the read answers SWEEP_NO_SET, which differs from the SWEEP_END of a
        // file played to its end.
        EXPECT_EQ(sweep_read_set(0), SWEEP_NO_SET);
    }
    // The largest numbers a file may give are taken.
    scratch_dir::write("f.swp", with([](sweep_fields& f) {
                           f.size = 16384;
                           f.sweeps = 128;
                       }));
    captured.messages.clear();
    EXPECT_EQ(play("f.swp"), 0);
    EXPECT_TRUE(captured.messages.empty());
}

TEST_F(sweep_file_test, a_directory_or_fifo_is_refused_without_waiting) {
    begin_test(32, 4, 48000);
    std::filesystem::create_directory("d.swp");
    EXPECT_NE(play("d.swp"), 0);
    // Opening a FIFO for reading normally blocks until a writer appears. None ever does here, so a
    // plain blocking open would hang the test.
    ASSERT_EQ(mkfifo("p.swp", 0600), 0);
    EXPECT_NE(play("p.swp"), 0);
    EXPECT_EQ(first_lines(),
              (std::vector<std::string>{"Sweep file open error!", "Sweep file open error!"}));
}

TEST_F(sweep_file_test, pacing_hands_over_one_set_per_set_duration) {
    begin_test(32, 4, 48000);
    // 1000 points x 6 sweeps at 4000 Hz: 1500 ms a set.
    scratch_dir::write("p.swp", sweep_file_image({6, 50, 10, 1000, 6, 4000, 0, 1, 0, 1.0f}, 3));
    ASSERT_EQ(play("p.swp"), 0);
    EXPECT_EQ(sweep.pacing_ms, 1500);
    EXPECT_EQ(sweep_pacing_due(), 0);
    // The clock is moved by hand, so the limit is tested to the millisecond: not due at 1499, due
    // at 1500. The call that answers 1 also starts the next interval, so asking again at once
    // gives 0.
    clock_advance(1499);
    EXPECT_EQ(sweep_pacing_due(), 0);
    clock_advance(1);
    EXPECT_EQ(sweep_pacing_due(), 1);
    EXPECT_EQ(sweep_pacing_due(), 0) << "the next interval starts";
    clock_advance(1500);
    EXPECT_EQ(sweep_pacing_due(), 1);
}

TEST_F(sweep_file_test, a_paused_test_reads_no_record) {
    begin_test(32, 4, 48000);
    scratch_dir::write("p.swp", sweep_file_image({6, 50, 10, 32, 4, 48000, 0, 1, 0, 1.0f}, 2));
    ASSERT_EQ(play("p.swp"), 0);
    // A leftover value, so that the zero found after the paused read must come from clearing and
    // not from an untouched buffer.
    avg.set[0] = 5;
    // The argument 1 means paused: the caller gets a set of zeros under the normal result, while
    // the position in the file stays at the first record.
    EXPECT_EQ(sweep_read_set(1), SWEEP_SET);
    EXPECT_EQ(avg.set[0], 0.0f) << "the set sums are cleared";
    EXPECT_EQ(sweep.position, sweep.first_set);
    ASSERT_EQ(sweep_read_set(0), SWEEP_SET);
    EXPECT_EQ(avg.set[0], fixture_sum(0, 0, 0)) << "the first set is still to come";
    // The restart goes back to the first set.
    sweep_rewind();
    ASSERT_EQ(sweep_read_set(0), SWEEP_SET);
    EXPECT_EQ(avg.set[0], fixture_sum(0, 0, 0));
}

TEST_F(sweep_file_test, a_list_continues_into_its_next_files_without_pacing) {
    const sweep_fields f{6, 50, 10, 32, 4, 48000, 0, 3, 0, 1.0f};
    scratch_dir::write("one.swp", sweep_file_image(f, 2));
    // The continuation's header is not read again for its layout, only checked against it.
    sweep_fields level = f;
    // The level differs but the record layout does not, so the file is accepted as a continuation.
    // The test level must stay at the 50 of one.swp.
    level.level = 80;
    scratch_dir::write("two.swp", sweep_file_image(level, 1));
    sweep_fields other = f;
    // Twice the points make longer records, which rules the file out as a continuation.
    other.size = 64;
    scratch_dir::write("three.swp", sweep_file_image(other, 1));
    scratch_dir::write("list.txt",
                       "one.swp\n\n two.swp is skipped: it begins with a blank\n"
                       "two.swp\nthree.swp\n");
    ASSERT_EQ(open_sweep_list("list.txt"), 1);
    ASSERT_EQ(next_list_entry(), 1);
    // Set before the file is opened, since an open list is what makes the pacing 0.
    run.swp_list_open = 1;
    begin_test(32, 4, 48000);
    ASSERT_EQ(play(settings.Record_File), 0);
    EXPECT_EQ(sweep_pacing_due(), 1) << "no pacing while a list is open";
    EXPECT_EQ(sweep.pacing_ms, 0);
    for (int s = 0; s < 2; ++s) {
        ASSERT_EQ(sweep_read_set(0), SWEEP_SET);
        EXPECT_EQ(avg.set[0], fixture_sum(s, 0, 0));
    }
    // The third read runs past the two sets of one.swp and must deliver a set from the next file
    // within the same call, without an end in between.
    ASSERT_EQ(sweep_read_set(0), SWEEP_SET);
    EXPECT_EQ(avg.set[0], fixture_sum(0, 0, 0)) << "the first set of two.swp";
    EXPECT_TRUE(status_shows("two.swp"));
    EXPECT_FLOAT_EQ(test_level, 50.0f);
    // three.swp has other records: its bytes would be misread, so the playback ends.
    avg.pairs = 1;
    EXPECT_EQ(sweep_read_set(0), SWEEP_END);
    EXPECT_TRUE(status_shows("END OF FILE "));
    EXPECT_EQ(sweep.end_pairs, 1);
    EXPECT_EQ(sweep_pacing_due(), 1);
}

}  // namespace
