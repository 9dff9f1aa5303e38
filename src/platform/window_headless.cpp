// The headless window implementation: an injected message queue and no picture.
#include "platform/window_headless.h"

#include "base/text_field.h"
#include "platform/window_backend.h"

namespace {

constexpr int queue_capacity = 4096;

struct headless_state {
    window_message queue[queue_capacity];
    int head = 0;   // index of the oldest message
    int count = 0;  // messages queued
    int width = 0, height = 0;
    char title[256] = "";
    long presented = 0;
    bool end_when_empty = false;  // a scripted run: an empty queue is a closed window
    char clipboard[4096] = "";    // the clipboard of a process without a desktop
};
headless_state hl;  // UI thread only

int headless_start(char*, int) {
    return 0;
}
void headless_stop() {}
int headless_desktop_width() {
    return 1280;
}

int headless_open(int width, int height, const char* title, char*, int) {
    hl.width = width;
    hl.height = height;
    copy_text(hl.title, title);
    return 0;
}

void headless_close() {
    hl.width = 0;
    hl.height = 0;
}

void headless_set_title(const char* title) {
    copy_text(hl.title, title);
}

void headless_set_client_size(int width, int height) {
    hl.width = width;
    hl.height = height;
}

void headless_client_size(int* width, int* height) {
    *width = hl.width;
    *height = hl.height;
}

void headless_present(const uint32_t*, int, int, const window_rect*, int count) {
    hl.presented += count;
}

// A scripted run's loops that only look for input (the probe check, the test) must see the
// window closed as well as its waits do, or they poll on for ever once the script is used up.
int headless_message_waiting() {
    return hl.count > 0 || hl.end_when_empty;
}

int headless_next_message(window_message* message, int) {
    if (hl.count > 0) {
        *message = hl.queue[hl.head];
        hl.head = (hl.head + 1) % queue_capacity;
        --hl.count;
        return 1;
    }
    *message = window_message{};
    message->type = MSG_DESTROYED;
    return 1;
}

int headless_clipboard_set(const char* text) {
    copy_text(hl.clipboard, text);
    return 0;
}

int headless_clipboard_has_text() {
    return hl.clipboard[0] ? 1 : 0;
}

int headless_clipboard_get(char* out, int size) {
    copy_text(out, static_cast<std::size_t>(size), hl.clipboard);
    return out[0] ? 1 : 0;
}

}  // namespace

const window_backend window_headless_backend = {
    "headless",
    WINDOW_HEADLESS,
    headless_start,
    headless_stop,
    headless_desktop_width,
    headless_open,
    headless_close,
    headless_set_title,
    headless_set_client_size,
    headless_client_size,
    headless_present,
    headless_message_waiting,
    headless_next_message,
    headless_clipboard_set,
    headless_clipboard_has_text,
    headless_clipboard_get,
};

void headless_push(const window_message& message) {
    if (hl.count == queue_capacity) return;
    hl.queue[(hl.head + hl.count) % queue_capacity] = message;
    ++hl.count;
}

void headless_push_character(int character) {
    headless_push(character_message(character));
}

void headless_push_key(int scan_code, int ctrl, int shift) {
    headless_push(key_down_message(scan_code, ctrl, shift));
}

void headless_push_mouse_move(int x, int y) {
    headless_push(mouse_move_message(x, y));
}

void headless_push_button(int button) {
    headless_push(button_message(button));
}

void headless_push_destroy() {
    window_message m{};
    m.type = MSG_DESTROYED;
    headless_push(m);
}

void headless_reset() {
    hl.head = 0;
    hl.count = 0;
    hl.title[0] = 0;
    hl.presented = 0;
    hl.end_when_empty = false;
    hl.clipboard[0] = 0;
}

void headless_end_when_empty() {
    hl.end_when_empty = true;
}

int headless_queued() {
    return hl.count;
}
const char* headless_title() {
    return hl.title;
}
long headless_presented() {
    return hl.presented;
}
