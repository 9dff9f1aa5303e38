// The amplifier exchange: the command texts, the search for the control program, and the whole
// exchange with a stand-in control program over the clipboard of a private Xvfb display.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "app/scratch_dir.h"
#include "base/settings.h"
#include "base/text_field.h"
#include "entry/amplifier.h"
#include "platform/clock.h"
#include "platform/process.h"
#include "platform/window.h"
#include "reset_all.h"
#include "stimulus/stimulus.h"
#include "stimulus/synthesis_fixture.h"
#include "ui/display_layout.h"
#include "ui/events.h"
#include "ui/menu_fixture.h"
#include "ui/menus/options_menu.h"
#include "ui/screen.h"
#include "xvfb_server.h"

namespace {

// k picks the setting the text is for: 0 gain, 1 HP, 2 LP, 3 the notch switch. The return type
// copies the text out of the local buffer before that buffer goes away.
std::string command(int k, int gain, int hp, int lp, int notch) {
    char out[amp_block_bytes];
    amp_command(k, gain, hp, lp, notch, out);
    return out;
}

TEST(amplifier_commands, NumberTheChoicesFromOneAndSwitchTheNotch) {
    EXPECT_EQ(command(0, 4, 1, 1, 1), "OPTIAMP-CH1-GAIN=5");
    EXPECT_EQ(command(1, 4, 1, 1, 1), "OPTIAMP-CH1-HP=2");
    EXPECT_EQ(command(2, 4, 1, 1, 1), "OPTIAMP-CH1-LP=2");
    EXPECT_EQ(command(3, 4, 1, 1, 1), "OPTIAMP-CH1-SWITCH=ON");
    // The choices count from 0 and the texts from 1, so choice 7 is sent as 8 and choice 0 as 1.
    // The notch is a switch, not a choice: 1 gives ON, 0 gives OFF.
    EXPECT_EQ(command(0, 7, 0, 7, 0), "OPTIAMP-CH1-GAIN=8");
    EXPECT_EQ(command(1, 7, 0, 7, 0), "OPTIAMP-CH1-HP=1");
    EXPECT_EQ(command(2, 7, 0, 7, 0), "OPTIAMP-CH1-LP=8");
    EXPECT_EQ(command(3, 7, 0, 7, 0), "OPTIAMP-CH1-SWITCH=OFF");
}

class amplifier_headless : public ::testing::Test {
  protected:
    // The dialogs are installed after reset_all, so the reset cannot undo them. From then on a
    // message box is recorded in dialog_record::boxes instead of waiting for an operator.
    void SetUp() override {
        reset_all();
        dialog_record::clear();
        stim_set_dialogs({dialog_record::box, dialog_record::retype});
    }
    void TearDown() override { reset_all(); }
    scratch_dir dir_;
};

TEST_F(amplifier_headless, WithoutTheProgramNothingIsSentAndTheOperatorIsTold) {
    // The case rests on this default name and on no such program being found from the fixture's
    // directory.
    EXPECT_STREQ(settings.EPA_program, "optiamp");
    // Put there before the attempt, so that reading the same text back afterwards shows that no
    // command replaced it.
    ASSERT_EQ(window_clipboard_set("the operator's text"), 0);
    EXPECT_EQ(amp_send_settings(), AMP_NO_PROGRAM);
    ASSERT_EQ(dialog_record::boxes.size(), 1u);
    EXPECT_NE(dialog_record::boxes[0].find("Amplifier: control program not found"),
              std::string::npos)
        << dialog_record::boxes[0];
    char text[64];
    EXPECT_EQ(window_clipboard_get(text, sizeof text), 1);
    EXPECT_STREQ(text, "the operator's text");
}

TEST_F(amplifier_headless, TheProgramIsFoundInTheCurrentDirectoryAndMustBeExecutable) {
    scratch_dir::write("optiamp", "#!/bin/sh\nexit 0\n");
    char name[128] = "optiamp";
    // The search goes by presence: the file has no execute permission yet and is still found. It
    // is the start that fails, with 1.
    ASSERT_EQ(process_find(name, sizeof name), 1);
    EXPECT_STREQ(name, "optiamp");
    // Begins at 0 so that the -1 expected below must have been written by the failed start.
    int pid = 0;
    EXPECT_EQ(process_start(name, &pid), 1) << "not executable yet";
    EXPECT_EQ(pid, -1);
    ASSERT_EQ(chmod("optiamp", 0755), 0);
    // With its directory part the name is a path in itself and leaves nothing to a search.
    copy_text(name, "./optiamp");
    ASSERT_EQ(process_start(name, &pid), 0);
    EXPECT_GT(pid, 0);
    // The script exits at once, so this polling ends, and no child is still running when the
    // fixture is torn down.
    while (!process_ended(pid)) {}
    char missing[128] = "no-such-control-program";
    EXPECT_EQ(process_find(missing, sizeof missing), 0);
}

// The whole exchange on the headless window, its clipboard answered from the event hook as the
// control program would answer it, each window message taking 100 ms of the manual clock.
class amplifier_answered : public menu_screen {
  protected:
    // Static because the event hook is a plain function with no fixture object to reach. Both
    // lists therefore outlive a test, and SetUp must clear them.
    static inline std::vector<std::string> progress;  // the progress lines seen, in order
    static inline std::vector<std::string> seen;      // the commands seen, in order

    void SetUp() override {
        reset_all();
        menu_screen::SetUp();
        screen_layout();
        dialog_record::clear();
        stim_set_dialogs({dialog_record::box, dialog_record::retype});
        progress.clear();
        seen.clear();
        // A program that starts and ends at once and never touches the clipboard, so the answers
        // come from the hook alone.
        copy_text(settings.EPA_program, "/bin/true");
        set_event_hook(control_program);
    }
    // Window messages enough for the whole exchange.
    static void give_messages() {
        // At 100 ms a message, 200 messages carry the manual clock 20 seconds on. With too few,
        // the exchange would run out of messages while still waiting.
        for (int i = 0; i < 200; ++i)
            headless_push_mouse_move(i, 400);
    }
    void TearDown() override {
        menu_screen::TearDown();
        reset_all();
    }

    // Called for each window message: it moves the clock on, notes the progress line on the
    // screen, then reads the clipboard and answers it. An answer begins with "OK-", so the next
    // call does not take it for a command and answer it again.
    static void control_program(int) {
        clock_advance(100);
        for (const char* step : {"1/4", "2/4", "3/4", "4/4", "saving"}) {
            const std::string line = std::string("Setting the amplifier... ") + step;
            // The line is recognised by its pixels at its place in the message panel. It stays up
            // over several messages, so it is recorded when it differs from the last one noted.
            if (shows_text(message_panel.left + 4, message_panel.top + line_height + 2,
                           line.c_str(), message_panel.foreground, message_panel.background) &&
                (progress.empty() || progress.back() != line))
                progress.push_back(line);
        }
        char text[64];
        window_clipboard_get(text, sizeof text);
        if (std::strncmp(text, "OPTIAMP-", 8) == 0 && (seen.empty() || seen.back() != text))
            seen.push_back(text);
        // The longer prefix leaves out OPTIAMP-SAVE, which is recorded above but gets no answer.
        if (std::strncmp(text, "OPTIAMP-CH1-", 12) == 0)
            window_clipboard_set((std::string("OK-") + text).c_str());
    }
};

TEST_F(amplifier_answered, ShowsItsProgressWhileTheWindowAnswersAndWaitsASecondForEachAnswer) {
    window_clipboard_set("the operator's text");
    give_messages();
    const std::vector<uint32_t> before = snapshot();
    const long long start = clock_ms();
    EXPECT_EQ(amp_send(4, 1, 1, 1), AMP_DONE)
        << (dialog_record::boxes.empty() ? std::string() : dialog_record::boxes[0]);
    // Four settings and the save wait amp_wait_ms each. At one second that is 5000 ms on the
    // manual clock, or 50 of the 200 queued messages.
    EXPECT_GE(clock_ms() - start, 5 * amp_wait_ms) << "four answers and the save waited for";
    const std::vector<std::string> steps = {
        "Setting the amplifier... 1/4", "Setting the amplifier... 2/4",
        "Setting the amplifier... 3/4", "Setting the amplifier... 4/4",
        "Setting the amplifier... saving"};
    EXPECT_EQ(progress, steps);
    EXPECT_TRUE(snapshot() == before) << "the panel is put back";
    char text[64];
    window_clipboard_get(text, sizeof text);
    EXPECT_STREQ(text, "the operator's text");
}

TEST_F(amplifier_answered, TheAmplifierDialogsResetRowSendsTheSettingsOnceTheDialogHasClosed) {
    // Choices as the settings hold them, from 0: 3, 2 and 6 go out as GAIN=4, HP=3 and LP=7, and a
    // notch of 0 as SWITCH=OFF.
    settings.EPA_AGN = 3;
    settings.EPA_HPF = 2;
    settings.EPA_LPF = 6;
    settings.EPA_NTF = 0;
    option_dialog* dialog = option_dialog_named("Amplifier");
    ASSERT_NE(dialog, nullptr);
    // The key must be queued ahead of the mouse moves: the dialog takes it first and closes, and
    // the moves are left for the exchange that follows.
    headless_push_character('r');
    give_messages();
    EXPECT_EQ(option_open(*dialog), 0);
    EXPECT_EQ(progress.size(), 5u) << "the exchange ran to its end";
    // The close follows at once, for a program that has ended already (the Xvfb suite sees it).
    const std::vector<std::string> sent = {"OPTIAMP-CH1-GAIN=4", "OPTIAMP-CH1-HP=3",
                                           "OPTIAMP-CH1-LP=7", "OPTIAMP-CH1-SWITCH=OFF",
                                           "OPTIAMP-SAVE"};
    EXPECT_EQ(seen, sent);
    EXPECT_TRUE(dialog_record::boxes.empty()) << dialog_record::boxes[0];
    EXPECT_EQ(window_clipboard_has_text(), 0) << "nothing is left on an empty clipboard";
}

// The exchange with the stand-in under Xvfb; the window is the program's own SDL window.
class amplifier_xvfb : public ::testing::Test {
  protected:
    xvfb_server server;
    scratch_dir dir_;
    // Set once the platform libraries have begun. TearDown runs even after a skip in SetUp, and
    // must not end libraries that were never begun.
    bool sdl_running = false;

    void SetUp() override {
        reset_all();
        dialog_record::clear();
        stim_set_dialogs({dialog_record::box, dialog_record::retype});
        // An empty string means the server is up; otherwise it is the reason, shown with the skip.
        // The server comes before the window, which needs a display to open on.
        const std::string why = server.start();
        if (!why.empty()) GTEST_SKIP() << why << "; no clipboard exchange test";
        PLATFORM_LIBRARIES_BEGIN();
        sdl_running = true;
        ASSERT_EQ(window_start(WINDOW_SDL), 0) << window_error();
        ASSERT_EQ(window_open(640, 480, "amplifier"), 0) << window_error();
        ASSERT_EQ(screen_open(), 0);
        screen_layout();
        copy_text(settings.EPA_program, FAKE_AMP_PATH);
        setenv("FAKE_AMP_LOG", (dir_.path() / "commands.log").c_str(), 1);
    }
    // Undoes SetUp from the top layer down: screen, window, libraries, and then the server,
    // because the window lives on its display.
    void TearDown() override {
        unsetenv("FAKE_AMP_LOG");
        unsetenv("FAKE_AMP_MODE");
        screen_reset();
        window_close();
        if (sdl_running) {
            PLATFORM_LIBRARIES_END();
        }
        server.stop();
        reset_all();
    }

    // One entry for each line of the log, in the order written; a newline at the end adds no empty
    // entry.
    std::vector<std::string> commands_seen() const {
        std::istringstream in(scratch_dir::read(dir_.path() / "commands.log"));
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
};

struct exchange_case {
    const char* mode;
    int outcome;
    std::vector<std::string> seen;
    const char* message;  // "" when none is shown
};

// GoogleTest finds this by the argument's type, so it must stay in the same namespace as
// exchange_case. Failures then name the mode instead of dumping the struct's bytes.
void PrintTo(const exchange_case& c, std::ostream* os) {
    *os << c.mode;
}

// Defined ahead of the table that copies it: within one source file such objects are initialised
// in order.
const std::vector<std::string> gain_only = {"OPTIAMP-CH1-GAIN=5"};
// A wrong answer to the gain ends the exchange after one command. In silent-hp the gain is
// answered and HP is not, so two are seen. No failing case reaches SAVE or CLOSE.
const exchange_case exchange_cases[] = {
    {"ok",
     AMP_DONE,
     {"OPTIAMP-CH1-GAIN=5", "OPTIAMP-CH1-HP=2", "OPTIAMP-CH1-LP=2", "OPTIAMP-CH1-SWITCH=ON",
      "OPTIAMP-SAVE", "OPTIAMP-CLOSE"},
     ""},
    {"wrong-gain", AMP_WRONG_REPLY, gain_only,
     "Amplifier: wrong reply to OPTIAMP-CH1-GAIN=5 | It answered \"OK-OPTIAMP-CH1-GAIN=6\"."},
    {"blank", AMP_WRONG_REPLY, gain_only, "Amplifier: wrong reply to OPTIAMP-CH1-GAIN=5"},
    {"case", AMP_WRONG_REPLY, gain_only, "Amplifier: wrong reply to OPTIAMP-CH1-GAIN=5"},
    {"silent-hp",
     AMP_NO_REPLY,
     {"OPTIAMP-CH1-GAIN=5", "OPTIAMP-CH1-HP=2"},
     "Amplifier: no reply to OPTIAMP-CH1-HP=2"},
};

// Each case on a display of its own: a stand-in left running after a failed exchange goes
// with its server.
class amplifier_exchange : public amplifier_xvfb,
                           public ::testing::WithParamInterface<exchange_case> {};

TEST_P(amplifier_exchange, SendsTheSettingsInOrderAndStopsAtTheFirstWrongOrMissingAnswer) {
    const exchange_case& c = GetParam();
    setenv("FAKE_AMP_MODE", c.mode, 1);
    ASSERT_EQ(window_clipboard_set("the operator's text"), 0);
    // A copy, because screen_pixels points at the live screen, which the progress line draws on.
    const std::vector<uint32_t> before(screen_pixels(),
                                       screen_pixels() + screen_width * screen_height);

    // The settings are those reset_all leaves: gain 4, HP 1, LP 1 and the notch on, hence GAIN=5,
    // HP=2, LP=2 and SWITCH=ON in the table.
    EXPECT_EQ(amp_send_settings(), c.outcome);
    EXPECT_EQ(commands_seen(), c.seen);
    if (c.message[0]) {
        ASSERT_EQ(dialog_record::boxes.size(), 1u);
        EXPECT_NE(dialog_record::boxes[0].find(c.message), std::string::npos)
            << dialog_record::boxes[0];
    } else {
        EXPECT_TRUE(dialog_record::boxes.empty()) << dialog_record::boxes[0];
    }
    char text[64];
    EXPECT_EQ(window_clipboard_get(text, sizeof text), 1);
    EXPECT_STREQ(text, "the operator's text") << "the clipboard is given back";
    EXPECT_TRUE(std::equal(before.begin(), before.end(), screen_pixels()))
        << "the progress line is taken away";
}

INSTANTIATE_TEST_SUITE_P(modes, amplifier_exchange, ::testing::ValuesIn(exchange_cases),
                         [](const ::testing::TestParamInfo<exchange_case>& info) {
                             std::string name = info.param.mode;
                             // GoogleTest allows letters, digits and underscores in these names,
                             // so "wrong-gain" becomes "wrong_gain". The names must also stay
                             // distinct.
                             for (char& ch : name)
                                 if (ch == '-') ch = '_';
                             return name;
                         });

}  // namespace
