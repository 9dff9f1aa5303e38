// The stimulus record from the settings: choice tables, names, the level rule with its clamps
// and its refusals of a missing calibration, frequency snapping, selection by name and the
// polarity toggle.
#include <cmath>
#include <string>

#include "base/text_field.h"
#include "synthesis_fixture.h"

namespace {

using stim_settings = stimulus_test;

TEST_F(stim_settings, ChoicesGiveTypesNamesAndLevels) {
    struct choice_case {
        int signal, masker;
        int type0, type1;
        float level0;
        const char* name;
    } cases[] = {
        {0, 0, STIM_FILE, STIM_NONE, 41, "tone.stm"},
        {1, 1, STIM_CLICK, STIM_CONTINUOUS, 42, "Click:0.1ms"},
        {2, 2, STIM_BURST, STIM_RAMPED, 43, "Tone:2.0ms"},
    };
    settings.Stim_Level = 41;
    settings.Click_Level = 42;
    settings.Signal_Level = 43;
    copy_text(settings.stimulus, "tone.stm");
    settings.Masker_Level = 50;
    settings.Masker_Duration = 30;
    settings.Calibration_Type = 0;
    out_atten[0] = 12;
    out_atten[1] = 13;
    for (const choice_case& c : cases) {
        SCOPED_TRACE(c.name);
        settings.Signal_Type = c.signal;
        settings.Masker_Type = c.masker;
        stim_apply_settings();
        EXPECT_EQ(stim_params.type[0], c.type0);
        EXPECT_EQ(stim_params.type[1], c.type1);
        EXPECT_EQ(stim_params.level[0], c.level0);
        EXPECT_STREQ(stim_name, c.name);
        EXPECT_EQ(test_level, 41) << "the Stimulus Level whatever the choice";
        EXPECT_EQ(stim_params.atten[0], 12);
        // The masker's dialog values hold; its attenuation follows its level when present.
        EXPECT_EQ(stim_params.level[1], 50);
        EXPECT_EQ(stim_params.duration[1], 30);
        EXPECT_EQ(stim_params.atten[1], c.type1 == STIM_NONE ? 13 : 20);
    }
    EXPECT_EQ(stim_params.duration[0], 2.0f);
    EXPECT_EQ(stim_params.rate, 32000);
    EXPECT_EQ(stim_params.size, 1024);
    EXPECT_EQ(stim_params.window[0], WINDOW_BLACKMAN);
    EXPECT_EQ(stim_params.ramp[1], 2.0f);
    EXPECT_EQ(stim_params.freq[1], 1000.0f);

    settings.Signal_Type = 1;
    settings.Click_Duration = 0.25f;
    stim_apply_settings();
    EXPECT_STREQ(stim_name, "Click:0.2ms") << "%.1f of the float 0.25";
    EXPECT_STREQ(stim_type_label(STIM_CONTINUOUS), "Cont. Tone");
    EXPECT_STREQ(stim_type_label(STIM_RAMPED), "Ramp. Tone");
    EXPECT_STREQ(stim_type_label(STIM_NONE), "Not Present");
}

TEST_F(stim_settings, CavityLevelRuleIsClamped) {
    settings.Calibration_Type = 0;
    settings.MAX_level = 70;
    stim_params.type[0] = STIM_BURST;
    const struct {
        float level, atten;
    } cases[] = {{30, 40}, {70, 0}, {100, 0}, {-49.5f, 119.5f}, {-100, 120}, {NAN, 120}};
    for (const auto& c : cases) {
        stim_params.level[0] = c.level;
        EXPECT_EQ(stim_attenuation(0), STIM_OK);
        EXPECT_FLOAT_EQ(stim_params.atten[0], c.atten) << c.level;
    }
}

TEST_F(stim_settings, InEarLevelRuleGivesTheLevelAtTheProbe) {
    // H in input counts per output count; a full-scale sine attenuated by atten must give
    // `level` dB SPL rms at the microphone.
    settings.Calibration_Type = 1;
    cal_tables[1] = {};
    cal_tables[1].n = 1024;
    cal_tables[1].rate = 32000;
    for (int k = 0; k < 512; ++k)
        cal_tables[1].H[k] = 10.0f + k;
    for (int type : {STIM_BURST, STIM_RAMPED, STIM_CONTINUOUS}) {
        stim_params.type[1] = static_cast<int16_t>(type);
        stim_params.freq[1] = 1010;  // bin 32.3 -> 32
        stim_params.level[1] = 60;
        ASSERT_EQ(stim_attenuation(1), STIM_OK);
        const double counts_per_pa =
            double{settings.AD_sensitivity} * settings.MP_sensitivity / 42.0;  // H[32]
        const double peak = 32767 * std::pow(10.0, -stim_params.atten[1] / 20);
        const double spl = 20 * std::log10(peak / counts_per_pa / std::sqrt(2.0) / 2e-5);
        EXPECT_NEAR(spl, 60, 1e-4) << type;
    }
    // A click takes the cavity rule even in the ear.
    stim_params.type[1] = STIM_CLICK;
    stim_params.level[1] = 30;
    ASSERT_EQ(stim_attenuation(1), STIM_OK);
    EXPECT_EQ(stim_params.atten[1], 40);
}

TEST_F(stim_settings, InEarRefusesAMissingOrDeadCalibration) {
    settings.Calibration_Type = 1;
    stim_params.type[0] = STIM_CONTINUOUS;
    stim_params.freq[0] = 1000;
    stim_params.level[0] = 60;
    stim_params.atten[0] = 33;
    struct bad_case {
        const char* what;
        int n, rate;
        float h;  // H[32]
        float freq;
    } cases[] = {
        {"no calibration", 0, 0, 1, 1000},
        {"zero bin", 1024, 32000, 0, 1000},
        {"negative bin", 1024, 32000, -3, 1000},
        {"not a number", 1024, 32000, NAN, 1000},
        {"infinite", 1024, 32000, INFINITY, 1000},
        {"beyond the meaningful half", 1024, 32000, 1, 20000},
        {"no rate", 1024, 0, 1, 1000},
    };
    for (const bad_case& c : cases) {
        SCOPED_TRACE(c.what);
        dialog_record::clear();
        cal_tables[0] = {};
        cal_tables[0].n = c.n;
        cal_tables[0].rate = c.rate;
        for (int k = 0; k < 1024; ++k)
            cal_tables[0].H[k] = k == 32 ? c.h : 1.0f;
        cal_tables[0].H[625] = 1.0f;
        stim_params.freq[0] = c.freq;
        EXPECT_EQ(stim_attenuation(0), STIM_NO_CALIBRATION);
        EXPECT_EQ(stim_params.atten[0], 33) << "the attenuation stays";
        ASSERT_EQ(dialog_record::boxes.size(), 1u);
        EXPECT_NE(dialog_record::boxes[0].find("missing or | invalid at"), std::string::npos)
            << dialog_record::boxes[0];
        EXPECT_EQ(stim_attenuation(0, 1), STIM_NO_CALIBRATION);
        EXPECT_EQ(dialog_record::boxes.size(), 1u) << "quiet: no box";
    }
}

TEST_F(stim_settings, FrequenciesSnapToTheAnalysisGrid) {
    const struct {
        int size, rate;
        float in, out;
    } cases[] = {{1024, 32000, 1000, 1000},     {1024, 32000, 1010, 1000},
                 {1024, 32000, 1020, 1031.25f}, {1024, 32000, 15.625f, 31.25f},
                 {512, 48000, 1000, 1031.25f},  {1024, 32000, 0, 0}};
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(stim_snap_frequency(c.in, c.size, c.rate), c.out)
            << c.in << " Hz at " << c.rate;
    }
}

TEST_F(stim_settings, SelectionByName) {
    const struct {
        const char* name;
        int type;
    } cases[] = {{"*chirp*", STIM_CHIRP},
                 {"*CHIRP*", STIM_FILE},
                 {"missing.stm", STIM_FILE},
                 {"", STIM_NONE},
                 {"\x1f"
                  "x",
                  STIM_NONE}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        stim_params.atten[0] = 50;
        stim_select(c.name, plot_unit_of(settings.Display_Units));
        EXPECT_EQ(stim_params.type[0], c.type);
        EXPECT_STREQ(stim_name, c.name);
        EXPECT_EQ(stim_params.atten[0], 0);
    }
    stim_select("*chirp*", plot_unit_of(settings.Display_Units));
    EXPECT_EQ(peak(1024), 32767) << "built at full scale";
}

TEST_F(stim_settings, PolarityToggleNegatesTheMaster) {
    settings.work.size = 4;
    const int16_t before[] = {1, -32768, 32767, 0};
    std::copy(before, before + 4, stim_master);
    stim_master[4] = 9;
    stim_toggle_polarity();
    EXPECT_EQ(std::vector<int16_t>(stim_master, stim_master + 5),
              (std::vector<int16_t>{-1, 32767, -32767, 0, 9}));
}

}  // namespace
