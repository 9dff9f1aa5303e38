// List items to stimulus, the BIN record's write failure, and what the closing question saves.
#include <filesystem>
#include <string>
#include <vector>

#include "acquisition/abr_run.h"
#include "base/run_state.h"
#include "datafiles/bin_file.h"
#include "datafiles/cal_file.h"
#include "entry/calibration.h"
#include "entry/entry_fixture.h"
#include "entry/list_run.h"
#include "kill_at_step.h"
#include "platform/file_io.h"

namespace {

int answer_yes(int, const char* const*) {
    return 1;
}
int answer_no(int, const char* const*) {
    return 0;
}

struct item_case {
    list_item item;
    int sweeps_per_block;
    float freq0, freq1;  // after snapping to whole bins of 1024 points at 32000 Hz
    int pairs;
};

TEST_F(entry_test, an_item_sets_the_stimulus_and_its_set_pairs_rounded_up) {
    const item_case cases[] = {
        {{1000, 1000, 60, 40, 2, 0, 0, 2000, 1}, 8, 1000, 1000, 125},
        {{1010, 517, 50, 30, 2, 5, 1.5f, 2001, 2}, 8, 1000, 531.25f, 126},
        {{0, 0, 70, 0, 0.1f, 0, 0, 1, 3}, 20, 0, 0, 1},
        {{4015.6f, 0, 70, 0, 0.1f, 0, 0, 32767, 4}, 1, 4000, 0, 16384},
    };
    settings.size = 1024;
    settings.Calibration_Type = 0;  // Cavity: levels below the highest one
    stim_list.masker_ramp = 2.5f;
    stim_params.type[0] = STIM_BURST;
    stim_params.type[1] = STIM_CONTINUOUS;
    for (const item_case& c : cases) {
        SCOPED_TRACE(c.item.number);
        settings.sweeps = static_cast<int16_t>(c.sweeps_per_block);
        ASSERT_EQ(apply_list_item(c.item), 0) << boxes();
        EXPECT_FLOAT_EQ(stim_params.freq[0], c.freq0);
        EXPECT_FLOAT_EQ(stim_params.freq[1], c.freq1);
        EXPECT_EQ(settings.sets, c.pairs);
        EXPECT_EQ(settings.work.sets, c.pairs);
        EXPECT_FLOAT_EQ(stim_params.level[0], c.item.signal_level);
        EXPECT_FLOAT_EQ(stim_params.level[1], c.item.masker_level);
        EXPECT_FLOAT_EQ(stim_params.duration[1], c.item.masker_duration);
        EXPECT_FLOAT_EQ(stim_params.start[0], c.item.signal_start);
        EXPECT_FLOAT_EQ(stim_params.ramp[1], 2.5f);
        EXPECT_FLOAT_EQ(test_level, c.item.signal_level);
        EXPECT_FLOAT_EQ(out_atten[0], settings.MAX_level - c.item.signal_level);
        EXPECT_FLOAT_EQ(out_atten[1], settings.MAX_level - c.item.masker_level);
        EXPECT_FLOAT_EQ(stim_params.atten[0], out_atten[0]);
    }
}

TEST_F(entry_test, an_item_without_a_usable_calibration_is_not_played) {
    settings.Calibration_Type = 1;  // In-the-Ear, but no table measured
    stim_params.type[0] = STIM_BURST;
    const list_item item{1000, 0, 60, 0, 2, 0, 0, 100, 1};
    EXPECT_EQ(apply_list_item(item), 1);
    EXPECT_NE(boxes(), "");
}

TEST_F(entry_test, the_window_and_phase_directives_reach_the_tone) {
    settings.Calibration_Type = 0;
    stim_list.window = WINDOW_BLACKMAN;
    stim_list.phase = 90;
    stim_list.phase_given = 1;
    stim_params.type[0] = STIM_BURST;
    stim_params.window[0] = WINDOW_SQUARE;
    ASSERT_EQ(apply_list_item({1000, 0, 60, 0, 2, 0, 0, 100, 1}), 0);
    EXPECT_EQ(stim_params.window[0], WINDOW_BLACKMAN);
    EXPECT_FLOAT_EQ(stim_params.phase[0], 90);
}

TEST_F(entry_test, a_record_that_cannot_be_written_asks_whether_to_go_on) {
    settings.size = 64;
    settings.work.size = 64;
    ASSERT_EQ(abr_reset(), 0);
    ASSERT_EQ(bin_open(), 1);
    stim_list.items[0] = {1000, 0, 60, 0, 2, 0, 0, 100, 1};
    list_run.current = &stim_list.items[0];
    test_set_question(answer_yes);
    EXPECT_EQ(bin_append(), 1);
    EXPECT_EQ(list_run.bin.records, 1);
    // The disk refuses the next record: the list goes on only when the operator says so.
    file_close(list_run.bin.handle);
    EXPECT_EQ(bin_append(), 1);
    EXPECT_EQ(list_run.records_lost, 1);
    test_set_question(answer_no);
    EXPECT_EQ(bin_append(), 0);
    list_run.bin.handle = -1;
    bin_reader f{};
    ASSERT_EQ(bin_open_read(f, bin_work_file), BIN_OK);
    EXPECT_EQ(f.header.records, 1) << "the header counts only the record written";
    bin_close_read(f);
    test_set_question(nullptr);
}

// The closing question asks for what there is to save, and what was saved is named.
std::vector<std::string> questions;
int record_and_answer_yes(int n, const char* const* lines) {
    questions.emplace_back(n > 0 ? lines[0] : "");
    return 1;
}

TEST_F(entry_test, saving_asks_for_what_there_is_and_names_what_was_saved) {
    today_override(&date);
    test_set_question(record_and_answer_yes);
    constexpr const char* key = " | Press any key or mouse to continue";
    struct save_case {
        const char* what;
        int bin, calibrated, list_type;
        const char* question;
        const char* bin_saved;  // the file that then holds "bin", or nullptr
        const char* cal_saved;  // the file that then holds "cal", or nullptr
        std::string box;
    } cases[] = {
        // A click list: the BIN file only; a CAL work file lying about is not this run's.
        {"click list", 1, 0, LIST_CLICK, "Save the BIN file?", "26I22A00.BIN", nullptr,
         std::string("File is saved in | 26I22A00.BIN") + key},
        // A tone list with its in-ear calibration: both under one name.
        {"tone list", 1, 1, LIST_TONE_CONTINUOUS, "Save the BIN and CAL files?", "26I22A01.BIN",
         "26I22A01.CAL", std::string("Files are saved in | 26I22A01.BIN | 26I22A01.CAL") + key},
        // The BIN file could not be opened after the calibration: the CAL file alone.
        {"calibration only", 0, 1, LIST_TONE_CONTINUOUS, "Save the CAL file?", nullptr,
         "26I22A02.CAL", std::string("File is saved in | 26I22A02.CAL") + key},
    };
    for (const save_case& c : cases) {
        SCOPED_TRACE(c.what);
        dialog_record::clear();
        questions.clear();
        scratch_dir::write(bin_work_file, "bin");
        scratch_dir::write(cal_work_file, "cal");
        list_run.bin_opened = c.bin;
        list_run.calibrated = c.calibrated;
        stim_list.list_type = c.list_type;
        save_list_results();
        EXPECT_EQ(questions, std::vector<std::string>{c.question});
        if (c.bin_saved) {
            EXPECT_EQ(scratch_dir::read(c.bin_saved), "bin");
        }
        if (c.cal_saved) {
            EXPECT_EQ(scratch_dir::read(c.cal_saved), "cal");
        }
        EXPECT_EQ(std::filesystem::exists(bin_work_file), c.bin_saved == nullptr);
        EXPECT_EQ(std::filesystem::exists(cal_work_file), c.cal_saved == nullptr);
        EXPECT_EQ(boxes(), c.box + "\n");
    }
    EXPECT_EQ(run.cal_count, 3);
    // A work file that is gone cannot be saved: the operator is told, and nothing is said saved.
    dialog_record::clear();
    std::filesystem::remove(bin_work_file);
    list_run.bin_opened = list_run.calibrated = 1;
    save_list_results();
    EXPECT_NE(boxes().find("Could not save 26I22A03.BIN!"), std::string::npos) << boxes();
    EXPECT_NE(boxes().find("Could not save 26I22A03.CAL!"), std::string::npos) << boxes();
    EXPECT_EQ(boxes().find("saved in"), std::string::npos) << boxes();
    // Declined: nothing is renamed.
    dialog_record::clear();
    scratch_dir::write(bin_work_file, "kept");
    test_set_question(answer_no);
    save_list_results();
    EXPECT_TRUE(std::filesystem::exists(bin_work_file));
    EXPECT_EQ(boxes(), "");
    test_set_question(nullptr);
    today_override(nullptr);
}

// A tone list's pair never lands on a serial another save holds: a cavity CAL file of serial 00
// (a BIN name that is free beside it does not make the serial free), and a name that a file takes
// after the search (a link pointing nowhere, which the search does not see). Each keeps its bytes
// and the pair takes the next free serial whole.
TEST_F(entry_test, a_tone_list_never_replaces_a_file_of_its_serial) {
    today_override(&date);
    test_set_question(answer_yes);
    scratch_dir::write("26I22A00.CAL", "cavity");
    std::filesystem::create_symlink("nowhere", "26I22A01.CAL");
    scratch_dir::write(bin_work_file, "bin");
    scratch_dir::write(cal_work_file, "cal");
    list_run.bin_opened = list_run.calibrated = 1;
    stim_list.list_type = LIST_TONE_CONTINUOUS;
    save_list_results();
    EXPECT_EQ(scratch_dir::read("26I22A00.CAL"), "cavity");
    EXPECT_FALSE(std::filesystem::exists("26I22A00.BIN"));
    EXPECT_TRUE(std::filesystem::is_symlink("26I22A01.CAL"));
    EXPECT_FALSE(std::filesystem::exists("26I22A01.BIN"));
    EXPECT_EQ(scratch_dir::read("26I22A02.BIN"), "bin");
    EXPECT_EQ(scratch_dir::read("26I22A02.CAL"), "cal");
    EXPECT_EQ(boxes(),
              "Files are saved in | 26I22A02.BIN | 26I22A02.CAL | Press any key or "
              "mouse to continue\n");
    EXPECT_EQ(run.cal_count, 3);
    test_set_question(nullptr);
    today_override(nullptr);
}

// A tone list's BIN and CAL pair is named both or neither, whatever step of the save a kill
// stops: after each kill, the settling at the next start finishes the pair (both named, with
// their own bytes) or undoes it (both still under their work names), never replaces the cavity
// CAL file of serial 00, and leaves no pending CAL file behind.
TEST_F(entry_test, a_kill_at_any_step_of_a_pair_save_leaves_both_named_or_neither) {
    today_override(&date);
    test_set_question(answer_yes);
    list_run.bin_opened = list_run.calibrated = 1;
    stim_list.list_type = LIST_TONE_CONTINUOUS;
    namespace fs = std::filesystem;
    const auto pending_files = [] {
        int count = 0;
        for (const auto& e : fs::directory_iterator("."))
            if (e.path().extension() == ".pending") ++count;
        return count;
    };
    int kills = 0, finished = 0, undone = 0;
    for (int k = 1; k < 100; ++k) {
        SCOPED_TRACE("killed before file step " + std::to_string(k));
        for (const auto& e : fs::directory_iterator("."))
            fs::remove(e.path());
        scratch_dir::write("26I22A00.CAL", "cavity");
        scratch_dir::write(bin_work_file, "bin");
        scratch_dir::write(cal_work_file, "cal");
        const step_run run = run_killed_at_step(k, [] { save_list_results(); });
        ASSERT_NE(run, step_run::failed);
        list_settle_saves();
        EXPECT_EQ(scratch_dir::read("26I22A00.CAL"), "cavity");
        EXPECT_FALSE(fs::exists("26I22A00.BIN"));
        EXPECT_EQ(pending_files(), 0);
        if (fs::exists("26I22A01.BIN") || fs::exists("26I22A01.CAL")) {
            EXPECT_EQ(scratch_dir::read("26I22A01.BIN"), "bin");
            EXPECT_EQ(scratch_dir::read("26I22A01.CAL"), "cal");
            EXPECT_FALSE(fs::exists(bin_work_file));
            EXPECT_FALSE(fs::exists(cal_work_file));
            ++finished;
        } else {
            EXPECT_EQ(scratch_dir::read(bin_work_file), "bin");
            EXPECT_EQ(scratch_dir::read(cal_work_file), "cal");
            ++undone;
        }
        if (run == step_run::finished) break;
        ++kills;
    }
    EXPECT_GE(kills, 6) << "the syncs and renames of both files";
    EXPECT_GT(finished, 1) << "kills after the BIN got its name";
    EXPECT_GT(undone, 1) << "kills before";

    // A BIN work file that is gone: the CAL file goes back to its work name, nothing is named.
    dialog_record::clear();
    for (const char* name : {"26I22A01.BIN", "26I22A01.CAL", bin_work_file})
        fs::remove(name);
    scratch_dir::write(cal_work_file, "cal");
    run.cal_count = 0;
    save_list_results();
    EXPECT_EQ(scratch_dir::read(cal_work_file), "cal");
    EXPECT_FALSE(fs::exists("26I22A01.CAL"));
    EXPECT_EQ(pending_files(), 0);
    EXPECT_NE(boxes().find("Could not save 26I22A01.BIN!"), std::string::npos) << boxes();
    EXPECT_EQ(boxes().find("saved in"), std::string::npos) << boxes();
    test_set_question(nullptr);
    today_override(nullptr);
}

}  // namespace

namespace {

// The list type chooses the run's stimulus types; a type the run does not know plays the file
// stimulus alone, whatever the settings had chosen for the probe check.
TEST_F(entry_test, the_list_type_chooses_the_stimulus_types) {
    settings.Calibration_Type = 0;  // cavity: no calibration before a tone list
    const struct {
        int list_type;
        int16_t signal, masker;
    } cases[] = {
        {LIST_CLICK, STIM_CLICK, STIM_NONE},
        {LIST_TONE_CONTINUOUS, STIM_BURST, STIM_CONTINUOUS},
        {LIST_TONE_RAMPED, STIM_BURST, STIM_RAMPED},
        {7, STIM_FILE, STIM_NONE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list_type);
        stim_params.type[0] = STIM_CHIRP;
        stim_params.type[1] = STIM_CONTINUOUS;
        stim_list.list_type = c.list_type;
        ASSERT_EQ(list_start(), 1);
        EXPECT_EQ(stim_params.type[0], c.signal);
        EXPECT_EQ(stim_params.type[1], c.masker);
    }
}

}  // namespace
