// print_screen, its label stamp, the printer dialog and the File menu's print, picture and
// report actions.
#include "ui/menus/print_screen.h"

#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "base/run_state.h"
#include "base/settings.h"
#include "base/text_field.h"
#include "datafiles/abr_file.h"
#include "platform/clock.h"
#include "platform/file_io.h"
#include "platform/path.h"
#include "platform/process.h"
#include "review/pdf_report.h"
#include "ui/display_layout.h"
#include "ui/event_codes.h"
#include "ui/events.h"
#include "ui/menus/print_output.h"
#include "ui/screen.h"
#include "ui/screen_png.h"

namespace {

inline constexpr int command_line_limit = 400;

// Shows the line in the message panel until a key or a click, then puts the pixels back.
void report_in_panel(const char* line) {
    if (run.batch_print || !screen_is_open()) {
        std::fprintf(stderr, "%s\n", line);
        return;
    }
    const screen_box& box = message_panel;
    const int saved = save_under(box.left, box.top, box.right, box.bottom);
    {
        const panel_scope scope;
        const int x = box_draw(box);
        text_printf(x, box.top + line_height, "%s", line);
        text_printf(x, box.top + 3 * line_height, "%s", press_any_key_line);
    }
    event_wait();
    if (saved) restore_under();
}

print_reporter reporter = report_in_panel;
bool printing = false;  // a print is under way (Ctrl-W inside event_poll must not start another)

void report(const char* format, const char* text, int number = 0) {
    char line[command_line_limit + 80];
    std::snprintf(line, sizeof line, format, text, number);
    reporter(line);
}

std::string picture_bytes(const std::vector<uint8_t>& pixels, int width, int height) {
    const print_picture picture{pixels.data(), width, height};
    if (printer.Type == PRINT_PCL) return pcl_output(picture, printer.Orient);
    char date[25];
    clock_local_stamp(date);
    return eps_output(picture, printer.Type == PRINT_COLOR_POSTSCRIPT, printer.Orient,
                      {printer.creator, printer.title, date});
}

// Writes the bytes to a device as they come, to a file under a temporary name that then takes
// the file's name. 0, or 1 when the file could not be made or written.
int write_output(const char* name, const std::string& bytes) {
    if (!name[0]) return 1;
    if (path_exists(name) && file_check(name) == file_not_regular) {
        const int handle = file_create(name);
        if (handle < 0) return 1;
        const bool short_write = file_write(handle, bytes.data(), bytes.size()) < bytes.size();
        return (file_close(handle) != 0 || short_write) ? 1 : 0;
    }
    char work[300];
    if (temp_file_beside(name, work, sizeof work) != 0) return 1;
    return file_replace(name, work, bytes.data(), bytes.size());
}

// A print command still running after print_screen returned (the operator pressed Esc while
// it ran): its temporary file is removed and its failure reported once it has ended.
struct running_print {
    int pid;
    std::string command;
    std::string temp_name;
};
std::vector<running_print> running_prints;

constexpr int command_poll_ms = 20;  // how often the wait for a print command looks at it

void finish_print(const running_print& job, const command_outcome& outcome) {
    if (outcome.started && outcome.status != 0)
        report("The print command %s failed with status %d", job.command.c_str(), outcome.status);
    if (!job.temp_name.empty()) path_remove(job.temp_name.c_str());
}

// Waits for the command while the window answers. Esc leaves it running for print_collect; once
// the window has gone (the program is ending) or in a printing batch it is waited for to its end,
// so that its file is not left behind. 1 when it has ended.
int wait_for_command(const running_print& job, command_outcome* outcome) {
    for (;;) {
        if (command_finished(job.pid, outcome)) return 1;
        if (run.batch_print || quit_requested()) {
            *outcome = command_wait(job.pid);
            return 1;
        }
        if (event_wait_for(command_poll_ms) == KEY_ESC) return 0;
    }
}

void stamp_label(const char* label) {
    menu_bar_clear();
    const int columns = static_cast<int>(std::strlen(label)) + 1;
    const panel_scope scope(WHITE, appearance.screen_background, columns);
    text_printf(4, line_height, "%s", label);
}

}  // namespace

std::vector<uint8_t> screen_indices() {
    const screen_extent size = screen_size();
    std::vector<uint8_t> out(static_cast<std::size_t>(size.width) * size.height);
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x)
            out[static_cast<std::size_t>(y) * size.width + x] =
                static_cast<uint8_t>(pixel_colour(x, y));
    return out;
}

int print_collect() {
    for (std::size_t i = 0; i < running_prints.size();) {
        command_outcome outcome{};
        if (command_finished(running_prints[i].pid, &outcome)) {
            const running_print job = running_prints[i];
            running_prints.erase(running_prints.begin() + static_cast<std::ptrdiff_t>(i));
            finish_print(job, outcome);
        } else {
            ++i;
        }
    }
    return static_cast<int>(running_prints.size());
}

void print_screen() {
    if (printing || !screen_is_open()) return;
    printing = true;
    print_collect();
    const char* label = printer.Label;
    const bool stamped = label[0] != 0;
    if (stamped) stamp_label(label);
    event_poll();

    // Where the picture goes: the port, or a temporary file for the command after "!".
    const char* bang = std::strchr(printer.Port, '!');
    char temp_name[300] = "";
    char command[command_line_limit + 1] = "";
    if (bang) {
        if (temp_file_new("evoka-print", temp_name, sizeof temp_name) == 0)
            std::snprintf(command, sizeof command, "%s %s", bang + 1, temp_name);
        else
            report("Cannot create a temporary print file in %s", temp_directory());
    }
    const screen_extent size = screen_size();
    const std::string bytes = picture_bytes(screen_indices(), size.width, size.height);
    if (!bang) {
        if (write_output(printer.Port, bytes) != 0)
            report("Cannot create the print file %s", printer.Port);
    } else if (temp_name[0] && write_output(temp_name, bytes) != 0) {
        report("Cannot write the print file %s", temp_name);
    }

    if (stamped) {
        const int right = 4 + static_cast<int>(std::strlen(label)) * char_width;
        fill_rect(4, 0, right, line_height - 1, appearance.screen_background);
    }
    running_print job{-1, command, temp_name};
    command_outcome outcome{};
    if (command[0] && command_start(command, &job.pid) != 0) {
        report("Cannot start the print command %s", command);
        job.pid = -1;
    }
    if (job.pid <= 0 || wait_for_command(job, &outcome))
        finish_print(job, outcome);
    else
        running_prints.push_back(job);
    if (stamped) menu_bar_draw(nullptr);
    printing = false;
}

void print_set_reporter(print_reporter r) {
    reporter = r ? r : report_in_panel;
}

void print_install() {
    menu_set_print_routine(print_screen);
}

// [SECTION] Printer dialog

namespace {

choice_list type_choice = {0, {"PostScript", "PCL", "Color PostScript"}};
choice_list orient_choice = {0, {"Landscape", "Portrait"}};

menu_item printer_rows[] = {
    {"Printer &Port :", printer.Port, KIND_TEXT, 80, 0, 1, nullptr},
    {"Printer &Type =", &type_choice, KIND_CHOICE, 16, 0, 1, nullptr},
    {"&Orientation =", &orient_choice, KIND_CHOICE, 9, 0, 1, nullptr},
    {nullptr, nullptr, 0, 0, 0, 0, nullptr},
};

}  // namespace

int printer_dialog() {
    type_choice.index = printer.Type;
    orient_choice.index = printer.Orient;
    const int result = menu_run(bar_cell_x(3), 4 * row_height, printer_rows);
    printer.Type = type_choice.index;
    printer.Orient = orient_choice.index;
    return result;
}

// [SECTION] File menu actions

namespace {

void save_picture() {
    const std::string name = screen_picture_name();
    if (screen_save_png(name.c_str()) != 0)
        report("Cannot write the screen picture %s", name.c_str());
}

void write_current_report() {
    const char* data = abr.data_file_name;
    if (!data[0] || !path_exists(data)) {
        report("No saved result to report on%s", "");
        return;
    }
    const std::string pdf = with_extension(data, ".pdf");
    char why[200] = "";
    if (pdf_report_write(data, pdf.c_str(), why, sizeof why) != 0)
        report("Cannot write the report %s", (pdf + ": " + why).c_str());
}

}  // namespace

int file_print_screen(void**, int) {
    menu_defer(print_screen);
    return KEY_ESC;
}

int file_printer_setup(void**, int) {
    printer_dialog();
    return 0;
}

int file_save_picture(void**, int) {
    menu_defer(save_picture);
    return KEY_ESC;
}

int file_write_report(void**, int) {
    menu_defer(write_current_report);
    return KEY_ESC;
}

std::string screen_picture_name() {
    const char* data = abr.data_file_name;
    if (!data[0] || !path_exists(data)) return "screen.png";
    return with_extension(data, ".png");
}

std::string with_extension(const char* name, const char* extension) {
    std::string_view stem(name ? name : "");
    const std::size_t slash = stem.rfind('/');
    const std::size_t dot = stem.rfind('.');
    if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash))
        stem = stem.substr(0, dot);
    return std::string(stem) + extension;
}
