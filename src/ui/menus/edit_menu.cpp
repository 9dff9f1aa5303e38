// The Edit item of the menu bar and the loading of a test's result for it.
#include "ui/menus/edit_menu.h"

#include "acquisition/run_result.h"
#include "datafiles/abr_file.h"
#include "datafiles/bin_file.h"
#include "entry/list_run.h"
#include "platform/file_io.h"
#include "review/loaded_result.h"
#include "review/review_screens.h"
#include "review/screen_suggestion.h"
#include "ui/menus/file_menu.h"
#include "ui/menus/main_menu.h"
#include "ui/status_field.h"

int edit_menu() {
    // The Edit item acts only while a result is shown (the File menu may save it).
    if (!file_menu_save_enabled() && loaded.kind != LOADED_BIN) return 0;
    if (loaded.kind == LOADED_NONE) loaded_result_from_current_abr();
    if (loaded.kind == LOADED_BIN)
        edit_bin();
    else if (loaded.kind == LOADED_ABR)
        edit_abr();
    else
        status_show("No result");
    return 0;
}

void test_then_load() {
    list_run_reset();
    routines.abr_test_entry();
    if (list_run.bin_opened) {
        // A list run: its BIN file under its final name once saved; a work file still there was
        // not saved.
        const int kept = file_check(bin_work_file) == file_opened;
        loaded_result_set(LOADED_BIN, kept ? not_saved_name : list_run.bin_name);
    } else if (abr.data_file_name[0] != '\0') {
        loaded_result_set(LOADED_ABR, abr.data_file_name);
        draw_suggestion_of_test();
    }
}
