// The main routine: start-up order, main loop and shutdown.
#include "app/program.h"

#include <cstdio>

#include "acquisition/buffers.h"
#include "acquisition/sweep_hooks.h"
#include "acquisition/sweep_list.h"
#include "app/command_line.h"
#include "app/ini_reader.h"
#include "app/message_routes.h"
#include "app/program_reset.h"
#include "base/run_state.h"
#include "base/settings.h"
#include "base/version.h"
#include "datafiles/abr_file.h"
#include "dsp/bridge.h"
#include "entry/abr_entry.h"
#include "entry/calibration.h"
#include "platform/path.h"
#include "sim/sim_worlds.h"
#include "ui/display_layout.h"
#include "ui/events.h"
#include "ui/hot_keys.h"
#include "ui/menu.h"
#include "ui/menus/main_menu.h"
#include "ui/screen.h"

int evoka_main(int argc, const char* const* argv) {
    program_reset();
    set_title(program_caption);
    printer_set_title(program_caption);

    dsp_params.map = uint16_t(dsp_memory_map(dsp_map_number));
    dsp_params.bridge_mode = 1;
    if (allocate_acquisition_buffers() != 0) {
        print_version_banner(stderr);
        std::fputs("Not enough memory!  Program aborted!\n", stderr);
        return 0;
    }

    run.abr_count = 0;
    run.cal_count = 0;

    switch (parse_command_line(argc, argv)) {
        case command_line_result::usage: print_usage(stdout); return 0;
        case command_line_result::version: print_version_banner(stderr); return 0;
        case command_line_result::refused: return 1;
        case command_line_result::run: break;
    }

    read_settings(settings.ini_file);

    if (graphics_start() != 0) {  // the surface could not be allocated
        print_version_banner(stderr);
        std::fputs("Not enough memory!  Program aborted!\n", stderr);
        shutdown_program();
        return 0;
    }
    route_messages_to_boxes();
    report_settings_notices();
    sweep_file_attach();
    install_routines();
    main_menu_install();
    dsp_run(1);

    main_loop();
    shutdown_program();
    return 0;
}

int graphics_start() {
    menu_appearance_defaults();
    if (screen_open() != 0) return 1;
    hot_keys_install();
    return 0;
}

void install_routines() {
    routines.exit_program = exit_program;
    routines.cavity_calibration = cavity_calibration_routine;
    routines.abr_test_entry = abr_entry;
}

void main_loop() {
    while (!quit_requested()) {
        screen_clear();
        screen_layout();
        display_range_draw();
        menu_bar_draw(nullptr);
        if (run.calibration_mode) routines.cavity_calibration();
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
    close_sweep_list();
}
