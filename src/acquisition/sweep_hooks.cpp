// The sweep files as the test driver and the operator meet them.
#include "acquisition/sweep_hooks.h"

#include "acquisition/abr_run.h"
#include "acquisition/sweep_file.h"
#include "ui/menu.h"
#include "ui/status_field.h"

namespace {

int last_length = 0;  // the record the driver may still remove

void message_box(const char* const* lines, int count) {
    decide_lines(0, count, lines);
}

// Through the driver's question routine, so the operator is asked as for every question of a test.
int ask_overwrite(const char* question, const char* name) {
    const char* lines[] = {question, name};
    return test_question_ask(2, lines) == 1;
}

int open_file(int run_mode) {
    last_length = 0;
    return sweep_open(run_mode);
}

int read_set() {
    const int result = sweep_read_set(test.paused);
    // The playback ran out: every further set is rejected until the operator ends the test.
    if (result == SWEEP_END) test.paused = 1;
    return result != SWEEP_NO_SET;
}

void append_set() {
    last_length = sweep_write_set();
}

void remove_last() {
    sweep_unwrite_set(last_length);
    last_length = 0;
}

void rewind_file() {
    last_length = 0;
    sweep_rewind();
}

}  // namespace

void sweep_file_attach() {
    sweep_set_ui({message_box, ask_overwrite, status_show});
    test_set_sweep_file_hooks(
        {open_file, sweep_close, read_set, append_set, remove_last, rewind_file, sweep_pacing_due});
}
