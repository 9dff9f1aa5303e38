// The main routine: start-up, main loop and shutdown.
#include "app/program.h"

#include <cstdio>

#include "acquisition/sweep_list.h"
#include "app/batch_runner.h"
#include "app/command_line.h"
#include "app/message_routes.h"
#include "app/start_up.h"
#include "base/run_state.h"
#include "base/settings.h"
#include "base/version.h"
#include "dsp/bridge.h"
#include "entry/amplifier.h"
#include "entry/list_run.h"
#include "platform/path.h"
#include "ui/display_layout.h"
#include "ui/events.h"
#include "ui/menu.h"
#include "ui/menus/main_menu.h"
#include "ui/menus/print_screen.h"
#include "ui/screen.h"

int evoka_main(int argc, const char* const* argv) {
    switch (program_start({.argc = argc,
                           .argv = argv,
                           .title = program_caption,
                           .screen = true,
                           .operator_present = true})) {
        case start_status::ready: break;
        case start_status::usage: print_usage(stdout); return 0;
        case start_status::version: print_version_banner(stderr); return 0;
        case start_status::refused: return 1;
        default:  // the screen's surface could not be allocated
            print_version_banner(stderr);
            std::fputs("Not enough memory!  Program aborted!\n", stderr);
            shutdown_program();
            return 0;
    }
    report_settings_notices(true);
    list_settle_saves();  // a list's BIN and CAL pair that a crash cut short
    if (settings.EPA_FLAG != 0) amp_send_settings();
    batch_request();
    main_loop();
    shutdown_program();
    return 0;
}

void main_loop() {
    while (!quit_requested()) {
        screen_clear();
        screen_layout();
        display_range_draw();
        menu_bar_draw(nullptr);
        if (run.calibration_mode)
            routines.cavity_calibration();
        else
            run_requested_batches();
        menu_bar_run();
    }
}

void exit_program() {
    shutdown_program();
    request_quit();
}

void shutdown_program() {
    if (run.arg_list_file[0]) path_remove(run.arg_list_file);
    run.arg_list_file[0] = 0;
    dsp_run(1);  // a run left streaming lets go of the device
    route_messages_to_console();
    screen_close();
    print_collect();  // a command still running (a viewer) keeps its file
    close_sweep_list();
}
