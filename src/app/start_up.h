// The one start-up of the program's parts, shared by the program, the validation run, the tests
// and the benchmarks: the reset, the window, the command line and settings, the audio devices,
// the screen and the program's routines. Each caller picks what it needs with the options.
#pragma once

struct sim_config;

// Where the start-up finds the window.
enum class start_window {
    kept,      // the one the caller opened, if any (a screen without one is shown nowhere)
    headless,  // a new headless window of the options' size
};

// The audio devices the program lists.
enum class start_cards {
    machine,    // those found on the machine, then the simulated card
    simulated,  // the simulated card alone, selected for the bridge
};

struct start_options {
    // The process arguments (argv[0] the program); none when argc is 0. With them, the settings
    // file is the one they name.
    int argc = 0;
    const char* const* argv = nullptr;
    // Without arguments, the settings file to read, found as the program finds it; nullptr or ""
    // keeps the built-in settings.
    const char* ini_file = nullptr;
    start_window window = start_window::kept;
    int width = 640, height = 480;  // a new window's client area
    const char* title = nullptr;    // the window's title; nullptr leaves a kept window's as it is
    start_cards cards = start_cards::machine;
    // What the simulated card opens with (pacing, world, seed; copied); nullptr: its settings
    // file and the environment at each open.
    const sim_config* sim = nullptr;
    bool screen = false;  // opens the screen layer, cleared and laid out
    // An operator sits at the screen: the lower layers' messages appear in message boxes and the
    // hot keys answer. Otherwise messages go to standard error.
    bool operator_present = false;
};

// How the start-up ended.
enum class start_status {
    ready,      // the program's parts are set up
    usage,      // the arguments ask for the usage text
    version,    // the arguments ask for the version banner
    refused,    // an argument did not fit its field (said on standard error)
    no_window,  // the headless window could not be opened
    no_screen,  // the screen's surface could not be allocated
    no_card,    // the simulated card could not be selected
};

// Resets every global record (program_reset), then in this order: opens or retitles the window,
// parses the arguments and reads the settings file, wires the simulated card and installs the
// device list, opens the screen, routes the messages, installs the sweep files in the test driver
// and the program's routines and menu bar, and selects the simulated card when it is the only
// device. Stops at the first step that fails. UI thread, with no test running.
start_status program_start(const start_options& options);
