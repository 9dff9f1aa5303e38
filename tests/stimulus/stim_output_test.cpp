// The stimuli in the bridge: the slot plan and parameter block, set 1 with the masker inverted,
// the refusals that protect the bridge memory, and a calibrated tone measured back at the
// simulated subject's probe microphone.
#include <cmath>
#include <vector>

#include "base/text_field.h"
#include "dsp/bridge.h"
#include "platform/sim_card.h"
#include "platform/wave_device.h"
#include "sim/sim_subject.h"
#include "stimulus/stimulus_output.h"
#include "synthesis_fixture.h"
#include "tolk/tolk.h"

namespace {

class stim_output : public stimulus_test {
  protected:
    sim_config config{sim_fast, "loopback", 3};
    wave_card card{};

    void SetUp() override {
        stimulus_test::SetUp();
        select_world("loopback");
    }
    void TearDown() override {
        dsp_run(1);
        // A rate change leaves the device open; close it before the wave layer is reset.
        if (dsp_device() >= 0) io_close(dsp_device());
        sim_override_config(sim_main_card(), nullptr);
        stimulus_test::TearDown();
    }
    void select_world(const char* world) {
        copy_text(config.world, world);
        sim_override_config(sim_main_card(), &config);
        card = sim_card_entry(sim_main_card());
        wave_install_cards(&card, 1);
        ASSERT_EQ(dsp_set_mode(1), 0);
        ASSERT_EQ(dsp_select(sim_card_name), 0);
    }
    static std::vector<int16_t> memory(int address, int n) {
        std::vector<uint16_t> w(static_cast<std::size_t>(n));
        dsp_read(address, n, w.data());
        return {w.begin(), w.end()};
    }
    // A 0.1 ms click at full scale with a 1 kHz continuous masker 20 dB down.
    static void click_and_masker() {
        stim_params.type[0] = STIM_CLICK;
        stim_params.duration[0] = 0.1f;
        stim_params.atten[0] = 0;
        stim_params.type[1] = STIM_CONTINUOUS;
        stim_params.freq[1] = 1000;
        stim_params.atten[1] = 20;
    }
    static dsp_param_block block() {
        uint16_t w[dsp_param_words];
        dsp_read(dsp_param_address, dsp_param_words, w);
        return dsp_params_from_words(w);
    }
};

TEST_F(stim_output, SignalAndInvertedMaskerFillTheTwoSets) {
    settings.work.size = 512;
    settings.work.sweeps = 6;
    settings.Time1 = 2;  // the window 64 .. 320 at 32 kHz: midpoint 192
    settings.Time2 = 10;
    click_and_masker();
    ASSERT_EQ(stim_prepare_output(), STIM_OK);

    const std::vector<int16_t> click = memory(0, 512), masker0 = memory(8192, 512);
    EXPECT_EQ(memory(512, 512), click) << "set 1 carries the same signal";
    const std::vector<int16_t> masker1 = memory(8192 + 512, 512);
    EXPECT_EQ(click[0], 32767);
    EXPECT_EQ(click[3], 0);
    EXPECT_EQ(masker0[8], 3277) << "a quarter cycle in, at 20 dB";
    for (int t = 0; t < 512; ++t)
        ASSERT_EQ(masker1[t], -masker0[t]) << t;

    // The block in force is set 1's.
    const dsp_param_block b = block();
    EXPECT_EQ(b.output_mode, 2);
    EXPECT_EQ(b.points, 512);
    EXPECT_EQ(b.sweeps, 6);
    EXPECT_EQ(b.stimulus[0], 512);
    EXPECT_EQ(b.stimulus[1], 8192 + 512);
    EXPECT_EQ(b.sum[0], 16384);
    EXPECT_EQ(b.sum[1], 32768);
    EXPECT_EQ(b.map, 3);
    EXPECT_EQ(b.monitor_index, 192);
    EXPECT_EQ(b.skip, 1) << "a continuous masker skips the first sweep";
    EXPECT_EQ(b.bridge_mode, 1);
    EXPECT_EQ(stim_params.phase[1], 180);
    EXPECT_EQ(stim_applied_rate, 32000);
    EXPECT_EQ(dsp_level(0), 1.0f);
    EXPECT_EQ(dsp_level(1), 1.0f);
}

TEST_F(stim_output, LongSweepsWithAMaskerKeepTheFourStimuliApart) {
    // Above half a slot, set 1 cannot sit N words after set 0 without covering set 0's masker
    // and sum A.
    click_and_masker();
    for (const int n : {4096, 6000, 8192}) {
        SCOPED_TRACE(n);
        settings.work.size = n;
        ASSERT_EQ(stim_prepare_output(), STIM_OK);
        const dsp_param_block set1 = block();
        ASSERT_EQ(set1.points, n);
        EXPECT_TRUE(dsp_streaming()) << "the bridge takes set 1's block";
        const int s1 = set1.stimulus[0], m1 = set1.stimulus[1];
        const int spans[][2] = {{0, n},       {8192, 8192 + n},       {s1, s1 + n},
                                {m1, m1 + n}, {16384, 16384 + 2 * n}, {32768, 32768 + 2 * n}};
        for (int a = 0; a < 6; ++a) {
            EXPECT_LE(spans[a][1], dsp_param_address) << a;
            for (int b = a + 1; b < 6; ++b)
                EXPECT_TRUE(spans[a][1] <= spans[b][0] || spans[b][1] <= spans[a][0])
                    << a << " overlaps " << b;
        }
        const std::vector<int16_t> click = memory(0, n), masker0 = memory(8192, n);
        EXPECT_EQ(memory(s1, n), click);
        EXPECT_EQ(masker0[8], 3277) << "set 0 keeps its masker";
        const std::vector<int16_t> masker1 = memory(m1, n);
        for (int t = 0; t < n; ++t)
            ASSERT_EQ(masker1[t], -masker0[t]) << t;
    }
}

TEST_F(stim_output, WithoutAMaskerOnlySetZeroIsLoaded) {
    std::vector<uint16_t> marks(1024, 77);
    dsp_write(1024, 1024, marks.data());
    stim_params.type[0] = STIM_BURST;
    stim_params.freq[0] = 1000;
    stim_params.duration[0] = 2;
    stim_params.atten[0] = 0;
    stim_params.type[1] = STIM_NONE;
    ASSERT_EQ(stim_prepare_output(), STIM_OK);
    const dsp_param_block b = block();
    EXPECT_EQ(b.stimulus[0], 0);
    EXPECT_EQ(b.stimulus[1], 8192);
    EXPECT_EQ(b.skip, 0);
    EXPECT_EQ(memory(1024, 1024), std::vector<int16_t>(1024, 77)) << "set 1 untouched";
    EXPECT_EQ(memory(8192, 1024), std::vector<int16_t>(1024, 0)) << "a silent masker";
    EXPECT_EQ(dsp_active(), 1) << "the bridge runs again";
}

TEST_F(stim_output, RefusalsLeaveTheBridgeMemoryAlone) {
    std::vector<uint16_t> marks(8192, 55);
    dsp_write(0, 8192, marks.data());
    stim_params.type[0] = STIM_CLICK;
    stim_params.duration[0] = 1;
    struct refusal_case {
        int size;
        int type;
        int run_mode;
        int result;
        const char* message;  // "" for none
    } cases[] = {
        {16384, STIM_CLICK, RUN_REAL_TIME, STIM_TOO_LONG,
         "A sweep of 16384 points does not fit the output (8192). | The stimulus was not "
         "loaded. | Press any key or mouse to continue"},
        {1000, STIM_CHIRP, RUN_REAL_TIME, STIM_NOT_POWER_OF_TWO,
         "fsst: n is not a power of two | Press any key or mouse to continue"},
        {1024, STIM_CLICK, RUN_PLAYBACK, STIM_PLAYBACK, ""},
    };
    for (const refusal_case& c : cases) {
        SCOPED_TRACE(c.size);
        dialog_record::clear();
        settings.work.size = c.size;
        settings.Run_mode = c.run_mode;
        stim_params.type[0] = static_cast<int16_t>(c.type);
        EXPECT_EQ(stim_prepare_output(), c.result);
        EXPECT_EQ(memory(0, 8192), std::vector<int16_t>(8192, 55));
        if (c.message[0]) {
            ASSERT_EQ(dialog_record::boxes.size(), 1u);
            EXPECT_EQ(dialog_record::boxes[0], c.message);
        } else {
            EXPECT_TRUE(dialog_record::boxes.empty());
        }
    }
    EXPECT_EQ(arm_set(2, 8193, 0, 0), 0);
    EXPECT_EQ(arm_set(2, 512, 0, 2), 0);
}

TEST_F(stim_output, ACalibratedToneReachesTheProbeAtItsLevel) {
    // In-the-Ear at 1 kHz through the simulated subject: a flat calibration of the earphone and
    // microphone chain (47000 input counts per Pa over 3400 output counts per Pa) leaves the
    // canal's +0.5 dB at 1 kHz.
    select_world("subject");
    settings.Calibration_Type = 1;
    settings.work.sweeps = 8;
    cal_tables[0].n = 1024;
    cal_tables[0].rate = 32000;
    for (int k = 0; k < 512; ++k)
        cal_tables[0].H[k] = 47000.0f / 3400.0f;
    stim_params.type[0] = STIM_CONTINUOUS;
    stim_params.freq[0] = 1000;
    stim_params.level[0] = 80;
    stim_params.type[1] = STIM_NONE;
    ASSERT_EQ(stim_attenuation(0), STIM_OK);
    ASSERT_EQ(stim_prepare_output(), STIM_OK);
    int polls = 0;
    for (uint16_t left = 1; left && polls < 100000; ++polls) {
        dsp_poll();
        dsp_remaining(&left);
    }
    ASSERT_LT(polls, 100000);
    std::vector<int32_t> sums(1024);
    dsp_read_sums(16384, 1024, sums.data());
    double squares = 0;
    for (int i = 0; i < 1024; ++i) {
        const double pa = sums[i] / 8.0 / 47000.0;
        squares += pa * pa;
    }
    const double spl = 20 * std::log10(std::sqrt(squares / 1024) / 2e-5);
    EXPECT_NEAR(spl, 80.5, 0.3);
}

}  // namespace
