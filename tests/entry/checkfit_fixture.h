// The check fit and the calibrations on the headless screen, with the simulated card in fast
// pacing wired to the simulated subject (or to a world of the test's own), the message boxes
// recorded and answered from a script, and a scratch working directory for the CAL files.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "app/start_up.h"
#include "base/settings.h"
#include "base/text_field.h"
#include "dsp/bridge.h"
#include "entry/calibration.h"
#include "entry/check_fit.h"
#include "platform/sim_card.h"
#include "platform/wave_device.h"
#include "reset_all.h"
#include "stimulus/stimulus.h"
#include "stimulus/synthesis_fixture.h"
#include "tolk/tolk.h"
#include "ui/display_layout.h"
#include "ui/menu_fixture.h"

// The subject's chain at the default sensitivities: input counts per output count away from the
// canal's resonance (47000 counts per Pa at the microphone over 3400 output counts per Pa).
inline constexpr double flat_chain = 47000.0 / 3400.0;

class checkfit_test : public menu_screen {
  protected:
    sim_config config{sim_fast, "subject", 11};
    wave_card card{};
    std::filesystem::path dir_, home_;

    void SetUp() override {
        menu_screen::SetUp();
        char pattern[] = "/tmp/evoka-checkfit-XXXXXX";
        dir_ = mkdtemp(pattern);
        home_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
        // The program's start on the fixture's window: the simulated card alone, selected. The
        // clock stays the fixture's manual one.
        ASSERT_EQ(program_start({.cards = start_cards::simulated, .sim = &config, .screen = true}),
                  start_status::ready);
        clock_use_manual();
        dialog_record::clear();
        stim_set_dialogs({dialog_record::box, dialog_record::retype});
        settings.work.rate = 32000;
        settings.work.size = 1024;
        settings.rate = 32000;
        settings.Signal_Type = 1;  // click
        settings.Click_Duration = 0.1f;
        settings.Masker_Type = 0;
        copy_text(settings.DSP_code, "Simulated");  // the entries choose the card by this name
        use_world(nullptr);
    }
    void TearDown() override {
        dsp_run(1);
        if (dsp_device() >= 0) io_close(dsp_device());
        sim_override_world(sim_main_card(), nullptr);
        sim_override_config(sim_main_card(), nullptr);
        std::filesystem::current_path(home_);
        std::filesystem::remove_all(dir_);
        menu_screen::TearDown();
        reset_all();
    }

    // The card wired to a world of the test (nullptr: the subject).
    void use_world(const sim_world* world) {
        dsp_run(1);
        sim_override_config(sim_main_card(), &config);
        sim_override_world(sim_main_card(), world);
        card = sim_card_entry(sim_main_card());
        wave_install_cards(&card, 1);
        ASSERT_EQ(dsp_set_mode(1), 0);
        ASSERT_EQ(dsp_select(sim_card_name), 0);
    }

    // Keys that reach the check fit after a few blocks have come in (each pass of its loop
    // takes one message, and one sweep is played per pass).
    static void after_blocks(const char* keys) {
        for (int i = 0; i < 100; ++i)
            press('x');
        type(keys);
        headless_push_destroy();  // ends the check fit if the keys did not
    }

    static bool file_exists(const std::string& name) { return std::filesystem::exists(name); }
};
