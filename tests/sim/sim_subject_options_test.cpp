// The simulated subject's options: physical truth, presets, keys, INI section, environment, and
// its place among the simulated card's worlds.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/settings.h"
#include "platform/sim_world.h"
#include "sim/sim_subject.h"

namespace {

bool same(const subject_options& a, const subject_options& b) {
    return a.preset == b.preset && a.montage == b.montage && a.responds == b.responds &&
           a.threshold_nhl == b.threshold_nhl && a.eeg_uv == b.eeg_uv &&
           a.band_low_hz == b.band_low_hz && a.band_high_hz == b.band_high_hz &&
           a.hum_uv == b.hum_uv && a.mains_hz == b.mains_hz &&
           a.artifacts_per_minute == b.artifacts_per_minute && a.artifact_uv == b.artifact_uv &&
           a.artifact_ms == b.artifact_ms && a.mic_noise_db == b.mic_noise_db &&
           a.canal.resonance_hz == b.canal.resonance_hz && a.canal.gain_db == b.canal.gain_db &&
           a.canal.q == b.canal.q && a.band_low_order == b.band_low_order &&
           a.correlation == b.correlation && a.run_spread_db == b.run_spread_db &&
           a.drift_db == b.drift_db && a.drift_s == b.drift_s &&
           a.hum_harmonics == b.hum_harmonics && a.movements_per_minute == b.movements_per_minute &&
           a.movement_uv == b.movement_uv && a.stimulus_pickup == b.stimulus_pickup &&
           a.pam_uv == b.pam_uv && a.loss_slope == b.loss_slope && a.subject_seed == b.subject_seed;
}

}  // namespace

TEST(sim_subject_options, physical_truth_is_the_programs_defaults) {
    settings_reset();
    const subject_physics p = sim_subject_default_options().physics;
    EXPECT_EQ(p.da_counts_per_volt[0], settings.DA1_sensitivity);
    EXPECT_EQ(p.da_counts_per_volt[1], settings.DA2_sensitivity);
    EXPECT_EQ(p.ls_volts_per_pa[0], settings.LS1_sensitivity);
    EXPECT_EQ(p.ls_volts_per_pa[1], settings.LS2_sensitivity);
    EXPECT_EQ(p.mp_volts_per_pa, settings.MP_sensitivity);
    EXPECT_EQ(p.ad_counts_per_volt, settings.AD_sensitivity);
    EXPECT_EQ(p.nhl_reference, settings.NHL_level);
    // The gain list "30", "50", "75", "100", "150", ...: the default entry is 150.
    ASSERT_EQ(settings.EPA_AGN, 4);
    EXPECT_EQ(p.amplifier_gain, 150.0);
}

TEST(sim_subject_options, keys_and_presets) {
    struct case_ {
        const char* key;
        const char* value;
        int result;
    };
    const case_ cases[] = {
        {"preset", "noisy", 0},
        {"PRESET", "Hearing_Loss", 0},
        {"preset", "deaf", 2},
        {"montage", "eeg_eeg", 0},
        {"montage", "mic", 2},
        {"threshold", "30", 0},
        {"threshold", "300", 2},
        {"threshold", "3O", 2},
        {"threshold", "", 2},
        {"eeg_noise", " 2.5 ", 0},
        {"eeg_noise", "-1", 2},
        {"hum", "nan", 2},
        {"artifact_rate", "inf", 2},
        {"canal_gain", "12", 0},
        {"loudness", "1", 1},
        {"preset", "population", 0},
        {"loss_slope", "20", 0},
        {"loss_slope", "-5", 2},
        {"correlation", "0.8", 0},
        {"correlation", "1.5", 2},
        {"band_low_order", "1", 0},
        {"band_low_order", "1.5", 2},
        {"band_low_order", "3", 2},
        {"subject_seed", "42", 0},
        {"subject_seed", "0", 2},
        {"subject_seed", "2.5", 2},
        {"pam", "5", 0},
        {"drift", "2", 0},
        {"movement_rate", "-1", 2},
        {"stimulus_artifact", "0", 0},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.value);
        subject_options o = sim_subject_default_options();
        const subject_options before = o;
        EXPECT_EQ(sim_subject_set(o, c.key, c.value), c.result);
        EXPECT_EQ(same(o, before), c.result != 0);
    }
    subject_options o = sim_subject_default_options();
    EXPECT_EQ(sim_subject_set(o, "preset", "noisy"), 0);
    EXPECT_EQ(o.eeg_uv, 4.5);
    EXPECT_EQ(o.artifacts_per_minute, 30.0);
    EXPECT_EQ(sim_subject_set(o, "eeg_noise", "2"), 0);  // refines the preset
    EXPECT_EQ(o.eeg_uv, 2.0);
    EXPECT_EQ(sim_subject_set(o, "preset", "hearing_loss"), 0);  // and a preset resets it
    EXPECT_EQ(o.eeg_uv, 1.5);
    EXPECT_EQ(o.threshold_nhl, 50.0);
    EXPECT_EQ(sim_subject_set(o, "preset", "no_response"), 0);
    EXPECT_FALSE(o.responds);
}

TEST(sim_subject_options, ini_section_and_environment) {
    const std::string name = testing::TempDir() + "subject.ini";
    std::FILE* f = std::fopen(name.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs(
        "[SYSTEM]\nthreshold = 99\n"
        "[Subject]\n; a comment\npreset = hearing_loss\nthreshold: 40\n"
        "hum=0.5\nloudness = 3\neeg_noise = lots\n\n[ABR]\nhum = 7\n",
        f);
    std::fclose(f);
    subject_options o = sim_subject_default_options();
    EXPECT_EQ(sim_subject_read_ini_file(o, name.c_str()), 2);  // loudness, lots
    EXPECT_EQ(o.preset, PRESET_HEARING_LOSS);
    EXPECT_EQ(o.threshold_nhl, 40.0);
    EXPECT_EQ(o.hum_uv, 0.5);
    EXPECT_EQ(o.eeg_uv, 1.5);
    std::remove(name.c_str());

    const subject_options before = o;
    EXPECT_EQ(sim_subject_read_ini_file(o, name.c_str()), 0);  // gone: nothing changes
    EXPECT_TRUE(same(o, before));

    setenv("EVOKA_SUBJECT", "noisy", 1);
    setenv("EVOKA_SUBJECT_MONTAGE", "eeg_eeg", 1);
    setenv("EVOKA_SUBJECT_ARTIFACT_RATE", "5", 1);
    setenv("EVOKA_SUBJECT_HUM", "oops", 1);
    sim_subject_apply_environment(o);
    unsetenv("EVOKA_SUBJECT");
    unsetenv("EVOKA_SUBJECT_MONTAGE");
    unsetenv("EVOKA_SUBJECT_ARTIFACT_RATE");
    unsetenv("EVOKA_SUBJECT_HUM");
    EXPECT_EQ(o.preset, PRESET_NOISY);
    EXPECT_EQ(o.eeg_uv, 4.5);
    EXPECT_EQ(o.montage, MONTAGE_EEG_EEG);
    EXPECT_EQ(o.artifacts_per_minute, 5.0);
    EXPECT_EQ(o.hum_uv, 0.5);  // the refused value left it
}

TEST(sim_subject_options, a_marked_file_is_read_and_a_fifo_is_refused) {
    const std::string name = testing::TempDir() + "marked_subject.ini";
    std::FILE* f = std::fopen(name.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("\xEF\xBB\xBF[subject]\nthreshold = 40\n", f);
    std::fclose(f);
    subject_options o = sim_subject_default_options();
    EXPECT_EQ(sim_subject_read_ini_file(o, name.c_str()), 0);
    EXPECT_EQ(o.threshold_nhl, 40.0);
    std::remove(name.c_str());

    ASSERT_EQ(mkfifo(name.c_str(), 0600), 0);
    const subject_options before = o;
    EXPECT_EQ(sim_subject_read_ini_file(o, name.c_str()), 0);  // at once, nothing changes
    EXPECT_EQ(sim_subject_read_ini_file(o, "/dev/zero"), 0);
    EXPECT_TRUE(same(o, before));
    std::remove(name.c_str());
}

TEST(sim_subject_options, the_card_finds_the_subject_world) {
    const sim_world* w = sim_find_world("Subject");
    ASSERT_EQ(w, &sim_subject_world);
    // Started from the global options, it answers a segment on both inputs.
    sim_subject_reset_options();
    sim_subject_options.montage = MONTAGE_EEG_EEG;
    // The EEG is about 2 counts rms, so some samples round to 0: over 4096 frames 75 to 87 % of
    // them are not (5th to 95th percentile over 400 seeds).
    const int n = 4096;
    std::vector<int32_t> out(2 * n, 0), in(2 * n, 0);
    w->start(w->context, {48000, 1, nullptr, 0});
    w->process(w->context, {out.data(), 2, in.data(), 2, n, 0, 48000});
    int nonzero[2] = {0, 0};
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < 2; ++c)
            nonzero[c] += in[2 * i + c] != 0;
    EXPECT_GT(nonzero[0], n / 2);
    EXPECT_GT(nonzero[1], n / 2);
    sim_subject_reset_options();
}
