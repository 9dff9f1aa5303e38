// The File menu's rows and their enabling, the Open File dialog, the open actions of each file
// type, saving the patient details, "&New", the About box and Exit.
#include "ui/menus/file_menu.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "acquisition/abr_run.h"
#include "acquisition/quality_display.h"
#include "acquisition/result_settings.h"
#include "acquisition/run_panel.h"
#include "acquisition/run_result.h"
#include "base/run_state.h"
#include "base/settings.h"
#include "base/text_field.h"
#include "datafiles/abr_file.h"
#include "datafiles/bin_file.h"
#include "datafiles/counter_file.h"
#include "datafiles/record_name.h"
#include "datafiles/work_file.h"
#include "entry/calibration.h"
#include "platform/file_chooser.h"
#include "platform/path.h"
#include "review/loaded_result.h"
#include "review/report_files.h"
#include "review/review_screens.h"
#include "ui/display_layout.h"
#include "ui/event_codes.h"
#include "ui/events.h"
#include "ui/hot_keys.h"
#include "ui/menus/main_menu.h"
#include "ui/menus/print_screen.h"
#include "ui/screen.h"
#include "ui/view.h"

namespace {

const char* const type_patterns[file_kind_count] = {"*.ABR", "*.BIN", "*.CAL", "*.SWP"};

constexpr file_menu_state fresh_state = {
    {FILE_ABR, {"ABR", "BIN", "CAL", "SWP"}}, "", "", "", 0, 0, FILE_ABR};

// The report rows work on the loaded result, the one the Edit screens review.
void select_param_of_loaded() {
    if (loaded.kind == LOADED_BIN) edit_bin();
}

// [SECTION] Rows

int row_open(void**, int);
int row_new(void**, int) {
    return file_new();
}
int row_save(void**, int) {
    save_result_file();
    return 0;
}
int row_write_log(void**, int) {
    if (loaded.kind == LOADED_ABR) write_log_of(loaded.name);
    return KEY_ESC;
}
int row_select_param(void**, int) {
    menu_defer(select_param_of_loaded);
    return KEY_ESC;
}
int row_write_dat(void**, int) {
    if (loaded.kind == LOADED_BIN) write_dat_of(loaded.name);
    return KEY_ESC;
}
int row_about(void**, int) {
    return about_box();
}
int row_exit(void**, int) {
    routines.exit_program();
    return 0;
}

enum file_row { ROW_OPEN, ROW_NEW, ROW_PRINT, ROW_PRINTER, ROW_SAVE, ROW_LOG, ROW_PARAM, ROW_DAT };

constexpr menu_item start_rows[] = {
    {"&Open...", nullptr, KIND_ACTION, 0, 0, 1, row_open},
    {"&New", nullptr, KIND_ACTION, 0, 0, 1, row_new},
    {"&Print Screen ( ^W )", nullptr, KIND_ACTION, 0, 0, 1, file_print_screen},
    {"P&rinter Setup...", nullptr, KIND_ACTION, 0, 0, 1, file_printer_setup},
    {"&Save File", nullptr, KIND_ACTION, 0, 0, 0, row_save},
    {"&Write Log File", nullptr, KIND_ACTION, 0, 0, 0, row_write_log},
    {"S&elect Param", nullptr, KIND_ACTION, 0, 0, 0, row_select_param},
    {"Write &Dat File", nullptr, KIND_ACTION, 0, 0, 0, row_write_dat},
    {"Write Report (PD&F)", nullptr, KIND_ACTION, 0, 0, 1, file_write_report},
    {"Screen &Image (PNG)", nullptr, KIND_ACTION, 0, 0, 1, file_save_picture},
    {"&About EVOKA... ( F1 )", nullptr, KIND_ACTION, 0, 0, 1, row_about},
    {"E&xit ( ^C )", nullptr, KIND_ACTION, 0, 0, 1, row_exit},
    {nullptr, nullptr, 0, 0, 0, 0, nullptr},
};
menu_item file_rows[std::size(start_rows)];

// [SECTION] The Open File dialog

void set_pattern_name() {
    std::string name(files.browse_dir);
    name += type_patterns[std::clamp(files.type.index, 0, file_kind_count - 1)];
    copy_text(files.file_name, name);
}

int dialog_browser(void**, int) {
    return file_browser();
}
int dialog_type(void**, int) {
    set_pattern_name();
    return 0;
}
int dialog_name(void**, int) {
    cut_extension(files.file_name);
    directory_part(files.file_name, files.browse_dir, sizeof files.browse_dir);
    return 0;
}

int keep_window_alive(void*) {
    event_poll();
    return quit_requested();
}

int dialog_browse(void**, int) {
    const int kind = std::clamp(files.type.index, 0, file_kind_count - 1);
    char filter[64];
    std::snprintf(filter, sizeof filter, "%s Files (%s)", files.type.choices[kind],
                  type_patterns[kind]);
    char path[261];
    const file_chooser_request request{"Open File", filter, type_patterns[kind], files.browse_dir};
    if (file_chooser_open(request, path, sizeof path, keep_window_alive, nullptr) != chooser_chosen)
        return 0;
    directory_part(path, files.browse_dir, sizeof files.browse_dir);
    copy_text(files.file_name, path);
    file_menu_defer_open();
    return KEY_ESC;
}

menu_item dialog_rows[] = {
    {"&Open File", nullptr, KIND_ACTION, 0, 0, 1, dialog_browser},
    {"File &Type =", &files.type, KIND_CHOICE, 3, 0, 1, dialog_type},
    {"File &Name :=", files.file_name, KIND_TEXT, file_name_max, 0, 1, dialog_name},
    {"&Browse...", nullptr, KIND_ACTION, 0, 0, 1, dialog_browse},
    {nullptr, nullptr, 0, 0, 0, 0, nullptr},
};

void deferred_dialog() {
    open_file_dialog();
}
int row_open(void**, int) {
    menu_defer(deferred_dialog);
    return KEY_ESC;
}

void deferred_open() {
    open_file_of_kind(files.type.index, files.file_name);
}

// [SECTION] Showing what was opened

// The screen of a result as the end of a test leaves it: averages, quality, summary.
void show_result() {
    screen_clear();
    screen_layout();
    display_range_draw();
    menu_bar_draw(nullptr);
    test_working_copies();
    test_view_begin();
    view_data.weight[0] = (settings.EP_channel & 1) ? abr.params.W_A : 0.0;
    view_data.weight[1] = (settings.EP_channel & 2) ? abr.params.W_B : 0.0;
    view_data.accepted = abr.template_status == 3;
    view_draw();
    view_cursor();
    test_cursor_line();
    replay_history(1);
    if (settings.Show_QM == 1) quality_lines();
    test_show_simulated(abr.simulated);
    summary_panel(0);
}

int open_abr_file(const char* path) {
    token_file* f = open_abr(path, 1);
    if (!f) return 1;
    const int loaded = load_abr(*f);
    tclose(f);
    if (loaded != 0) {
        press_any_key({path, loaded == 2 ? "has a record size this program cannot show."
                                         : "has a sampling rate this program cannot use."});
        return 1;
    }
    restore_result_settings();
    copy_text(abr.data_file_name, path);
    show_result();
    file_menu_result_shown();
    return 0;
}

// A BIN file shows its last item as a result of its own.
int open_bin_file(const char* path) {
    bin_reader r{};
    const int refusal = bin_open_read(r, path);
    if (refusal != BIN_OK) {
        press_any_key({path, bin_refusal_text(refusal)});
        return 1;
    }
    static float sums[4 * token_max_words];
    bin_record item{};
    const int read = r.held > 0 ? bin_read_record(r, r.held - 1, item, sums) : 1;
    const bin_header h = r.header;
    bin_close_read(r);
    if (read != 0) {
        press_any_key({path, "holds no whole record."});
        return 1;
    }
    const int n = h.size;
    float* const out[4] = {abr.A1, abr.A2, abr.B1, abr.B2};
    for (int k = 0; k < 4; ++k)
        std::copy(sums + k * n, sums + (k + 1) * n, out[k]);
    abr.size = n;
    abr.header.rate = h.rate;
    abr.header.pairs = 0;
    abr.params = h.params;
    abr.params.W_A = abr.params.W_B = item.W_A;
    abr.patient = h.patient;
    abr.simulated = h.simulated;
    copy_text(abr.test_date, h.test_date);
    abr.run_time = h.run_time;
    settings.work.size = n;
    settings.work.rate = h.rate;
    copy_text(abr.data_file_name, path);
    show_result();
    file_menu_marks_ready();
    return 0;
}

int open_cal(const char* path) {
    screen_clear();
    screen_layout();
    display_range_draw();
    menu_bar_draw(nullptr);
    if (show_cal_file(path) != 0) return 1;
    file_menu_result_shown();
    files.shown_kind = FILE_CAL;
    return 0;
}

}  // namespace

file_menu_state files = fresh_state;

menu_item* file_menu_rows() {
    if (!file_rows[0].label) std::copy(std::begin(start_rows), std::end(start_rows), file_rows);
    return file_rows;
}

int file_menu() {
    return menu_run(0, row_height, file_menu_rows());
}

void file_menu_result_shown() {
    files.shown_kind = FILE_ABR;
    menu_item* rows = file_menu_rows();
    rows[ROW_SAVE].enabled = 1;
    rows[ROW_LOG].enabled = std::strcmp(abr.data_file_name, not_saved_name) != 0 ? 1 : 0;
}

void file_menu_marks_ready() {
    menu_item* rows = file_menu_rows();
    rows[ROW_PARAM].enabled = 1;
    rows[ROW_DAT].enabled = 1;
}

void file_menu_result_cleared() {
    menu_item* rows = file_menu_rows();
    rows[ROW_SAVE].enabled = 0;
    rows[ROW_LOG].enabled = 0;
}

int file_menu_save_enabled() {
    return file_menu_rows()[ROW_SAVE].enabled;
}

const char* file_kind_pattern(int kind) {
    return kind >= 0 && kind < file_kind_count ? type_patterns[kind] : nullptr;
}

int file_kind_of(const char* name) {
    const char* dot = std::strrchr(name, '.');
    if (!dot || std::strchr(dot, '/')) return -1;
    for (int k = 0; k < file_kind_count; ++k)
        if (same_text_nocase(dot, type_patterns[k] + 1)) return k;
    return -1;
}

void cut_extension(char* name) {
    const std::size_t n = std::strlen(name);
    for (std::size_t i = n; i-- > 1;) {
        if (name[i] == '/' || name[i] == '\\') return;
        if (name[i] == '.') {
            if (n - i - 1 > 3) name[i + 4] = 0;
            return;
        }
    }
}

void directory_part(const char* name, char* out, std::size_t size) {
    const char* end = name;
    for (const char* p = name; *p; ++p)
        if (*p == '/' || *p == '\\' || *p == ':') end = p + 1;
    copy_text(out, size, std::string_view(name, static_cast<std::size_t>(end - name)));
}

int open_file_dialog() {
    set_pattern_name();
    return menu_run(bar_cell_x(2), 2 * row_height, dialog_rows);
}

void file_menu_defer_open() {
    menu_defer(deferred_open);
}

int open_file_of_kind(int kind, const char* path) {
    switch (kind) {
        case FILE_BIN: {
            const int refused = open_bin_file(path);
            // The Edit screens review what was opened last.
            if (!refused) loaded_result_set(LOADED_BIN, path);
            return refused;
        }
        case FILE_CAL: return open_cal(path);
        case FILE_SWP:
            settings.Run_mode = RUN_PLAYBACK;
            copy_text(settings.Record_File, path);
            return 0;
        default: {
            const int refused = open_abr_file(path);
            if (!refused) loaded_result_set(LOADED_ABR, path);
            return refused;
        }
    }
}

int open_result_file(const char* path) {
    return open_file_of_kind(std::max(0, file_kind_of(path)), path);
}

int save_result_file() {
    char name[token_name_bytes] = "";
    const bool fresh = std::strcmp(abr.data_file_name, not_saved_name) == 0;
    int serial = run.abr_count;
    if (fresh) {
        if (make_record_name('A', "ABR", name, sizeof name, serial) != 0) {
            press_any_key({"Can't save the file", name});
            return 0;
        }
    } else {
        copy_text(name, abr.data_file_name);
    }
    // A calibration file keeps its own header: only its patient is written.
    const bool abr_result = files.shown_kind == FILE_ABR;
    const abr_patient_update update{&abr.patient, abr_result ? &abr.header : nullptr,
                                    abr_result ? &abr.params : nullptr};
    if (save_abr_patient(fresh ? abr_work_file : name, name, update) != 0) {
        press_any_key({"Can't save the file", name});
        return 0;
    }
    if (fresh) {
        path_remove(abr_work_file);
        run.abr_count = serial;
        count_saved_result();
        copy_text(abr.data_file_name, name);
        // The Edit screens now review the saved file: the work file is gone.
        if (loaded.kind == LOADED_ABR && std::strcmp(loaded.name, not_saved_name) == 0)
            loaded_result_set(LOADED_ABR, name);
        file_menu_result_shown();
        summary_panel(0);  // the summary names the file that now holds the result
    }
    press_any_key({"File is saved in", name});
    return 1;
}

int file_new() {
    file_menu_result_cleared();
    loaded_result_set(LOADED_NONE, "");  // nothing left for the Edit screens
    abr.data_file_name[0] = 0;
    patient_info& p = abr.patient;
    p.comment[0] = p.last_name[0] = p.first_name[0] = p.id[0] = p.birth_date[0] = 0;
    menu_bar_close();
    menu_defer(nullptr);
    return KEY_ESC;
}

void file_menu_reset() {
    files = fresh_state;
    std::copy(std::begin(start_rows), std::end(start_rows), file_rows);
}
