// The ABR entry headless on the simulated subject in fast pacing: the refusals before any test,
// a single test, and list runs that leave a BIN file read back by the inspection tool.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "acquisition/driver_fixture.h"
#include "base/text_field.h"
#include "datafiles/bin_file.h"
#include "datafiles/cal_file.h"
#include "datafiles/file_report.h"
#include "entry/abr_entry.h"
#include "entry/check_fit.h"
#include "entry/list_run.h"
#include "platform/file_io.h"
#include "platform/window_headless.h"
#include "sim/sim_subject_fixture.h"
#include "stimulus/synthesis_fixture.h"
#include "tolk/tolk.h"

namespace {

class entry_run : public driver_run {
  protected:
    void SetUp() override {
        driver_run::SetUp();
        dialog_record::clear();
        stim_set_dialogs({dialog_record::box, dialog_record::retype});
        copy_text(settings.DSP_code, "Simulated");
        settings.EP_channel = 2;
        settings.Signal_Type = 1;  // click
        settings.sweeps = 20;
        settings.sets = 3;
    }
    // The probe check goes on once a few blocks are in.
    static void continue_check_fit() {
        for (int i = 0; i < 100; ++i)
            press('x');
        press('\r');
    }
    static std::vector<std::string> files_with(const char* extension) {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator("."))
            if (e.path().extension() == extension) names.push_back(e.path().filename().string());
        return names;
    }
    static std::string said() {
        std::string all;
        for (const std::string& b : dialog_record::boxes)
            all += b + "\n";
        return all;
    }
};

TEST_F(entry_run, an_exit_key_of_the_probe_check_ends_the_entry) {
    for (int leave : {27, static_cast<int>(EV_CLICK)}) {
        for (int i = 0; i < 50; ++i)
            press('x');
        if (leave == EV_CLICK)
            click_at(300, 300);
        else
            press(leave);
        abr_entry();
        EXPECT_TRUE(script.asked.empty()) << leave;
        EXPECT_TRUE(files_with(".ABR").empty()) << leave;
        EXPECT_FALSE(std::filesystem::exists(abr_work_file)) << leave;
    }
}

TEST_F(entry_run, without_devices_the_bridge_cannot_start) {
    dsp_run(1);
    dsp_reset();
    io_reset();
    wave_install_cards(nullptr, 0);
    abr_entry();
    EXPECT_EQ(
        said(),
        "Can't initialize DSP. | Simulated not found. | Press any key or mouse to continue\n");
    EXPECT_TRUE(script.asked.empty());
}

// With the simulated card the only device, a name that finds no card does not record the
// virtual patient: nothing is played, checked or stored.
TEST_F(entry_run, an_unknown_device_never_falls_back_to_the_simulated_card) {
    for (const char* code : {"NoSuchCard", "", "1"}) {
        SCOPED_TRACE(code);
        dialog_record::clear();
        copy_text(settings.DSP_code, code);
        continue_check_fit();
        abr_entry();
        const std::string asked = code[0] ? code : "CardDeluxe Analog";
        EXPECT_EQ(said(), "Can't initialize DSP. | " + asked +
                              " not found. | Press any key or mouse to continue\n");
        EXPECT_EQ(probe_check.recorded, 0);
        EXPECT_TRUE(script.asked.empty());
        EXPECT_TRUE(files_with(".ABR").empty());
        headless_reset();  // the keys for the check fit were never read
    }
}

TEST_F(entry_run, without_a_list_one_test_runs_and_is_saved) {
    continue_check_fit();
    script.replies = {1};  // "Save the file"
    abr_entry();
    EXPECT_EQ(script.asked, std::vector<std::string>{"Save the file"});
    EXPECT_EQ(files_with(".ABR").size(), 1u);
    EXPECT_EQ(avg.pairs, 3);
    EXPECT_EQ(settings.Display_Units, 0);
    EXPECT_GT(probe_check.check_ms, 0);
}

// The summary panel's file name row.
bool summary_names(const std::string& name) {
    const screen_box& p = side_text_panel;
    return menu_screen_probe(p.left + 4, p.top + 2 * line_height + 2, (" " + name).c_str(),
                             p.foreground, p.background);
}
bool named_work_file_at_question;
int answer_after_looking(int n, const char* const* lines) {
    named_work_file_at_question = summary_names(bin_work_file);
    return script_answer(n, lines);
}

TEST_F(entry_run, a_two_item_click_list_leaves_a_bin_file_with_two_records) {
    scratch_dir::write("clicks.lst", "; two clicks\n;Sweeps_per_Set 10\n80 0.1 60\n60 0.1 40\n");
    copy_text(settings.List, "clicks.lst");
    continue_check_fit();
    script.replies = {1};  // "Save the BIN file?"
    named_work_file_at_question = false;
    test_set_question(answer_after_looking);
    abr_entry();
    EXPECT_EQ(script.asked, std::vector<std::string>{"Save the BIN file?"})
        << "a click list has no CAL file to save";
    EXPECT_TRUE(files_with(".ABR").empty()) << "list items store no ABR file";
    const std::vector<std::string> bins = files_with(".BIN");
    ASSERT_EQ(bins.size(), 1u);
    EXPECT_EQ(bins[0].substr(5), "A00.BIN");
    EXPECT_EQ(said(), "File is saved in | " + bins[0] + " | Press any key or mouse to continue\n");
    // The items' results are in the BIN file: the summary names the work file while the list
    // runs and the saved file after.
    EXPECT_TRUE(named_work_file_at_question);
    EXPECT_TRUE(summary_names(bins[0]));
    EXPECT_FALSE(std::filesystem::exists(bin_work_file));
    EXPECT_EQ(run.cal_count, 1);
    // The list's sweeps per set applied to the run only.
    EXPECT_EQ(settings.sweeps, 20);
    EXPECT_EQ(settings.sets, 3);

    bin_reader f{};
    ASSERT_EQ(bin_open_read(f, bins[0].c_str()), BIN_OK);
    EXPECT_EQ(f.header.records, 2);
    EXPECT_EQ(f.held, 2);
    EXPECT_EQ(f.header.list_type, 0);
    EXPECT_EQ(f.header.list_items, 2);
    EXPECT_STREQ(f.header.list_name, "clicks.lst");
    EXPECT_EQ(f.header.sweeps, 10);
    EXPECT_EQ(f.header.size, settings.size);
    EXPECT_EQ(f.header.rate, settings.work.rate);
    EXPECT_EQ(f.header.simulated, 1) << "recorded through the simulated card";
    const int n = f.header.size;
    std::vector<float> sums(4 * n);
    const int pairs[2] = {3, 2};  // 60 and 40 sweeps at 10 per set
    for (int i = 0; i < 2; ++i) {
        bin_record r{};
        ASSERT_EQ(bin_read_record(f, i, r, sums.data()), 0);
        EXPECT_EQ(r.item, i + 1);
        EXPECT_FLOAT_EQ(r.signal_level, i == 0 ? 80 : 60);
        EXPECT_FLOAT_EQ(r.W_A, 10.0f * pairs[i]);
        double energy = 0;
        for (float v : sums)
            energy += double{v} * v;
        EXPECT_GT(energy, 0) << "record " << i << " holds its sums";
    }
    bin_close_read(f);

    std::FILE* out = std::fopen("show.json", "w");
    ASSERT_EQ(report_show(bins[0].c_str(), out), 0);
    std::fclose(out);
    EXPECT_NE(scratch_dir::read("show.json").find("\"records\": 2"), std::string::npos);
    EXPECT_NE(scratch_dir::read("show.json").find("\"simulated\": true"), std::string::npos);
}

TEST_F(entry_run, items_directive_does_not_run_beyond_the_items_read) {
    scratch_dir::write("five.lst",
                       ";Items 10\n;Sweeps_per_Set 10\n80 0.1 20\n75 0.1 20\n"
                       "70 0.1 20\n65 0.1 20\n60 0.1 20\n");
    copy_text(settings.List, "five.lst");
    continue_check_fit();
    script.replies = {0};  // not saved: the work file stays
    abr_entry();
    EXPECT_EQ(list_run.items_run, 5);
    EXPECT_TRUE(files_with(".BIN").empty());
    bin_reader f{};
    ASSERT_EQ(bin_open_read(f, bin_work_file), BIN_OK);
    EXPECT_EQ(f.header.records, 5);
    bin_close_read(f);
}

// A list that cannot run is told before the probe is fitted: the check never starts.
TEST_F(entry_run, a_missing_or_empty_list_is_told_before_the_probe_check) {
    scratch_dir::write("empty.lst", "; nothing to play\n");
    const struct {
        const char* list;
        const char* told;
    } cases[] = {
        {"gone.lst", "gone.lst | Stimlulus list file not found!"},
        {"empty.lst", "empty.lst | The stimulus list holds no item that can be played."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list);
        dialog_record::clear();
        probe_check.recorded = 0;
        copy_text(settings.List, c.list);
        continue_check_fit();
        abr_entry();
        EXPECT_NE(said().find(c.told), std::string::npos) << said();
        EXPECT_EQ(probe_check.recorded, 0) << "the probe check ran before the list was read";
        EXPECT_TRUE(script.asked.empty());
        EXPECT_EQ(avg.pairs, 0);
        EXPECT_FALSE(std::filesystem::exists(bin_work_file));
    }
}

// Levels given in dB nHL when MAX_level is the nHL of a full-scale click: each item's record must
// put wave V where the subject's latency-intensity rule puts it, later as the level falls.
TEST_F(entry_run, a_click_list_shows_wave_v_later_as_the_level_falls) {
    const int rate = settings.rate, n = settings.size;
    settings.MAX_level =
        static_cast<float>(20 * std::log10(32767.0 / click_height_for(0, rate, n)));
    ASSERT_GT(settings.MAX_level, 80);
    settings.Click_Duration = 0.1f;
    scratch_dir::write("li.lst",
                       ";Sweeps_per_Set 20\n80 0.1 1600\n60 0.1 1600\n40 0.1 1600\n"
                       "20 0.1 3200\n");
    copy_text(settings.List, "li.lst");
    continue_check_fit();
    script.replies = {1};
    abr_entry();
    const std::vector<std::string> bins = files_with(".BIN");
    ASSERT_EQ(bins.size(), 1u);
    bin_reader f{};
    ASSERT_EQ(bin_open_read(f, bins[0].c_str()), BIN_OK);
    ASSERT_EQ(f.held, 4);
    const subject_options o = sim_subject_default_options();
    std::vector<float> sums(4 * n);
    double last_latency = 0;
    for (int i = 0; i < 4; ++i) {
        bin_record r{};
        ASSERT_EQ(bin_read_record(f, i, r, sums.data()), 0);
        const double height = click_height_for(r.signal_level, rate, n);
        const stimulus_analysis heard = analyse(click(n, static_cast<int>(0.1e-3 * rate), height),
                                                std::vector<double>(n), rate);
        const abr_waves w =
            model_waves(heard, {o.responds, o.threshold_nhl, o.physics.nhl_reference}, false);
        const std::vector<double> model = model_template(w, heard, rate, n);
        std::vector<double> average(n);
        for (int k = 0; k < n; ++k)
            average[k] = (sums[2 * n + k] + sums[3 * n + k]) / (2.0 * r.W_A) / counts_per_uv();
        EXPECT_LE(std::abs(wave_v_shift(average, model, w, rate)), 1) << r.signal_level;
        EXPECT_GT(w.peak[WAVE_V].latency_ms, last_latency) << r.signal_level;
        last_latency = w.peak[WAVE_V].latency_ms;
    }
    bin_close_read(f);
}

TEST_F(entry_run, a_tone_list_calibrated_in_the_ear_saves_its_cal_file_under_the_bin_name) {
    settings.Calibration_Type = 1;  // In-the-Ear
    scratch_dir::write("tones.lst",
                       ";Stimulus_Type 1\n;Sweeps_per_Set 20\n"
                       "1000 60 2 1000 30 40\n2000 50 2 2000 30 40\n");
    copy_text(settings.List, "tones.lst");
    continue_check_fit();
    script.replies = {1};  // "Save the BIN and CAL files?"
    abr_entry();           // the calibration's own question is answered yes by the recorder
    EXPECT_EQ(script.asked, std::vector<std::string>{"Save the BIN and CAL files?"});
    const std::vector<std::string> bins = files_with(".BIN"), cals = files_with(".CAL");
    ASSERT_EQ(bins.size(), 1u) << said();
    ASSERT_EQ(cals.size(), 1u) << said();
    EXPECT_EQ(bins[0].substr(0, 8), cals[0].substr(0, 8));
    EXPECT_NE(said().find("Files are saved in | " + bins[0] + " | " + cals[0]), std::string::npos)
        << said();
    EXPECT_FALSE(std::filesystem::exists(cal_work_file));
    static float first[token_max_words], second[token_max_words];
    float* const data[cal_max_records] = {first, second};
    cal_contents c{};
    EXPECT_EQ(read_cal_file(cals[0].c_str(), c, data), CAL_OK);
    EXPECT_EQ(c.records, 2);
    bin_reader f{};
    ASSERT_EQ(bin_open_read(f, bins[0].c_str()), BIN_OK);
    EXPECT_EQ(f.held, 2);
    EXPECT_EQ(f.header.list_type, 1);
    bin_record r{};
    ASSERT_EQ(bin_read_record(f, 1, r, nullptr), 0);
    EXPECT_FLOAT_EQ(r.signal_freq, 2000);
    EXPECT_FLOAT_EQ(r.masker_level, 30);
    bin_close_read(f);
}

}  // namespace
