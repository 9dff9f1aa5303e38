// The one start-up: the program's parts in the order they depend on each other.
#include "app/start_up.h"

#include "acquisition/abr_run.h"
#include "app/command_line.h"
#include "app/ini_reader.h"
#include "app/message_routes.h"
#include "app/program.h"
#include "app/program_reset.h"
#include "base/settings.h"
#include "dsp/bridge.h"
#include "entry/abr_entry.h"
#include "entry/calibration.h"
#include "entry/tone_mode.h"
#include "platform/asio_driver.h"
#include "platform/sim_card.h"
#include "platform/wave_device.h"
#include "platform/window.h"
#include "review/mark_keys.h"
#include "ui/display_layout.h"
#include "ui/hot_keys.h"
#include "ui/menu.h"
#include "ui/menus/file_menu.h"
#include "ui/menus/main_menu.h"
#include "ui/menus/options_menu.h"
#include "ui/menus/print_screen.h"
#include "ui/screen.h"
#include "ui/view.h"

namespace {

start_status open_window(const start_options& o) {
    if (o.window == start_window::headless) {
        if (window_start(WINDOW_HEADLESS) != 0 ||
            window_open(o.width, o.height, o.title ? o.title : "") != 0)
            return start_status::no_window;
    } else if (o.title) {
        set_title(o.title);
    }
    return start_status::ready;
}

// The arguments, then the settings file they name (or the options' file without them).
start_status read_arguments_and_settings(const start_options& o) {
    if (o.argc <= 0) {
        if (o.ini_file && o.ini_file[0]) read_settings(o.ini_file);
        return start_status::ready;
    }
    switch (parse_command_line(o.argc, o.argv)) {
        case command_line_result::usage: return start_status::usage;
        case command_line_result::version: return start_status::version;
        case command_line_result::refused: return start_status::refused;
        case command_line_result::run: break;
    }
    read_settings(settings.ini_file);
    return start_status::ready;
}

void list_cards(const start_options& o) {
    sim_override_config(sim_main_card(), o.sim);
    if (o.cards == start_cards::simulated) {
        const wave_card card = sim_card_entry(sim_main_card());
        wave_install_cards(&card, 1);
        asio_host_install(nullptr, 0);  // no ASIO-type drivers either
    }
}

start_status open_screen(const start_options& o) {
    if (!o.screen) return start_status::ready;
    menu_appearance_defaults();
    if (screen_open() != 0) return start_status::no_screen;
    screen_clear();
    screen_layout();
    if (o.operator_present) hot_keys_install();
    return start_status::ready;
}

// A test that stored its result leaves it shown: the File menu may save it.
void abr_test_routine() {
    abr_entry();
    if (test.stored) file_menu_result_shown();
}

// A calibration shows no result to save; its patient is the calibration's (named by the
// routine), without a comment.
void cavity_routine() {
    file_menu_result_cleared();
    patient_comment_plain();
    cavity_calibration_routine();
}

// Tone mode opens the tone dialog of the option dialogs.
void tone_routine() {
    tone_mode(tone_menu);
}

// The routines every entry gets: the message routes, and what the menus call.
void install_routines(const start_options& o) {
    if (o.screen && o.operator_present) route_messages_to_boxes();
    routines.exit_program = exit_program;
    routines.cavity_calibration = cavity_routine;
    routines.abr_test_entry = abr_test_routine;
    routines.tone_mode = tone_routine;
    view_set_hooks({mark_key});
    main_menu_install();
    print_install();
}

start_status select_card(const start_options& o) {
    if (o.cards != start_cards::simulated) return start_status::ready;
    if (dsp_set_mode(1) != 0 || dsp_select(sim_card_name) != 0) return start_status::no_card;
    return start_status::ready;
}

}  // namespace

start_status program_start(const start_options& options) {
    program_reset();
    start_status status = open_window(options);
    if (status == start_status::ready) status = read_arguments_and_settings(options);
    if (status != start_status::ready) return status;
    list_cards(options);
    status = open_screen(options);
    if (status != start_status::ready) return status;
    install_routines(options);
    return select_card(options);
}
