// The amplifier exchange over the desktop's clipboard.
#include "entry/amplifier.h"

#include <cstdio>
#include <cstring>

#include "base/settings.h"
#include "base/text_field.h"
#include "entry/stim_list.h"
#include "platform/clock.h"
#include "platform/process.h"
#include "platform/window.h"
#include "ui/display_layout.h"
#include "ui/event_codes.h"
#include "ui/events.h"
#include "ui/screen.h"

namespace {

constexpr const char* reply_prefix = "OK-";
constexpr int close_poll_ms = 50;  // looks for the program's end after the close

// The operator's clipboard text, put back when the exchange ends.
char kept_text[65536];
int kept = 0;
// The control program last started while it may still run; collected once it has ended.
int running_pid = -1;

// [SECTION] Screen

// The progress line over the top of the message panel, put back when the exchange ends.
struct progress_panel {
    screen_box box{};
    int saved = 0;
    progress_panel() {
        if (!screen_is_open()) return;
        box = message_panel;
        box.bottom = box.top + 2 * line_height;
        saved = save_under(box.left, box.top, box.right, box.bottom);
    }
    ~progress_panel() {
        if (saved) restore_under();
    }
    progress_panel(const progress_panel&) = delete;
    progress_panel& operator=(const progress_panel&) = delete;
    void show(const char* step) const {
        if (!saved) return;
        const panel_scope scope;
        const int x = box_draw(box);
        text_printf(x, box.top + line_height + 2, "Setting the amplifier... %s", step);
        event_poll();  // shows it now
    }
};

// Waits ms, the window redrawn and answering meanwhile; keys are passed over. 1 when Ctrl-C
// or the window's end cut the wait short.
int wait_answering(int ms) {
    const long long start = clock_ms();
    for (;;) {
        if (quit_requested()) return 1;
        const long long left = ms - (clock_ms() - start);
        if (left <= 0) return 0;
        if (event_wait_for(static_cast<int>(left)) == EV_QUIT) return 1;
    }
}

// Waits up to ms for the program to end, answering the window meanwhile.
void wait_for_end(int pid, int ms) {
    const long long start = clock_ms();
    while (!process_ended(pid) && clock_ms() - start < ms && !quit_requested())
        event_wait_for(close_poll_ms);
}

// Publishes a command block: the text, its zero and zeros to the block's end.
int publish(const char* text) {
    char block[amp_block_bytes] = {};
    copy_text(block, text);
    return window_clipboard_set(block);
}

// One answered command: published, waited for, its answer compared. AMP_DONE when accepted.
int exchange(const char* command) {
    char line[96];
    if (publish(command) != 0) {
        std::snprintf(line, sizeof line, "Amplifier: the clipboard refused %s", command);
        entry_message(line, nullptr);
        return AMP_NO_CLIPBOARD;
    }
    if (wait_answering(amp_wait_ms)) {
        std::snprintf(line, sizeof line, "Amplifier: stopped waiting for the answer to %s",
                      command);
        entry_message(line, nullptr);
        return AMP_INTERRUPTED;
    }
    char reply[256];
    // The command itself still there is no answer either.
    if (!window_clipboard_has_text() || !window_clipboard_get(reply, sizeof reply) ||
        std::strcmp(reply, command) == 0) {
        std::snprintf(line, sizeof line, "Amplifier: no reply to %s", command);
        entry_message(line, "The amplifier may not be set as the settings say.");
        return AMP_NO_REPLY;
    }
    char wanted[amp_block_bytes + 8];
    std::snprintf(wanted, sizeof wanted, "%s%s", reply_prefix, command);
    if (std::strcmp(reply, wanted) == 0) return AMP_DONE;
    std::snprintf(line, sizeof line, "Amplifier: wrong reply to %s", command);
    char said[96];
    std::snprintf(said, sizeof said, "It answered \"%.60s\".", reply);
    entry_message(line, said);
    return AMP_WRONG_REPLY;
}

// The operator's text, or an empty clipboard when there was none: no command or answer is
// left on it.
void put_back_clipboard() {
    window_clipboard_set(kept ? kept_text : "");
    kept = 0;
}

int send_all(int gain, int hp, int lp, int notch, int pid) {
    const progress_panel panel;
    for (int k = 0; k < amp_answered_commands; ++k) {
        char step[16];
        std::snprintf(step, sizeof step, "%d/%d", k + 1, amp_answered_commands);
        panel.show(step);
        char command[amp_block_bytes];
        amp_command(k, gain, hp, lp, notch, command);
        const int outcome = exchange(command);
        if (outcome != AMP_DONE) return outcome;
    }
    panel.show("saving");
    publish("OPTIAMP-SAVE");
    if (wait_answering(amp_wait_ms)) {
        entry_message("Amplifier: stopped before OPTIAMP-SAVE was followed by OPTIAMP-CLOSE",
                      nullptr);
        return AMP_INTERRUPTED;
    }
    publish("OPTIAMP-CLOSE");
    // The operator's text goes back only once the program has had the close.
    wait_for_end(pid, amp_wait_ms);
    return AMP_DONE;
}

}  // namespace

void amp_command(int k, int gain, int hp, int lp, int notch, char out[amp_block_bytes]) {
    switch (k) {
        case 0: std::snprintf(out, amp_block_bytes, "OPTIAMP-CH1-GAIN=%d", gain + 1); break;
        case 1: std::snprintf(out, amp_block_bytes, "OPTIAMP-CH1-HP=%d", hp + 1); break;
        case 2: std::snprintf(out, amp_block_bytes, "OPTIAMP-CH1-LP=%d", lp + 1); break;
        default:
            std::snprintf(out, amp_block_bytes, "OPTIAMP-CH1-SWITCH=%s", notch ? "ON" : "OFF");
            break;
    }
}

int amp_send(int gain, int hp, int lp, int notch) {
    if (running_pid > 0 && process_ended(running_pid)) running_pid = -1;
    char program[sizeof settings.EPA_program];
    copy_text(program, settings.EPA_program);
    char line[sizeof settings.EPA_program + 64];
    if (!process_find(program, sizeof program)) {
        std::snprintf(line, sizeof line, "\"%s\" is not in the current directory or on PATH.",
                      settings.EPA_program);
        entry_message("Amplifier: control program not found", line);
        return AMP_NO_PROGRAM;
    }
    int pid = -1;
    if (process_start(program, &pid) != 0) {
        std::snprintf(line, sizeof line, "\"%s\" could not be started.", program);
        entry_message("Amplifier: control program not started", line);
        return AMP_NOT_STARTED;
    }
    kept = window_clipboard_has_text() && window_clipboard_get(kept_text, sizeof kept_text);
    const int outcome = send_all(gain, hp, lp, notch, pid);
    put_back_clipboard();
    // A program that has ended is collected now; one still running is looked at next time.
    running_pid = process_ended(pid) ? -1 : pid;
    return outcome;
}

int amp_send_settings() {
    return amp_send(settings.EPA_AGN, settings.EPA_HPF, settings.EPA_LPF, settings.EPA_NTF);
}
