// The option dialogs of the Options menu, the patient dialog and the tone dialog: every row's label
// and field, a value each row stores and one it refuses with the reason in the message panel,
// and the effects of the rows and dialogs.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <utility>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/ini_reader.h"
#include "app/start_up.h"
#include "base/settings.h"
#include "base/text_field.h"
#include "datafiles/abr_file.h"
#include "datafiles/record_name.h"
#include "menu_fixture.h"
#include "stimulus/stimulus.h"
#include "stimulus/synthesis_fixture.h"
#include "ui/display_layout.h"
#include "ui/menus/main_menu.h"
#include "ui/menus/options_menu.h"

namespace {

auto& s = settings;
auto& patient = abr.patient;

template <std::size_t N>
text_ref text_of(char (&field)[N]) {
    return {field, N};
}

bool same_field(const setting_field& a, const setting_field& b) {
    const text_ref* t = std::get_if<text_ref>(&a);
    const text_ref* u = std::get_if<text_ref>(&b);
    if (t || u) return t && u && t->text == u->text && t->size == u->size;
    if (std::holds_alternative<std::monostate>(a)) return std::holds_alternative<std::monostate>(b);
    return a.index() == b.index() && setting_number(a) == setting_number(b) &&
           ((std::get_if<int*>(&a) && *std::get_if<int*>(&a) == *std::get_if<int*>(&b)) ||
            (std::get_if<int16_t*>(&a) &&
             *std::get_if<int16_t*>(&a) == *std::get_if<int16_t*>(&b)) ||
            (std::get_if<float*>(&a) && *std::get_if<float*>(&a) == *std::get_if<float*>(&b)));
}

constexpr double choice = -1;  // `stored` of a choice row: see next_index

// One row of a dialog: what it shows and edits; for a value row a typed value and what is
// stored, and a typed value it refuses with a piece of the reason; a choice row advanced once
// from its default stores next_index; an action row opens the dialog named by `opens` (nullptr:
// it opens none).
struct row_case {
    const char* dialog;
    int row;
    const char* label;
    setting_field field;
    const char* typed;
    double stored;
    const char* refused;
    const char* why;
    int next_index;
    const char* opens;
};

row_case value(const char* dialog, int row, const char* label, setting_field field,
               const char* typed, double stored, const char* refused = nullptr,
               const char* why = nullptr) {
    return {dialog, row, label, field, typed, stored, refused, why, 0, nullptr};
}
row_case text(const char* dialog, int row, const char* label, text_ref field, const char* typed,
              const char* refused = nullptr, const char* why = nullptr) {
    return {dialog, row, label, field, typed, 0, refused, why, 0, nullptr};
}
row_case pick(const char* dialog, int row, const char* label, setting_field field, int next) {
    return {dialog, row, label, field, nullptr, choice, nullptr, nullptr, next, nullptr};
}
row_case action(const char* dialog, int row, const char* label, const char* opens) {
    return {dialog, row, label, {}, nullptr, 0, nullptr, nullptr, 0, opens};
}

const std::string long_name(42, 'x');

// With the built-in settings: 1024 points at 32000 Hz (a sweep of 32 ms), the window 4 to
// 14 ms, Max Cav Level 70 dB SPL, In-the-Ear calibration, AD 9400 counts/V.
const row_case cases[] = {
    action("Options", 0, "&System Options...", "System"),
    action("Options", 1, "&ABR Options...", "ABR Options"),
    action("Options", 2, "S&timulus Options...", "Stimulus"),
    action("Options", 3, "Artifact &Rejection...", "Artifact"),
    action("Options", 4, "&EP Amp Options...", "Amplifier"),
    action("Options", 5, "Sa&ve Settings As...", "Save Settings"),

    pick("System", 0, "Display &Units (V or Pa) =", &s.Display_Units, 0),
    action("System", 1, "I/O &Sensitivity ...", "Sensitivity"),

    value("Sensitivity", 0, "&AD (cnt/V) :", &s.AD_sensitivity, "8000", 8000, "0",
          "out of range (above 0), 9400 kept"),
    value("Sensitivity", 1, "DA&1 (cnt/V):", &s.DA1_sensitivity, "1500", 1500, "-5",
          "out of range (above 0)"),
    value("Sensitivity", 2, "DA&2 (cnt/V):", &s.DA2_sensitivity, "1600", 1600, "0",
          "out of range (above 0)"),
    value("Sensitivity", 3, "&MP (V/Pa)  :", &s.MP_sensitivity, "0.05", 0.05f, "0",
          "out of range (above 0)"),
    value("Sensitivity", 4, "&LS1 (V/Pa) :", &s.LS1_sensitivity, "1.5", 1.5, "-1",
          "out of range (above 0)"),
    value("Sensitivity", 5, "L&S2 (V/Pa) :", &s.LS2_sensitivity, "2.5", 2.5, "0",
          "out of range (above 0)"),

    action("ABR Options", 0, "&Averaging Options...", "Averaging"),
    action("ABR Options", 1, "&Quality Measure Options...", "Quality"),
    action("ABR Options", 2, "&Display Options...", "Display"),
    action("ABR Options", 3, "&Run/Stop Options...", "Run/Stop"),
    action("ABR Options", 4, "&Filter Options...", "Filter"),

    value("Averaging", 0, "&Sweeps per Set :", &s.sweeps, "-3", 1, "200",
          "out of range (1 to 128), 20 kept"),
    pick("Averaging", 1, "&Weighted Average =", &s.Wt_Av, WT_SPVAR),
    value("Averaging", 2, "&Minimum Set Pairs :", &s.Min_Sets, "12", 12, "0",
          "out of range (at least 1)"),
    value("Averaging", 3, "M&aximum Set Pairs :", &s.sets, "50", 50, "0",
          "out of range (1 to 32767), 100 kept"),

    pick("Quality", 0, "Show &Quality Measure =", &s.Show_QM, 1),
    pick("Quality", 1, "&Primary Quality Measure =", &s.PQM, QM_FSP),
    pick("Quality", 2, "&Alternate Quality Measure =", &s.AQM, QM_SCOR),
    pick("Quality", 3, "&First Track =", &s.First_Track, 1),
    value("Quality", 4, "&Start time (ms) :", &s.Time1, "2.5", 2.5, "20",
          "the window end must be after its start (20.0 to 14.0 ms)"),
    value("Quality", 5, "&End time (ms) :", &s.Time2, "1200", 999, "3",
          "the window end must be after its start (4.0 to 3.0 ms)"),
    pick("Quality", 6, "&Correlate with ", &s.Correlate_With, 1),

    pick("Display", 0, "&Points Displayed =", &s.Points_Displayed, 1),
    pick("Display", 1, "&Waveform  Polarity =", &s.polarity, 1),

    pick("Run/Stop", 0, "&Run Mode =", &s.Run_mode, RUN_RECORD),
    text("Run/Stop", 1, "Record &File :", text_of(s.Record_File), "test.swp"),
    pick("Run/Stop", 2, "&PQM Stop Mode =", &s.PQM_Stop, 1),
    pick("Run/Stop", 3, "&OK Stop Mode =", &s.OK_Stop, 1),

    value("Filter", 0, "&Hi-Pass Filter (Hz) :", &s.F1, "100", 100),
    value("Filter", 1, "&Lo-Pass Filter (Hz) :", &s.F2, "3000", 3000),
    pick("Filter", 2, "&Filter Type =", &s.Filter, 1),

    value("Stimulus", 0, "&Size of Buffer (points) :", &s.size, "512", 512, "9000",
          "out of range (1 to 8192), 1024 kept"),
    value("Stimulus", 1, "&Rate of Clock (Hz) :", &s.rate, "16000", 16000, "500000",
          "holds no point of the sweep of 2.0 ms (1024 points at 500000 Hz)"),
    pick("Stimulus", 2, "Signal &Type = ", &s.Signal_Type, 2),
    action("Stimulus", 3, "&Signal Options...", "Click"),
    pick("Stimulus", 4, "&Masker Type = ", &s.Masker_Type, 1),
    action("Stimulus", 5, "Masker &Options...", "Masker"),
    pick("Stimulus", 6, "&Calibration Type = ", &s.Calibration_Type, 0),
    value("Stimulus", 7, "Ma&x Cav Level (dB SPL)) :", &s.MAX_level, "100", 100, "30",
          "out of range (40 to 140), 70 kept"),

    text("File", 0, "Stimulus &File :", text_of(s.stimulus), "click.stm", long_name.c_str(),
         "longer than 41 characters"),
    value("File", 1, "Stimulus &Level (dB SPL):", &s.Stim_Level, "60", 60, "80",
          "a level from -50.0 to 70.0 dB can be played"),
    pick("File", 2, "Stimulus &Polarity =", &s.Stim_Polarity, 1),

    value("Click", 0, "Click &Duration (msec):", &s.Click_Duration, "0.2", 0.2f, "0",
          "above 0 and at most the sweep of 32.0 ms"),
    value("Click", 1, "Click &Level (dB SPL):", &s.Click_Level, "50", 50, "-60",
          "a level from -50.0 to 70.0 dB can be played"),
    pick("Click", 2, "Click &Polarity =", &s.Stim_Polarity, 1),

    value("Tone Burst", 0, "Signal &Frequency (Hz) :", &s.Signal_Frequency, "1010", 1000, "20000",
          "a tone from 31.25 to 15968.75 Hz fits a sweep of 1024 points at 32000 Hz"),
    value("Tone Burst", 1, "Signal &Level (dB SPL):", &s.Signal_Level, "40", 40, "150",
          "out of range (-20 to 140)"),
    value("Tone Burst", 2, "Signal &Duration (msec): ", &s.Signal_Duration, "5", 5, "40",
          "above 0 and at most the sweep of 32.0 ms"),
    pick("Tone Burst", 3, "&Window Type : ", &s.Window_Choice, 0),
    value("Tone Burst", 4, "Signal &Start (msec):", &s.Signal_Start, "1.5", 1.5, "-1",
          "at least 0 and at most the sweep"),

    value("Masker", 0, "Masker &Frequency (Hz) : ", &s.Masker_Frequency, "2010", 2000, "0",
          "a tone from 31.25 to 15968.75 Hz"),
    value("Masker", 1, "Masker &Level (dB) : ", &s.Masker_Level, "30", 30, "150",
          "out of range (-20 to 140)"),
    value("Masker", 2, "Masker &Duration (msec): ", &s.Masker_Duration, "20", 20, "0", "above 0"),
    value("Masker", 3, "Masker &ramp (msec): ", &s.Masker_Ramp, "5", 5, "-1", "at least 0"),

    value("Artifact", 0, "&Rejection Threshold (mV) :", &s.limit, "0", 0.001f),
    pick("Artifact", 1, "Re&ject Mode =", &s.Reject_Mode, REJECT_NONE),

    pick("Amplifier", 0, "&Hi-Pass Filter (Hz) =", &s.EPA_HPF, 2),
    pick("Amplifier", 1, "&Lo-Pass Filter (Hz) :", &s.EPA_LPF, 2),
    pick("Amplifier", 2, "&Amplifier Gain :", &s.EPA_AGN, 5),
    pick("Amplifier", 3, "&Notch Filter =", &s.EPA_NTF, 0),
    action("Amplifier", 4, "&Reset Opti-Amp", nullptr),

    text("Save Settings", 0, "Settings &File :", text_ref{}, "other.ini"),
    action("Save Settings", 1, "&Write", nullptr),

    text("Info", 0, "&Last Name :", text_of(patient.last_name), "Smith"),
    text("Info", 1, "&First Name:", text_of(patient.first_name), "Anna"),
    pick("Info", 2, "&Ear [R/L] =", &s.Ear_Choice, 1),
    text("Info", 3, "&ID :", text_of(patient.id), "A123"),
    text("Info", 4, "&Date of Birth :", text_of(patient.birth_date), "01-Jan-90"),
    text("Info", 5, "&Comment   :", text_of(patient.comment), "both ears, asleep"),
    pick("Info", 6, "Electrode &Polarity =", &s.Electrode_Polarity, 0),

    action("Tone", 0, "&Start Tone", nullptr),
    value("Tone", 1, "Tone &Frequency (Hz) :", &s.Tone_Freq, "1010", 1000, "0",
          "out of range (above 0)"),
    value("Tone", 2, "Sound &Level (dBSPL) :", &s.Tone_Level, "80", 80, "200",
          "out of range (-20 to 140)"),
    value("Tone", 3, "&Duration (sec) :", &s.tone.duration, "0.01", 0.032f),
    pick("Tone", 4, "AD &Channel =", &s.Tone_Channel, 1),
};

class option_dialogs_test : public menu_screen {
  protected:
    void SetUp() override {
        menu_screen::SetUp();
        ASSERT_EQ(program_start({.screen = true, .operator_present = true}), start_status::ready);
        clock_use_manual();
        screen_layout();
    }
    void TearDown() override {
        clear_quit();
        menu_screen::TearDown();
    }

    // A fresh start for the next case: built-in settings, no patient, no message.
    static void fresh() {
        settings_reset();
        abr.patient = patient_info{};
        options_reset();
        headless_reset();
        clear_quit();
    }

    // Moves down to the row and activates it.
    static void go_to(int row) {
        for (int i = 0; i < row; ++i)
            key(SCAN_DOWN);
        press(13);
    }
    // Types over a value row's value and leaves the row, then closes the dialog.
    static void enter_value(int row, const char* typed) {
        go_to(row);
        press(11);  // Ctrl-K: clear from the cursor, at the start, to the end
        type(typed);
        press(13);
        press(27);
    }

    static option_dialog& dialog(const char* name) { return *option_dialog_named(name); }

    static text_ref field_text(const row_case& c) {
        const option_row& row = option_dialog_named(c.dialog)->rows[c.row];
        return std::get<text_ref>(row.field);
    }
};

TEST_F(option_dialogs_test, EveryRowHasItsLabelAndFieldAndTakesOrRefusesAValue) {
    std::set<std::pair<std::string, int>> covered;
    for (const row_case& c : cases) {
        SCOPED_TRACE(std::string(c.dialog) + " row " + std::to_string(c.row) + " " + c.label);
        fresh();
        option_dialog* d = option_dialog_named(c.dialog);
        ASSERT_NE(d, nullptr);
        ASSERT_LT(c.row, d->count);
        covered.insert({c.dialog, c.row});
        const option_row& row = d->rows[c.row];
        EXPECT_STREQ(row.label, c.label);
        if (!std::holds_alternative<text_ref>(c.field) || std::get<text_ref>(c.field).text) {
            EXPECT_TRUE(same_field(row.field, c.field));
        }

        if (c.opens || (!c.typed && c.stored != choice)) {  // an action row
            EXPECT_EQ(row.kind, KIND_ACTION);
            if (!c.opens) continue;
            go_to(c.row);  // the input then runs out: the opened dialog is left open
            option_open(*d);
            EXPECT_EQ(option_last_opened(), option_dialog_named(c.opens));
            continue;
        }
        if (c.stored == choice) {
            go_to(c.row);
            press(27);
            option_open(*d);
            EXPECT_EQ(setting_number(row.field), c.next_index);
            continue;
        }
        enter_value(c.row, c.typed);
        option_open(*d);
        if (row.kind == KIND_TEXT)
            EXPECT_STREQ(field_text(c).text, c.typed);
        else
            EXPECT_FLOAT_EQ(static_cast<float>(setting_number(row.field)),
                            static_cast<float>(c.stored));
        EXPECT_STREQ(option_message_text(), "");
        if (!c.refused) continue;

        fresh();
        const double before = setting_number(row.field);
        const std::string text_before = row.kind == KIND_TEXT ? field_text(c).text : "";
        enter_value(c.row, c.refused);
        option_open(*d);
        if (row.kind == KIND_TEXT)
            EXPECT_EQ(field_text(c).text, text_before);
        else
            EXPECT_EQ(setting_number(row.field), before);
        const std::string message = option_message_text();
        EXPECT_NE(message.find(c.why), std::string::npos) << message;
        EXPECT_NE(message.find(" refused: "), std::string::npos) << message;
    }
    for (const named_dialog& n : option_dialogs())
        for (int i = 0; i < n.dialog->count; ++i)
            EXPECT_TRUE(covered.count({n.name, i})) << n.name << " row " << i << " has no case";
}

TEST_F(option_dialogs_test, ARefusalIsShownInTheMessagePanelAndTheRowKeepsTheOldValue) {
    fresh();
    enter_value(0, "200");
    option_open(dialog("Averaging"));
    const char* message = "Sweeps per Set 200 refused: out of range (1 to 128), 20 kept";
    EXPECT_STREQ(option_message_text(), message);
    // The panel shows the start of the line (a long one is cut at its edge).
    EXPECT_TRUE(shows_text(message_panel.left + 4, message_panel.top + line_height,
                           std::string(message).substr(0, 40).c_str(), MAGENTA, WHITE));
    EXPECT_EQ(s.sweeps, 20);
}

TEST_F(option_dialogs_test, SweepsBelowOneBecomeOneAndLeaveTheSetPairsAlone) {
    for (const char* typed : {"0", "-3"}) {
        fresh();
        s.sets = 77;
        enter_value(0, typed);
        option_open(dialog("Averaging"));
        EXPECT_EQ(s.sweeps, 1) << typed;
        EXPECT_EQ(s.sets, 77) << typed;
    }
}

TEST_F(option_dialogs_test, RejectionThresholdIsClampedToTheInputsFullScale) {
    fresh();
    enter_value(0, "5000");
    option_open(dialog("Artifact"));
    EXPECT_NEAR(s.limit, 32767000.0 / 9400.0, 0.01);  // about 3485.9 mV
}

TEST_F(option_dialogs_test, WindowRowsRefuseAWindowOutsideTheSweep) {
    fresh();
    s.size = 64;  // a sweep of 2 ms: the window of 4 to 14 ms lies beyond it
    enter_value(4, "5");
    option_open(dialog("Quality"));
    EXPECT_EQ(s.Time1, 4.0f);
    EXPECT_NE(std::string(option_message_text()).find("holds no point of the sweep of 2.0 ms"),
              std::string::npos)
        << option_message_text();

    fresh();
    enter_value(0, "64");  // Size of Buffer: the window would no longer fit
    option_open(dialog("Stimulus"));
    EXPECT_EQ(s.size, 1024);
}

TEST_F(option_dialogs_test, RateBelowOneHundredBecomesOneHundred) {
    fresh();
    enter_value(1, "50");
    option_open(dialog("Stimulus"));
    EXPECT_EQ(s.rate, stim_rate_in_use(100));
}

TEST_F(option_dialogs_test, LevelsAboveMaxCavLevelCannotBePlayedUnlessTheEarIsCalibrated) {
    fresh();
    s.Calibration_Type = 0;  // Cavity: a tone burst too is attenuated from Max Cav Level
    enter_value(1, "75");
    option_open(dialog("Tone Burst"));
    EXPECT_EQ(s.Signal_Level, 0.0f);
    fresh();
    s.MAX_level = 100;
    enter_value(1, "75");
    option_open(dialog("Click"));
    EXPECT_EQ(s.Click_Level, 75.0f);
    // Nor may Max Cav Level drop below the level of the chosen signal.
    enter_value(7, "60");
    option_open(dialog("Stimulus"));
    EXPECT_EQ(s.MAX_level, 100.0f);
    EXPECT_NE(std::string(option_message_text()).find("the signal level 75.0 dB would not be"),
              std::string::npos)
        << option_message_text();
}

TEST_F(option_dialogs_test, SignalDurationShowsTwoAndAcceptsFive) {
    fresh();
    go_to(2);  // the editor opens on "2     "
    press(27);
    press(27);
    option_open(dialog("Tone Burst"));
    EXPECT_EQ(s.Signal_Duration, 2.0f);
    const option_dialog& d = dialog("Tone Burst");
    EXPECT_EQ(d.items[2].width, 6);
    EXPECT_EQ(d.items[2].precision, 0);
    fresh();
    enter_value(2, "5");
    option_open(dialog("Tone Burst"));
    EXPECT_EQ(s.Signal_Duration, 5.0f);
}

TEST_F(option_dialogs_test, TheToneBurstDialogSnapsTheFrequencyBeforeItOpens) {
    fresh();
    s.Signal_Frequency = 1010;
    option_open(dialog("Tone Burst"));  // no input: it opens and the window closes
    EXPECT_EQ(s.Signal_Frequency, 1000.0f);
}

TEST_F(option_dialogs_test, SignalTypeClickedSelectsItThenEnterAdvancesTheType) {
    fresh();
    const option_dialog& d = dialog("Stimulus");
    const int x = menu_x() + 20;
    const int row_y = menu_y() + 1 + 2 * row_height + row_height / 2;
    click_at(x, row_y);  // selects Signal Type, keeps Click
    for (int i = 0; i < 3; ++i)
        press(13);
    press(27);
    option_open(dialog("Stimulus"));
    (void)d;
    EXPECT_EQ(s.Signal_Type, 1);  // Click, Tone Burst, File, Click
    fresh();
    click_at(x, row_y);
    press(13);
    press(27);
    option_open(dialog("Stimulus"));
    EXPECT_EQ(s.Signal_Type, 2);
    EXPECT_EQ(stim_params.type[0], STIM_BURST);  // applied when the dialog closed
}

TEST_F(option_dialogs_test, EachChangeOfStimulusPolarityInvertsTheLoadedStimulus) {
    fresh();
    s.work.size = 4;
    const int16_t samples[4] = {100, -200, 32767, -32768};
    std::copy(samples, samples + 4, stim_master);
    go_to(2);   // ORIGINAL to REVERSED
    press(13);  // and back
    press(13);  // and REVERSED again
    press(27);
    option_open(dialog("Click"));
    EXPECT_EQ(s.Stim_Polarity, 1);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(stim_master[i], stim_negated(samples[i])) << i;
}

TEST_F(option_dialogs_test, TheInfoDialogSetsTheEarLetterAndShowsThePatient) {
    fresh();
    enter_value(0, "Smith");
    go_to(2);  // Left to Right
    press(27);
    // Both scripts run in the one dialog: Esc closes it only after the second.
    option_open(dialog("Info"));
    EXPECT_STREQ(patient.last_name, "Smith");
    EXPECT_EQ(patient.ear, 'L');  // the first script closed the dialog: still Left
    headless_reset();
    go_to(2);
    press(27);
    option_open(dialog("Info"));
    EXPECT_EQ(patient.ear, 'R');
    EXPECT_TRUE(shows_text_to_edge(info_panel.left + 4, info_panel.top + line_height,
                                   "Name:  Smith, ", info_panel.foreground, info_panel.background));
}

TEST_F(option_dialogs_test, TheCavityRoutineNamesThePatientAndMakesTheCommentRowPlain) {
    fresh();
    stim_set_dialogs({dialog_record::box, dialog_record::retype});
    dialog_record::clear();
    const calendar_date day{26, 8, 2};  // 2 September 2026
    today_override(&day);
    setenv("ID", "ABCDEFGHIJKLMN", 1);
    std::strcpy(patient.comment, "kept");
    copy_text(s.DSP_code, "");  // no device: the routine ends once the patient is named
    routines.cavity_calibration();
    unsetenv("ID");
    today_override(nullptr);
    EXPECT_STREQ(patient.last_name, "Calibration");
    EXPECT_STREQ(patient.first_name, "Daily");
    EXPECT_STREQ(patient.birth_date, "02-Sep-26");
    EXPECT_STREQ(patient.id, "ABCDEFGHIJK");
    EXPECT_EQ(dialog("Info").rows[5].kind, KIND_ACTION);
    enter_value(5, "typed");  // the plain row edits nothing
    option_open(dialog("Info"));
    EXPECT_STREQ(patient.comment, "kept");
}

std::string file_text(const char* name) {
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(option_dialogs_test, SaveSettingsAsWritesAnotherFileButNeverTheStartUpFile) {
    char pattern[] = "/tmp/evoka-save-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::filesystem::path old = std::filesystem::current_path();
    std::filesystem::current_path(pattern);
    const auto save_as = [&](const char* name, const char* answer = "") {
        headless_reset();
        go_to(0);
        press(11);
        type(name);
        press(13);
        key(SCAN_DOWN);
        press(13);  // Write
        type(answer);
        press(27);
        option_open(dialog("Save Settings"));
    };
    fresh();
    std::ofstream("start.ini") << "[ABR]\nsweeps = 30\n";
    copy_text(s.ini_file, "start.ini");
    s.sweeps = 44;
    save_as("start.ini");
    EXPECT_EQ(file_text("start.ini"), "[ABR]\nsweeps = 30\n");
    EXPECT_NE(std::string(option_message_text()).find("is the file the program started with"),
              std::string::npos)
        << option_message_text();

    save_as("other.ini");
    EXPECT_STREQ(option_message_text(), "Settings saved in other.ini.");
    const std::string saved = file_text("other.ini");
    settings_reset();
    read_settings("other.ini");
    EXPECT_TRUE(settings_notices().empty());
    EXPECT_EQ(s.sweeps, 44);

    s.sweeps = 55;
    save_as("other.ini", "n");  // replacing is asked first
    EXPECT_EQ(file_text("other.ini"), saved);
    save_as("other.ini", "y");
    settings_reset();
    read_settings("other.ini");
    EXPECT_EQ(s.sweeps, 55);
    std::filesystem::current_path(old);
    std::filesystem::remove_all(pattern);
}

}  // namespace
