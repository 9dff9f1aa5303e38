// Whole tests through the real chain: the driver, the bridge, the audio library and the
// simulated subject on the simulated card in fast pacing, on the headless screen, in a scratch
// directory. A scripted operator posts keys when the test reaches a point and answers the
// yes/no questions in order.
#pragma once

#include <cmath>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "acquisition/abr_run.h"
#include "acquisition/averaging.h"
#include "app/scratch_dir.h"
#include "app/start_up.h"
#include "base/settings.h"
#include "dsp/bridge.h"
#include "platform/clock.h"
#include "platform/sim_card.h"
#include "platform/wave_device.h"
#include "reset_all.h"
#include "sim/sim_subject.h"
#include "sim/sim_subject_fixture.h"
#include "stimulus/stimulus.h"
#include "stimulus/stimulus_output.h"
#include "ui/display_layout.h"
#include "ui/event_codes.h"
#include "ui/menu_fixture.h"

// Keys posted once the test has added at_pairs pairs and collected at_sets sets.
struct operator_step {
    int at_pairs;
    int at_sets;
    std::vector<int> characters;  // characters, then
    std::vector<int> scan_codes;  // extended keys by scan code
    bool done = false;
};

struct operator_script {
    std::vector<operator_step> steps;
    std::deque<int> replies;         // answers to the questions, in order (then: no)
    std::vector<std::string> asked;  // the first line of every question asked
    void (*each_pass)() = nullptr;   // also called at every pass
    long long first_pass_ms = -1;    // a test that never ends is stopped after time_limit_ms
};
inline constexpr long long time_limit_ms = 60000;
inline operator_script script;

inline void script_pass() {
    const long long now = clock_ms();
    if (script.first_pass_ms < 0) script.first_pass_ms = now;
    if (now - script.first_pass_ms > time_limit_ms && !quit_requested()) {
        ADD_FAILURE() << "the test did not end";
        request_quit();
    }
    for (auto& s : script.steps) {
        if (s.done || avg.pairs < s.at_pairs || test.sets_collected < s.at_sets) continue;
        s.done = true;
        for (int c : s.characters)
            headless_push_character(c);
        for (int k : s.scan_codes)
            headless_push_key(k, 0, 0);
    }
    if (script.each_pass) script.each_pass();
}

inline int script_answer(int n, const char* const* lines) {
    script.asked.emplace_back(n > 0 && lines[0] ? lines[0] : "");
    if (script.replies.empty()) return 0;
    const int reply = script.replies.front();
    script.replies.pop_front();
    return reply;
}

inline constexpr int scan_f8 = 0x42;

// The headless screen's text probes, for routines outside the fixture.
struct screen_probe : menu_screen {
    static bool shows(int x, int y, const char* text, int fg, int bg) {
        return shows_text(x, y, text, fg, bg);
    }
    static bool shows_to_edge(int x, int y, const char* text, int fg, int bg) {
        return shows_text_to_edge(x, y, text, fg, bg);
    }
};
inline bool menu_screen_probe(int x, int y, const char* text, int fg, int bg) {
    return screen_probe::shows(x, y, text, fg, bg);
}
// Whether row `row` of a panel (as the test and status panels place their rows) shows the text
// from its start, as far as it fits on the screen.
inline bool panel_row_shows(const screen_box& p, int row, const char* text) {
    return screen_probe::shows_to_edge(p.left + 4, p.top + (row + 1) * line_height + 2, text,
                                       p.foreground, p.background);
}

class driver_run : public menu_screen {
  protected:
    std::unique_ptr<scratch_dir> dir;
    sim_config fast{sim_fast, "subject", 7};

    void SetUp() override {
        menu_screen::SetUp();
        dir = std::make_unique<scratch_dir>();
        // The program's start on the fixture's window: the simulated card alone, selected.
        ASSERT_EQ(program_start({.cards = start_cards::simulated, .sim = &fast, .screen = true}),
                  start_status::ready);
        script = operator_script{};
        test_set_question(script_answer);
        test_set_pass_observer(script_pass);
    }
    void TearDown() override {
        dsp_run(1);
        sim_override_config(sim_main_card(), nullptr);
        menu_screen::TearDown();
        reset_all();
        dir.reset();
    }

    // Click tests at `nhl` dB nHL of sets pairs of `sweeps` sweeps: the stimulus settings
    // applied, the click's attenuation chosen so the subject hears that level, the output
    // loaded. The played click is left in `played`.
    std::vector<double> played;
    void prepare(int sweeps, int sets, double nhl = 70.0) {
        settings.EP_channel = 2;  // the subject's EEG; input A is the probe microphone
        settings.sweeps = static_cast<int16_t>(sweeps);
        settings.sets = static_cast<int16_t>(sets);
        stim_apply_settings();
        test_working_copies();
        const int n = settings.work.size;
        const double height = click_height_for(nhl, settings.work.rate, n);
        out_atten[0] = static_cast<float>(20.0 * std::log10(32767.0 / height));
        stim_params.atten[0] = out_atten[0];
        ASSERT_EQ(stim_prepare_output(), 0);
        ASSERT_EQ(stim_make(0), 0);
        played.assign(stim_buffer, stim_buffer + n);
    }

    static std::vector<std::string> result_files() {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator("."))
            if (e.path().extension() == ".ABR") names.push_back(e.path().filename().string());
        return names;
    }
    static bool was_asked(const char* question) {
        for (const auto& q : script.asked)
            if (q == question) return true;
        return false;
    }
};
