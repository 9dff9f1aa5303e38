// The one start-up: which settings file it reads, and the window, screen and devices it sets up.
#include "app/start_up.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/settings.h"
#include "dsp/bridge.h"
#include "platform/sim_card.h"
#include "platform/window.h"
#include "platform/window_headless.h"
#include "reset_all.h"
#include "scratch_dir.h"
#include "tolk/tolk.h"
#include "ui/screen.h"

namespace {

class start_up : public ::testing::Test {
  protected:
    void SetUp() override {
        scratch_dir::write("evoka.ini", "[ABR]\nsweeps 60\n");
        scratch_dir::write("chosen.ini", "[ABR]\nsweeps 50\n");
    }
    void TearDown() override {
        dsp_run(1);
        screen_close();
        window_close();
        reset_all();
    }
    scratch_dir dir_;
};

// With arguments the settings file is the one they name, whatever the options say; without, the
// options' file or none. Arguments that end the program are answered before any file is read.
TEST_F(start_up, reads_the_settings_file_the_arguments_or_the_options_name) {
    struct start_case {
        std::vector<const char*> argv;
        const char* ini_file;
        start_status status;
        int sweeps;
    };
    const start_case cases[] = {
        {{}, nullptr, start_status::ready, 20},
        {{}, "chosen.ini", start_status::ready, 50},
        {{"wevoka"}, "chosen.ini", start_status::ready, 60},
        {{"wevoka", "-i", "chosen.ini"}, nullptr, start_status::ready, 50},
        {{"wevoka", "-v"}, "chosen.ini", start_status::version, 20},
        {{"wevoka", "-q"}, nullptr, start_status::usage, 20},
    };
    for (const start_case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.argv.size() << " arguments, " << (c.ini_file ? c.ini_file : "no file"));
        settings.sweeps = 7;  // whatever an earlier start left
        EXPECT_EQ(program_start({.argc = static_cast<int>(c.argv.size()),
                                 .argv = c.argv.data(),
                                 .ini_file = c.ini_file}),
                  c.status);
        EXPECT_EQ(settings.sweeps, c.sweeps);
    }
}

TEST_F(start_up, opens_the_window_and_screen_asked_for_on_the_simulated_card_alone) {
    start_options start{.window = start_window::headless,
                        .width = 800,
                        .height = 600,
                        .title = "start",
                        .cards = start_cards::simulated,
                        .screen = true};
    ASSERT_EQ(program_start(start), start_status::ready);
    EXPECT_STREQ(headless_title(), "start");
    EXPECT_EQ(screen_size().width, 800);
    EXPECT_EQ(screen_size().height, 600);
    EXPECT_EQ(io_num_dev(), 1);
    EXPECT_STREQ(dsp_dev_name(), sim_card_name);

    // A kept window keeps its size and takes the new title.
    start.window = start_window::kept;
    start.title = "again";
    start.cards = start_cards::machine;
    ASSERT_EQ(program_start(start), start_status::ready);
    EXPECT_STREQ(headless_title(), "again");
    EXPECT_EQ(screen_size().width, 800);
}

}  // namespace
