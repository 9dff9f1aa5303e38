// The sweep-file layer on the headless screen: a scratch directory, the messages and questions
// captured, the status field read back, and the averaging ready to receive sets.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "acquisition/abr_run.h"
#include "acquisition/averaging.h"
#include "acquisition/sweep_file.h"
#include "app/scratch_dir.h"
#include "base/settings.h"
#include "base/text_field.h"
#include "datafiles/abr_file.h"
#include "platform/clock.h"
#include "reset_all.h"
#include "sweep_bytes.h"
#include "ui/menu_fixture.h"
#include "ui/status_field.h"

struct sweep_capture {
    std::vector<std::vector<std::string>> messages;
    std::vector<std::string> asked;  // the names asked about
    int answer = 0;
};
inline sweep_capture captured;

class sweep_file_test : public menu_screen {
  protected:
    std::unique_ptr<scratch_dir> dir;

    void SetUp() override {
        reset_all();
        menu_screen::SetUp();
        dir = std::make_unique<scratch_dir>();
        capture();
    }
    void TearDown() override {
        menu_screen::TearDown();
        reset_all();
        clock_use_process();
        dir.reset();
    }

    // The messages (through the data files' reporter) and the overwrite question (through the
    // driver's question routine) into `captured`, cleared.
    static void capture() {
        captured = sweep_capture{};
        abr_set_reporter([](const char* const* lines, int count) {
            captured.messages.emplace_back(lines, lines + count);
        });
        test_set_question([](int n, const char* const* lines) {
            captured.asked.emplace_back(n > 1 ? lines[1] : "");
            return captured.answer;
        });
    }
    // After reset_all within a test: the screen opened again, cleared, and the capture.
    static void reopen() {
        ASSERT_EQ(window_start(WINDOW_HEADLESS), 0);
        ASSERT_EQ(window_open(width, height, "wsweep"), 0);
        ASSERT_EQ(screen_open(), 0);
        screen_clear();
        capture();
    }

    // The status field shows the text from its left end; blank: nothing was shown there.
    static bool status_shows(const char* text) {
        return shows_text(status_field_x, line_height, text, WHITE, appearance.screen_background);
    }
    static bool status_blank() { return status_shows("            "); }

    // The test start as the driver makes it: working copies, averaging, window.
    static void begin_test(int size, int sweeps, int rate) {
        settings.size = static_cast<int16_t>(size);
        settings.sweeps = static_cast<int16_t>(sweeps);
        settings.work.size = size;
        settings.work.sweeps = sweeps;
        settings.work.rate = rate;
        settings.work.Wt_Av = settings.Wt_Av;
        ASSERT_EQ(averaging_begin(), 0);
        averaging_set_window();
    }

    static int play(const std::string& name) {
        copy_text(settings.Record_File, name);
        return sweep_open(RUN_PLAYBACK);
    }

    // The first line of every message shown.
    static std::vector<std::string> first_lines() {
        std::vector<std::string> out;
        for (const auto& m : captured.messages)
            out.push_back(m.empty() ? "" : m[0]);
        return out;
    }
};
