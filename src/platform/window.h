// The program's one window: a fixed-size client area that shows rectangles of an RGB image, and
// its input as platform messages (key down with PC scan code and modifiers, character, mouse,
// buttons, repaint, size change, destroy). Two implementations: SDL2 and a headless one.
// Everything here runs on the UI thread, the one that opened the window.
#pragma once

#include <cstdint>

// Which implementation `window_start` uses.
enum window_kind {
    WINDOW_AUTO = 0,      // SDL when a display can be reached, headless otherwise
    WINDOW_SDL = 1,       // a real window; fails without a display
    WINDOW_HEADLESS = 2,  // no window; messages come from the injected queue (window_headless.h)
};

// A rectangle with inclusive corners, x1 <= x2 and y1 <= y2.
struct window_rect {
    int x1, y1, x2, y2;
};

// PC set-1 scan codes of the keys the program distinguishes.
enum pc_scan_code {
    SCAN_ESC = 0x01,
    SCAN_BACKSPACE = 0x0E,
    SCAN_TAB = 0x0F,
    SCAN_ENTER = 0x1C,
    SCAN_F1 = 0x3B,  // F2 to F10 follow in order, up to 0x44
    SCAN_HOME = 0x47,
    SCAN_UP = 0x48,
    SCAN_PAGE_UP = 0x49,
    SCAN_LEFT = 0x4B,
    SCAN_RIGHT = 0x4D,
    SCAN_END = 0x4F,
    SCAN_DOWN = 0x50,
    SCAN_PAGE_DOWN = 0x51,
    SCAN_INSERT = 0x52,
    SCAN_DELETE = 0x53,
};

enum window_message_type {
    MSG_NONE = 0,
    MSG_KEY_DOWN,     // scan_code (PC set-1 code of the key, 0 for keys without one), ctrl, shift
    MSG_CHARACTER,    // character: 1 to 255, after the keyboard layout and the modifiers
    MSG_MOUSE_MOVE,   // x, y: client coordinates, each as the unsigned 16-bit value reported
    MSG_BUTTON_DOWN,  // button: 1 left, 2 right
    MSG_REPAINT,      // area: part of the client area that must be copied again from the image
    MSG_RESIZED,      // the client area changed size; the owner sets it back
    MSG_DESTROYED,    // the window was closed or the platform asked the program to end
};

struct window_message {
    int type;          // window_message_type
    int scan_code;     // MSG_KEY_DOWN
    int ctrl;          // MSG_KEY_DOWN: 1 while a Ctrl key is down
    int shift;         // MSG_KEY_DOWN: 1 while a Shift key is down
    int character;     // MSG_CHARACTER
    int x, y;          // MSG_MOUSE_MOVE
    int button;        // MSG_BUTTON_DOWN
    window_rect area;  // MSG_REPAINT
};

// Messages of each input kind, as the implementations and tests make them.
inline window_message key_down_message(int scan_code, int ctrl, int shift) {
    window_message m{};
    m.type = MSG_KEY_DOWN;
    m.scan_code = scan_code;
    m.ctrl = ctrl;
    m.shift = shift;
    return m;
}
inline window_message character_message(int character) {
    window_message m{};
    m.type = MSG_CHARACTER;
    m.character = character;
    return m;
}
inline window_message mouse_move_message(int x, int y) {
    window_message m{};
    m.type = MSG_MOUSE_MOVE;
    m.x = x;
    m.y = y;
    return m;
}
inline window_message button_message(int button) {
    window_message m{};
    m.type = MSG_BUTTON_DOWN;
    m.button = button;
    return m;
}

// Picks the implementation named by the environment variable EVOKA_WINDOW ("sdl", "headless";
// unset or anything else: WINDOW_AUTO).
window_kind window_kind_from_environment();

// Connects to the windowing platform of that kind (WINDOW_AUTO: SDL, else headless). Returns 0,
// or 1 when the requested kind cannot start (the reason is in window_error()). Starting again
// first stops the running one.
int window_start(window_kind kind);
// The kind actually running after window_start (WINDOW_HEADLESS before any start).
window_kind window_running_kind();
// Width of the desktop's usable area in pixels (headless: 1280).
int window_desktop_width();

// Creates the window with a client area of exactly width x height, not resizable, without a
// maximise box. Returns 0, or 1 on failure (window_error() says why).
int window_open(int width, int height, const char* title);
// Destroys the window (nothing when none is open) and disconnects from the platform.
void window_close();
// 1 while a window is open.
int window_is_open();
// A short English text on the last failure of window_start or window_open.
const char* window_error();

void window_set_title(const char* title);
// Sets the client area back to width x height (after a MSG_RESIZED).
void window_set_client_size(int width, int height);
// The client area's present size.
void window_client_size(int* width, int* height);

// Shows the given rectangles of the image (pixels 0x00RRGGBB, row after row, width x height)
// in the window; only those rectangles are copied. Rectangles are clipped to the image; at
// most 64 of them are used.
void window_present(const uint32_t* pixels, int width, int height, const window_rect* rects,
                    int count);

// 1 when a message is waiting; never blocks.
int window_message_waiting();
// Takes the next message. timeout_ms < 0 waits as long as it takes, otherwise at most that
// long (blocking on the platform, never spinning). Returns 1 with *message filled, 0 when no
// message came; it may return 0 early, after platform events that give no message.
int window_next_message(window_message* message, int timeout_ms);

// The desktop's clipboard, as plain text. Set puts the text on it (0, or 1 when the platform
// refused); has_text is 1 while it holds a non-empty text; get copies that text into out
// (size bytes, always terminated, cut to fit) and returns 1, or leaves out empty and returns 0.
// Without a started window layer the headless clipboard serves: it lives in this process only.
int window_clipboard_set(const char* text);
int window_clipboard_has_text();
int window_clipboard_get(char* out, int size);
