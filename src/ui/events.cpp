// The event mailbox: window messages translated into event codes, polling and waiting.
#include "ui/events.h"

#include "platform/clock.h"
#include "platform/window.h"
#include "ui/event_codes.h"
#include "ui/screen.h"
#include "ui/screen_state.h"

namespace {

// Extended keys: the code for the key alone, with Ctrl, and with Shift (0: same as alone).
struct extended_key {
    int scan_code;
    int plain, with_ctrl, with_shift;
};
constexpr extended_key extended_keys[] = {
    {SCAN_HOME, KEY_HOME, KEY_CTRL_HOME, 0},
    {SCAN_UP, KEY_UP, 0, 0},
    {SCAN_PAGE_UP, KEY_PGUP, 0, 0},
    {SCAN_LEFT, KEY_LEFT, KEY_CTRL_LEFT, KEY_SHIFT_LEFT},
    {SCAN_RIGHT, KEY_RIGHT, KEY_CTRL_RIGHT, KEY_SHIFT_RIGHT},
    {SCAN_END, KEY_END, KEY_CTRL_END, 0},
    {SCAN_DOWN, KEY_DOWN, 0, 0},
    {SCAN_PAGE_DOWN, KEY_PGDN, 0, 0},
    {SCAN_INSERT, KEY_INS, 0, 0},
    {SCAN_DELETE, KEY_DEL, 0, 0},
};

}  // namespace

int key_event_code(int scan_code, int ctrl, int shift) {
    if (scan_code >= SCAN_F1 && scan_code < SCAN_F1 + 10) return KEY_F1 + scan_code - SCAN_F1;
    for (const extended_key& k : extended_keys) {
        if (k.scan_code != scan_code) continue;
        if (ctrl && k.with_ctrl) return k.with_ctrl;
        if (shift && k.with_shift) return k.with_shift;
        return k.plain;
    }
    return 0;
}

namespace {

void keep_window_size() {
    int w = 0, h = 0;
    window_client_size(&w, &h);
    if (screen.open && (w != screen.width || h != screen.height))
        window_set_client_size(screen.width, screen.height);
}

void translate(const window_message& m) {
    auto& s = screen;
    switch (m.type) {
        case MSG_KEY_DOWN: {
            s.ctrl_down = m.ctrl;
            s.shift_down = m.shift;
            const int code = key_event_code(m.scan_code, m.ctrl, m.shift);
            if (code) s.pending_event = code;
            break;
        }
        case MSG_CHARACTER:
            if (m.character < 1 || m.character > 255) break;
            if (m.character == EV_QUIT) s.quit = 1;
            s.pending_event = m.character == 9 && s.shift_down ? KEY_SHIFT_TAB : m.character;
            break;
        case MSG_MOUSE_MOVE:
            s.mouse_x = m.x & 0xFFFF;
            s.mouse_y = m.y & 0xFFFF;
            break;
        case MSG_BUTTON_DOWN:
            if (m.button == 1) s.pending_event = EV_CLICK;
            if (m.button == 2) s.pending_event = EV_RCLICK;
            break;
        case MSG_REPAINT:
            if (s.open) window_present(s.surface.data(), s.width, s.height, &m.area, 1);
            break;
        case MSG_RESIZED: keep_window_size(); break;
        case MSG_DESTROYED:
            s.pending_event = EV_QUIT;
            s.quit = 1;
            break;
        default: break;
    }
}

// Takes one message from the window (waiting up to timeout_ms, forever when negative) and
// handles it; false when none came. What the hook drew meanwhile (a pause box and its removal)
// is shown first: nothing else brings the window up to date while the program waits.
bool handle_one(int timeout_ms) {
    screen_update();
    window_message m;
    if (!window_next_message(&m, timeout_ms)) return false;
    event_handle_message(m);
    return true;
}

int take_event() {
    const int code = screen.pending_event;
    screen.pending_event = 0;
    return code;
}

int take_quit() {
    screen.pending_event = 0;
    return EV_QUIT;
}

}  // namespace

void event_handle_message(const window_message& message) {
    translate(message);
    if (!screen.quit) screen.hook(screen.pending_event);
}

int event_poll() {
    screen_update();
    if (screen.pending_event == 0 && window_message_waiting()) handle_one(0);
    return screen.pending_event;
}

int event_wait() {
    screen_update();
    for (;;) {
        if (screen.quit) return take_quit();
        if (screen.pending_event) return take_event();
        handle_one(-1);
    }
}

int event_wait_for(int milliseconds) {
    if (milliseconds <= 0) return 0;
    const long long start = clock_ms();
    screen_update();
    for (;;) {
        if (screen.quit) return take_quit();
        if (screen.pending_event) return take_event();
        const long long spent = clock_ms() - start;
        if (spent >= milliseconds) return 0;
        handle_one(static_cast<int>(milliseconds - spent));
    }
}

void event_post(int code) {
    screen.pending_event = code;
}
int event_pending() {
    return screen.pending_event;
}
mouse_point mouse_position() {
    return {screen.mouse_x, screen.mouse_y};
}

int quit_requested() {
    return screen.quit;
}
void request_quit() {
    screen.quit = 1;
}
void clear_quit() {
    screen.quit = 0;
}

void set_event_hook(event_hook hook) {
    screen.hook = hook ? hook : event_hook_none;
}

void event_hook_none(int) {}

void events_reset() {
    auto& s = screen;
    s.pending_event = 0;
    s.quit = 0;
    s.mouse_x = s.mouse_y = 0;
    s.ctrl_down = s.shift_down = 0;
    s.hook = event_hook_none;
}
