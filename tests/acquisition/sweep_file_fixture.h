// The sweep-file layer without a screen: a scratch directory, the messages, questions and status
// texts captured, and the averaging ready to receive sets.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "acquisition/averaging.h"
#include "acquisition/sweep_file.h"
#include "app/scratch_dir.h"
#include "base/settings.h"
#include "base/text_field.h"
#include "platform/clock.h"
#include "reset_all.h"
#include "sweep_bytes.h"

struct sweep_capture {
    std::vector<std::vector<std::string>> messages;
    std::vector<std::string> asked;  // the names asked about
    std::vector<std::string> status;
    int answer = 0;
};
inline sweep_capture captured;

class sweep_file_test : public ::testing::Test {
  protected:
    std::unique_ptr<scratch_dir> dir;

    void SetUp() override {
        reset_all();
        clock_use_manual();
        dir = std::make_unique<scratch_dir>();
        captured = sweep_capture{};
        sweep_set_ui({[](const char* const* lines, int count) {
                          captured.messages.emplace_back(lines, lines + count);
                      },
                      [](const char*, const char* name) {
                          captured.asked.emplace_back(name);
                          return captured.answer;
                      },
                      [](const char* text) { captured.status.emplace_back(text); }});
    }
    void TearDown() override {
        reset_all();
        clock_use_process();
        dir.reset();
    }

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
