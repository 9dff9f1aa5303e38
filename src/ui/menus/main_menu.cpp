// The program's menu tables: the bar, the File menu's Exit and the Test menu.
#include "ui/menus/main_menu.h"

#include "ui/menus/options_menu.h"

#include "base/run_state.h"
#include "ui/event_codes.h"
#include "ui/screen.h"
#include "ui/status_field.h"

namespace {

void do_nothing() {}

// The four entries follow the order of program_routines' fields. A slot added to the struct but
// not here would be a null pointer, and a call through it would crash.
constexpr program_routines idle_routines = {do_nothing, do_nothing, do_nothing, do_nothing};

int file_exit(void**, int) {
    routines.exit_program();
    return 0;
}

// Sets calibration_mode before handing the routine to menu_defer; test_cavity does the same with
// 1, while test_tone leaves the mode as it is. The status texts are padded to the six characters
// of "CAVITY", so the three have the same width.
int test_abr(void**, int) {
    run.calibration_mode = 0;
    status_show("ABR   ");
    menu_defer(routines.abr_test_entry);
    return KEY_ESC;
}

int test_cavity(void**, int) {
    run.calibration_mode = 1;
    status_show("CAVITY");
    menu_defer(routines.cavity_calibration);
    return KEY_ESC;
}

int test_tone(void**, int) {
    status_show("TONE  ");
    menu_defer(routines.tone_mode);
    return KEY_ESC;
}

// The value is nullptr because an action row edits nothing; the row without a label ends the
// table.
menu_item file_rows[] = {
    {"E&xit ( ^C )", nullptr, KIND_ACTION, 0, 0, 1, file_exit},
    {nullptr, nullptr, 0, 0, 0, 0, nullptr},
};

menu_item test_rows[] = {
    {"&ABR", nullptr, KIND_ACTION, 0, 0, 1, test_abr},
    {"&Cavity", nullptr, KIND_ACTION, 0, 0, 1, test_cavity},
    {"&TONE", nullptr, KIND_ACTION, 0, 0, 1, test_tone},
    {nullptr, nullptr, 0, 0, 0, 0, nullptr},
};

}  // namespace

program_routines routines = idle_routines;

void routines_reset() {
    routines = idle_routines;
}

// Edit has a label but no menu, so only the last entry lacks both.
const menu_bar_item main_bar[] = {
    {"&File", file_menu}, {"&Info", info_menu}, {"&Options", options_menu},
    {"&Edit", nullptr},   {"&Test", test_menu}, {nullptr, nullptr},
};

void main_menu_install() {
    menu_bar_set(main_bar);
}

int file_menu() {
    return menu_run(0, row_height, file_rows);
}

// The bar stays on Test when its menu closes: Left and Right inside it open no neighbour.
int test_menu() {
    menu_run(menu_x(), menu_y(), test_rows);
    return 0;
}
