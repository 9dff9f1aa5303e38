// The in-ear calibration on the simulated subject: the canal's response recovered, tone levels
// made true by it, dead probes refused, accept, reject and abort, the limit keys, and the CAL
// files of both calibrations read back through the reader, the display and the tool.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <tuple>
#include <vector>

#include "acquisition/averaging.h"
#include "base/run_state.h"
#include "checkfit_fixture.h"
#include "datafiles/abr_file.h"
#include "datafiles/cal_file.h"
#include "datafiles/counter_file.h"
#include "datafiles/file_report.h"
#include "datafiles/record_name.h"
#include "file_size_limit.h"
#include "named_card.h"
#include "stimulus/stimulus_output.h"
#include "ui/status_field.h"

namespace {

// A probe whose microphone hears nothing.
void silent_start(void*, const sim_run&) {}
void silent_process(void*, const sim_segment& s) {
    for (int i = 0; i < s.frames * s.input_channels; ++i)
        s.input[i] = 0;
}
const sim_world silent_world = {"silent", nullptr, silent_start, silent_process};

// A probe out of the ear with its cable picking up noise only. The stream runs on across runs,
// so no two blocks hear the same noise.
std::mt19937 noise_stream(5);
void noise_start(void*, const sim_run&) {}
void noise_process(void*, const sim_segment& s) {
    std::normal_distribution<double> d(0, 500.0 * 256);
    for (int i = 0; i < s.frames * s.input_channels; ++i)
        s.input[i] = static_cast<int32_t>(d(noise_stream)) & ~0xff;
}
const sim_world noise_world = {"noise", nullptr, noise_start, noise_process};

int bin_of(double f) {
    return static_cast<int>(std::lround(f * settings.work.size / settings.work.rate));
}

std::string shown_boxes() {
    std::string all;
    for (const std::string& b : dialog_record::boxes)
        all += b + "\n";
    return all;
}

std::string report_of(const char* name) {
    std::FILE* out = std::tmpfile();
    EXPECT_EQ(report_show(name, out), 0);
    std::rewind(out);
    std::string text;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, out)) > 0;)
        text.append(buffer, n);
    std::fclose(out);
    return text;
}

class checkfit_calibration : public checkfit_test {
  protected:
    void SetUp() override {
        checkfit_test::SetUp();
        settings.Calibration_Type = 1;
        stim_apply_settings();
        // The previous calibration, which a rejection keeps.
        cal_tables[0].n = 64;
        cal_tables[0].rate = 1234;
    }
};

TEST_F(checkfit_calibration, RecoversTheCanalAndMakesToneLevelsTrue) {
    cal_tones = {1, {1000}, {0}};
    ASSERT_EQ(calibrate_in_ear(), 1) << shown_boxes();
    EXPECT_EQ(calibration.invalid_bins[0], 0);
    EXPECT_EQ(calibration.invalid_bins[1], 0);
    // The canal's peaking filter: +0.03 dB at 250 Hz, +0.5 at 1 kHz, +10 at 2.7 kHz, +1.2 at 5 kHz.
    struct canal_point {
        double f, db;
    } points[] = {{250, 0.03}, {1000, 0.5}, {2700, 10}, {5000, 1.2}, {12000, 0.04}};
    for (int c = 0; c < 2; ++c)
        for (const canal_point& p : points) {
            SCOPED_TRACE(std::to_string(c) + " at " + std::to_string(p.f));
            ASSERT_EQ(cal_tables[c].n, 1024);
            ASSERT_EQ(cal_tables[c].rate, 32000);
            const double H = cal_tables[c].H[bin_of(p.f)];
            EXPECT_NEAR(20 * std::log10(H / flat_chain), p.db, 0.3);
        }
    // Full scale gives about 111 dB SPL at 1 kHz in the simulated ear: more than MAX_level + 20.
    EXPECT_NE(shown_boxes().find("At full scale output 1 would give 111 dB SPL at 1000 Hz,"),
              std::string::npos)
        << shown_boxes();
    EXPECT_NE(shown_boxes().find("Accept the Check Fit and Calibration ?"), std::string::npos);

    // Tone bursts at the asked level at the probe: the rms over whole cycles of the plateau.
    for (double f : {1000.0, 4000.0}) {
        SCOPED_TRACE(f);
        stim_params.type[0] = STIM_BURST;
        stim_params.window[0] = WINDOW_SQUARE;
        stim_params.start[0] = 2;
        stim_params.duration[0] = 16;
        stim_params.freq[0] = static_cast<float>(f);
        stim_params.level[0] = 70;
        stim_params.type[1] = STIM_NONE;
        settings.work.sweeps = 8;
        ASSERT_EQ(stim_attenuation(0, 1), STIM_OK);
        ASSERT_EQ(stim_prepare_output(), STIM_OK);
        uint16_t left = 1;
        for (int polls = 0; left && polls < 100000; ++polls) {
            dsp_poll();
            dsp_remaining(&left);
        }
        ASSERT_EQ(left, 0);
        std::vector<int32_t> sums(1024);
        dsp_read_sums(stim_slot_sum_a, 1024, sums.data());
        double squares = 0;
        for (int i = 192; i < 448; ++i) {  // 6 to 14 ms
            const double pa = sums[i] / 8.0 / 47000.0;
            squares += pa * pa;
        }
        EXPECT_NEAR(20 * std::log10(std::sqrt(squares / 256) / 2e-5), 70, 1.0);
        dsp_run(1);
    }
}

TEST_F(checkfit_calibration, ADeadProbeIsRefusedAtEveryFrequency) {
    for (const sim_world* world : {&silent_world, &noise_world}) {
        SCOPED_TRACE(world->name);
        use_world(world);
        dialog_record::clear();
        cal_tones = {1, {1000}, {0}};
        ASSERT_EQ(calibrate_in_ear(), 1);  // the operator accepts what he was shown
        for (int c = 0; c < 2; ++c)
            EXPECT_GE(calibration.invalid_bins[c], 500) << c;
        const std::string boxes = shown_boxes();
        if (world == &silent_world) {
            EXPECT_NE(boxes.find("Output 1: no response above the noise at any frequency."),
                      std::string::npos)
                << boxes;
        }
        EXPECT_NE(boxes.find("These frequencies are not played in the ear."), std::string::npos);
        EXPECT_EQ(boxes.find("At full scale"), std::string::npos);
        // The level rule refuses the tones instead of playing them at full output.
        stim_params.type[0] = STIM_BURST;
        stim_params.level[0] = 60;
        for (float f : {1000.0f, 4000.0f}) {
            stim_params.freq[0] = f;
            stim_params.atten[0] = 99;
            EXPECT_EQ(stim_attenuation(0, 1), STIM_NO_CALIBRATION) << f;
            EXPECT_FLOAT_EQ(stim_params.atten[0], 99);
        }
    }
}

TEST_F(checkfit_calibration, AcceptWritesTwoRecordsRejectAndAbortWriteNothing) {
    struct answer_case {
        const char* name;
        int answer;        // to the accept question
        const char* keys;  // typed during the measurement
        int result;
    } cases[] = {{"accept", 1, "", 1}, {"reject", 0, "", 0}, {"abort", 1, "\x1b", 0}};
    for (const answer_case& c : cases) {
        SCOPED_TRACE(c.name);
        cal_tables[0].n = 64;
        cal_tables[0].rate = 1234;
        std::filesystem::remove(cal_work_file);
        if (c.result == 0) std::ofstream(cal_work_file) << "old";
        dialog_record::clear();
        dialog_record::answers = {c.answer};
        headless_reset();
        type(c.keys);
        EXPECT_EQ(calibrate_in_ear(), c.result);
        if (c.result == 1) {
            EXPECT_STREQ(calibration.work_name, "out.cal");
            EXPECT_EQ(cal_tables[0].n, 1024);
            float* const data[2] = {abr_storage.sums + 2 * token_max_words,
                                    abr_storage.sums + 3 * token_max_words};
            cal_contents cal{};
            ASSERT_EQ(read_cal_file(cal_work_file, cal, data), CAL_OK);
            EXPECT_EQ(cal.records, 2);
            EXPECT_EQ(cal.size, 1024);
            EXPECT_EQ(cal.rate, 32000);
            for (int r = 0; r < 2; ++r) {
                EXPECT_STREQ(cal.record[r].stimulus, "*chirp*");
                EXPECT_FLOAT_EQ(cal.record[r].signal_atten, 11.5f);
                EXPECT_EQ(cal.record[r].sweeps, 40);
                const float* stored = r == 0 ? abr.A1 : abr.A2;
                double peak = 0;
                for (int i = 0; i < 1024; ++i)
                    peak = std::fmax(peak, std::fabs(stored[i]));
                for (int i = 0; i < 1024; i += 37)
                    EXPECT_NEAR(data[r][i], stored[i], peak / 30000 + 1) << i;
            }
            EXPECT_FALSE(file_exists("out.cal.tmp"));
            const std::string json = report_of(cal_work_file);
            EXPECT_NE(json.find("\"kind\": \"CAL\""), std::string::npos) << json;
            EXPECT_NE(json.find("\"stimulus\": \"*chirp*\""), std::string::npos);
            EXPECT_NE(json.find("\"peak_db_spl\""), std::string::npos);
            // The file menu's display of it.
            ASSERT_EQ(show_cal_file(cal_work_file), 0);
            EXPECT_STREQ(stim_name, "*chirp*");
            EXPECT_FLOAT_EQ(out_atten[0], 11.5f);
        } else {
            EXPECT_STREQ(calibration.work_name, "");
            EXPECT_EQ(cal_tables[0].n, 64) << "the previous calibration stays";
            EXPECT_EQ(cal_tables[0].rate, 1234);
            std::ifstream old(cal_work_file);
            std::string content;
            old >> content;
            EXPECT_EQ(content, "old") << "an earlier out.cal is left alone";
        }
        const bool aborted = shown_boxes().find(
                                 "Calibration has been aborted | Press any key or "
                                 "mouse, back to Checkfit") != std::string::npos;
        EXPECT_EQ(aborted, c.keys[0] != 0);
    }
}

TEST_F(checkfit_calibration, CavityModeWritesOneRecordUnderTheNextFreeName) {
    const calendar_date date{26, 11, 21};
    today_override(&date);
    // Serials another save holds: a CAL file, a BIN file whose CAL this would seem to be, and a
    // name taken after the search (a link pointing nowhere, which the search does not see).
    std::ofstream("26L21A00.CAL") << "taken";
    std::ofstream("26L21A01.BIN") << "list";
    std::filesystem::create_symlink("nowhere", "26L21A02.CAL");
    after_blocks("\r");
    cavity_calibration_routine();
    today_override(nullptr);
    std::string taken;
    std::ifstream("26L21A00.CAL") >> taken;
    EXPECT_EQ(taken, "taken");
    EXPECT_FALSE(file_exists("26L21A01.CAL"));
    EXPECT_TRUE(std::filesystem::is_symlink("26L21A02.CAL"));
    ASSERT_TRUE(file_exists("26L21A03.CAL")) << shown_boxes();
    EXPECT_FALSE(file_exists(abr_work_file)) << "no test follows";
    float stored[token_max_words];
    float* const data[2] = {stored, nullptr};
    cal_contents cal{};
    ASSERT_EQ(read_cal_file("26L21A03.CAL", cal, data), CAL_OK);
    EXPECT_EQ(cal.records, 1);
    EXPECT_EQ(cal.record[0].sweeps, settings.chk_swps);
    EXPECT_STREQ(cal.record[0].stimulus, "Click:0.1ms");
    double peak = 0;
    for (int i = 0; i < 1024; ++i)
        peak = std::fmax(peak, std::fabs(probe_check.saved[i]));
    EXPECT_GT(peak, 1000);
    // Stored as played: no level key was pressed, so the check's own attenuation, which the
    // recording's peak bears out (a full-scale click peaks at 117.1 dB peak SPL in the canal).
    EXPECT_FLOAT_EQ(cal.record[0].signal_atten, settings.chk_atten);
    EXPECT_FLOAT_EQ(cal.record[0].masker_atten, settings.chk_atten);
    const double pascals =
        peak / settings.chk_swps / settings.AD_sensitivity / settings.MP_sensitivity;
    EXPECT_NEAR(20 * std::log10(pascals / 2e-5), 117.1 - cal.record[0].signal_atten, 0.5);
    for (int i = 0; i < 1024; i += 7)
        EXPECT_NEAR(stored[i], probe_check.saved[i], peak / 30000 + 1) << i;
    const std::string json = report_of("26L21A03.CAL");
    EXPECT_NE(json.find("\"kind\": \"CAL\""), std::string::npos);
    EXPECT_NE(json.find("\"records\": 1"), std::string::npos) << json;
}

// A cavity CAL file the disk refuses part way (a file-size limit inside the layout, inside the
// record, and one byte short of the whole) is not named: the operator is told, no CAL file and
// no temporary file stay, and nothing is counted. The same calibration with room to spare is
// saved whole under the name the failed saves would have taken.
TEST_F(checkfit_calibration, ACavityCalFileWrittenInPartIsNeitherNamedNorCounted) {
    const calendar_date date{26, 11, 21};
    today_override(&date);
    settings.chk_size = 2048;  // 8 blocks a record: 11 blocks, 5632 bytes in all
    after_blocks("\r");
    ASSERT_EQ(check_fit(1), 0);
    for (rlim_t limit : {rlim_t{600}, rlim_t{4096}, rlim_t{5631}}) {
        SCOPED_TRACE(limit);
        dialog_record::clear();
        int status;
        {
            file_size_limit small(limit);
            status = cavity_calibration();
        }
        EXPECT_EQ(status, 1);
        EXPECT_EQ(shown_boxes(),
                  "Can't create calibration file. | " + std::string(press_any_key_line) + "\n");
        EXPECT_FALSE(file_exists("26L21A00.CAL"));
        EXPECT_FALSE(file_exists("26L21A00.CAL.tmp"));
        EXPECT_EQ(run.cal_count, 0);
        EXPECT_FALSE(file_exists(counter_file_name));
    }
    ASSERT_EQ(cavity_calibration(), 0) << shown_boxes();
    today_override(nullptr);
    EXPECT_EQ(std::filesystem::file_size("26L21A00.CAL"), 5632u);
    EXPECT_FALSE(file_exists("26L21A00.CAL.tmp"));
    EXPECT_EQ(run.cal_count, 1);
    cal_contents cal{};
    ASSERT_EQ(read_cal_file("26L21A00.CAL", cal, nullptr), CAL_OK);
    EXPECT_EQ(cal.records, 1);
    EXPECT_EQ(cal.size, 2048);
}

// The device that records decides: the simulated card marks the check fit's status panel, the
// cavity CAL file and its display; another card (the same world under another name, as a real
// card would be) marks none of them.
TEST_F(checkfit_calibration, TheSimulatedCardMarksTheCheckAndTheCalFile) {
    const calendar_date date{26, 11, 21};
    today_override(&date);
    for (const char* device : {sim_card_name, "Lab Card"}) {
        SCOPED_TRACE(device);
        const bool simulated = std::string(device) == sim_card_name;
        ASSERT_EQ(select_card_named(device), 0);
        copy_text(settings.DSP_code, "Simulated");
        headless_reset();
        clear_quit();
        events_reset();
        // What the status panel shows while the check runs, looked at by its last block.
        after_blocks("\r");
        ASSERT_EQ(check_fit(0), 0);
        char lines[probe_result_line_count][probe_line_bytes];
        const int n = probe_result_lines(1, UNIT_PASCAL, lines);
        EXPECT_EQ(n, simulated ? probe_result_line_count : probe_result_line_count - 1);
        if (simulated) {
            EXPECT_STREQ(lines[probe_simulated_line], "SIMULATED SUBJECT");
        }
        // Every line legible on the panel (none cuts the descenders of the one above), the mark
        // in red.
        show_probe_result(1);
        const auto shown = [](const std::string& text, int colour) {
            for (int y = info_panel.top; y <= info_panel.bottom; ++y)
                if (shows_text(info_panel.left + 4, y, text.c_str(), colour, info_panel.background))
                    return true;
            return false;
        };
        for (int i = 0; i < probe_simulated_line; ++i)
            EXPECT_TRUE(shown(std::string(lines[i]).substr(0, 20), info_panel.foreground))
                << lines[i];
        EXPECT_EQ(shown("SIMULATED SUBJECT", RED), simulated);

        ASSERT_EQ(cavity_calibration(), 0);
        const char* name = simulated ? "26L21A00.CAL" : "26L21A01.CAL";
        ASSERT_TRUE(file_exists(name)) << shown_boxes();
        cal_contents cal{};
        ASSERT_EQ(read_cal_file(name, cal, nullptr), CAL_OK);
        EXPECT_EQ(cal.simulated, simulated ? 1 : 0);
        EXPECT_NE(report_of(name).find(simulated ? "\"simulated\": true" : "\"simulated\": false"),
                  std::string::npos);
        // Its display says so too.
        abr.simulated = 0;
        ASSERT_EQ(show_cal_file(name), 0);
        EXPECT_EQ(probe_result_lines(0, UNIT_PASCAL, lines), n);
    }
    today_override(nullptr);
}

// The screen's text probe for a routine outside the fixture.
struct text_probe : menu_screen {
    using menu_screen::shows_text;
};
bool status_shows(const char* text) {
    return text_probe::shows_text(status_field_x, line_height, text, WHITE,
                                  appearance.screen_background);
}

// The check fit's first key hint.
bool shows_hints() {
    const screen_box& p = side_text_panel;
    return text_probe::shows_text(p.left + 4, p.top + line_height, "Check Fit", p.foreground,
                                  p.background);
}

// What the status field and the hints panel showed when the check fit's message box opened.
std::string status_at_box;
bool hints_at_box;
int box_reading_the_status(int mode, int n, const char* const* lines) {
    for (const char* text : {"ABR check    ", "CAVITY check "})
        if (status_shows(text)) status_at_box = text;
    if (shows_hints()) hints_at_box = true;
    return dialog_record::box(mode, n, lines);
}

// The check fit names the routine it precedes in the status field, and leaving it takes its
// texts along: the key hints, the result lines and every letter of the status text. A cavity
// calibration names the file it saved.
TEST_F(checkfit_calibration, TheCheckNamesItsRoutineAndLeavesNothingBehind) {
    const calendar_date date{26, 11, 21};
    today_override(&date);
    stim_set_dialogs({box_reading_the_status, dialog_record::retype});
    for (const int cavity : {0, 1}) {
        SCOPED_TRACE(cavity);
        headless_reset();
        clear_quit();
        dialog_record::clear();
        status_at_box.clear();
        hints_at_box = false;
        // A level the outputs cannot give opens a message box while the check runs.
        type("l\r\x0b-60\r\x1b");
        after_blocks("\r");
        if (cavity)
            cavity_calibration_routine();
        else
            EXPECT_EQ(check_fit(0), 0);
        EXPECT_EQ(status_at_box, cavity ? "CAVITY check " : "ABR check    ");
        EXPECT_TRUE(status_shows("             "))
            << "the status field is blank to its last letter";
        EXPECT_TRUE(hints_at_box);
        EXPECT_FALSE(shows_hints());
        const std::string saved =
            "File is saved in | 26L21A00.CAL | " + std::string(press_any_key_line);
        EXPECT_EQ(dialog_record::boxes.back() == saved, cavity == 1) << shown_boxes();
    }
    EXPECT_TRUE(file_exists("26L21A00.CAL"));
    today_override(nullptr);
}

TEST_F(checkfit_calibration, TheTestMenuCavityRowRunsTheCheckAndWritesTheFile) {
    const calendar_date date{26, 0, 5};
    today_override(&date);
    type("tc");
    after_blocks("\r");
    menu_bar_run();
    today_override(nullptr);
    EXPECT_TRUE(file_exists("26A05A00.CAL")) << shown_boxes();
    EXPECT_EQ(run.calibration_mode, 1);
}

TEST_F(checkfit_calibration, TheReaderRefusesWhatIsNoCalibration) {
    std::ofstream("junk.cal") << "not a token file at all";
    for (auto [name, type, records] :
         {std::tuple{"three.cal", "ABR", 3}, {"other.cal", "NOTES", 1}}) {
        token_file* f = tcreate(name);
        ASSERT_NE(f, nullptr);
        token_set_type(*f, type);
        token_set_layout(*f, records, 64);
        tinit(*f);
        tclose(f);
    }
    struct refusal {
        const char* name;
        int code;
    } cases[] = {{"junk.cal", CAL_NOT_TOKEN},
                 {"three.cal", CAL_RECORD_COUNT},
                 {"other.cal", CAL_NOT_ABR},
                 {"missing.cal", CAL_NOT_TOKEN}};
    for (const refusal& c : cases) {
        SCOPED_TRACE(c.name);
        cal_contents cal{};
        EXPECT_EQ(read_cal_file(c.name, cal, nullptr), c.code);
        dialog_record::clear();
        EXPECT_EQ(show_cal_file(c.name), 1);
        ASSERT_EQ(dialog_record::boxes.size(), 1u);
        EXPECT_EQ(dialog_record::boxes[0], std::string(c.name) + " | " + cal_error_text(c.code) +
                                               " | Press any key or mouse to continue");
    }
}

TEST_F(checkfit_calibration, LimitKeysMoveTheThresholdInCounts) {
    settings.AD_sensitivity = 9400;
    struct limit_case {
        int key;
        int before;
        float level;
        int after;
    } cases[] = {
        {KEY_LEFT, 10, 0, 8},        {KEY_RIGHT, 10, 0, 12},  {KEY_CTRL_LEFT, 10, 0, 0},
        {KEY_CTRL_RIGHT, 10, 0, 30}, {KEY_HOME, 10, 101, 80}, {KEY_END, 10, 101.7f, 102},
    };
    for (const limit_case& c : cases) {
        avg.limit_counts = c.before;
        avg.level = c.level;
        EXPECT_EQ(limit_key(c.key), 1);
        EXPECT_EQ(avg.limit_counts, c.after) << c.key;
        EXPECT_FLOAT_EQ(settings.limit, c.after * 1000.0f / 9400.0f);
    }
    EXPECT_EQ(limit_key('x'), 0);
}

}  // namespace
