// The batch runner over list files of result names, and the once-per-request pending work of
// the main loop.
#include "app/batch_runner.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "base/run_state.h"
#include "base/text_field.h"
#include "datafiles/abr_file.h"
#include "platform/file_io.h"
#include "review/loaded_result.h"
#include "review/review_screens.h"
#include "ui/display_layout.h"
#include "ui/event_codes.h"
#include "ui/events.h"
#include "ui/menu.h"
#include "ui/menus/file_menu.h"
#include "ui/screen.h"
#include "ui/status_field.h"

namespace {

constexpr int batch_line_max = 127;

// The latency page of the file the batch just opened (the loaded result).
void loaded_latency_page() {
    latency_page(loaded.name);
}

struct batch_state {
    int pending;  // the command line's batches wait for the next main-loop pass
    void (*latency_page)();
};
batch_state batch = {0, loaded_latency_page};

// The log of invalid entries under "-p": made empty at the first failure of each batch.
struct batch_log {
    std::FILE* file = nullptr;
    bool tried = false;
    void add(const char* name) {
        if (!tried) {
            tried = true;
            file = std::fopen(batch_log_name, "w");
        }
        if (file) {
            std::fprintf(file, "Open %s error!  Not a valid ABR file, or does not exist\n", name);
            std::fflush(file);
        }
    }
    ~batch_log() {
        if (file) std::fclose(file);
    }
};

// The operator's answer to a shown file; true when the batch ends.
bool batch_ends_after_file() {
    if (run.batch_print) {
        menu_print_screen();
        return event_poll() != 0 && event_wait() == KEY_ESC;
    }
    for (;;) {
        const int event = event_wait();
        if (event == ' ' || event == EV_QUIT) return false;
        if (event == KEY_ESC) return true;
    }
}

// The entry of a list that holds exactly one, else "".
std::string single_entry(const char* list_file) {
    file_refusal refusal = file_opened;
    std::FILE* list = text_open_regular(list_file, text_file_max_bytes, refusal);
    if (!list) return {};
    char line[batch_line_max + 2];
    std::string entry;
    int count = 0;
    while (std::fgets(line, sizeof line, list)) {
        line[std::strcspn(line, "\n")] = 0;
        if (line[0]) entry = line, ++count;
    }
    std::fclose(list);
    return count == 1 ? entry : std::string();
}

}  // namespace

int run_batch(const char* list_file) {
    file_refusal refusal = file_opened;
    std::FILE* list = text_open_regular(list_file, text_file_max_bytes, refusal);
    if (!list) return 0;
    status_show("Batching");
    batch_log log;
    int seen = 0;
    char line[batch_line_max + 2];
    while (std::fgets(line, sizeof line, list)) {
        line[std::strcspn(line, "\n")] = 0;
        if (!line[0]) continue;
        ++seen;
        token_file* f = open_abr(line, 0);
        if (!f) {
            if (run.batch_print)
                log.add(line);
            else
                press_any_key({line, "Not a valid ABR file", "or even not exist"});
            continue;
        }
        tclose(f);
        if (open_file_of_kind(FILE_ABR, line) != 0) continue;
        status_show("Batching");
        if (run.batch_latency) batch.latency_page();
        if (batch_ends_after_file()) break;
    }
    std::fclose(list);
    return seen;
}

void batch_request() {
    batch.pending = run.batch_list_file[0] || run.arg_list_file[0];
}

int run_requested_batches() {
    if (!batch.pending) return 0;
    batch.pending = 0;
    int ran = 0;
    if (run.batch_list_file[0]) ran = run_batch(run.batch_list_file) > 0 || ran;
    if (run.arg_list_file[0]) ran = run_batch(run.arg_list_file) > 0 || ran;
    if (!ran) return 0;
    status_show("Finished");
    const int event = event_wait();
    if (event != EV_QUIT) event_post(event);  // for the menu to read
    status_show("        ");
    // One plain argument: the file stays open for review (a file manager's "Open with").
    if (!run.batch_list_file[0] && run.arg_list_file[0] && !quit_requested()) {
        const std::string only = single_entry(run.arg_list_file);
        if (!only.empty()) {
            token_file* f = open_abr(only.c_str(), 0);
            if (f) {
                tclose(f);
                open_result_file(only.c_str());
            }
        }
    }
    return 1;
}

void batch_set_latency_page(void (*routine)()) {
    batch.latency_page = routine ? routine : loaded_latency_page;
}

void batch_reset() {
    batch = {0, loaded_latency_page};
}
