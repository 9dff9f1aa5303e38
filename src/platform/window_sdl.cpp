// The SDL2 window implementation: one fixed-size window fed from the program's own image, and
// SDL's input events translated into window messages.
#include "platform/window_sdl.h"

#include <SDL2/SDL.h>

#include <cstdio>
#include <cstring>

#include "base/text_field.h"
#include "platform/path.h"
#include "platform/window_backend.h"
#include "platform/x11_wait.h"

namespace {

struct sdl_state {
    int video_started = 0;
    SDL_Window* window = nullptr;
    int width = 0, height = 0;  // the chosen client size
    // The window's X connection, waited on directly (platform/x11_wait.h); null elsewhere.
    void* x11_display = nullptr;
    // Messages translated from an SDL event but not yet taken (one event can give two).
    window_message pending[4];
    int pending_count = 0;
};
sdl_state sdl;  // UI thread only

void set_error(char* error, int size, const char* what) {
    std::snprintf(error, static_cast<std::size_t>(size), "%s: %s", what, SDL_GetError());
}

int sdl_start(char* error, int error_size) {
    // Without either variable there is no display to reach; asking SDL would only add noise.
    if (!environment_value("DISPLAY") && !environment_value("WAYLAND_DISPLAY")) {
        std::snprintf(error, static_cast<std::size_t>(error_size),
                      "no display (DISPLAY is not set)");
        return 1;
    }
    // Without a Wayland display only X11 can serve; asking the others costs noise and, for the
    // offscreen driver, gives a window nobody sees. SDL_VIDEODRIVER still overrides this.
    if (!environment_value("WAYLAND_DISPLAY")) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    // The window shows one finished image: an accelerated framebuffer would start an OpenGL
    // renderer (dozens of threads and about 100 MB in software under X without a GPU) for the
    // same pixels. The user's own setting of the variable still decides.
    if (!environment_value("SDL_FRAMEBUFFER_ACCELERATION"))
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        set_error(error, error_size, "no display for the window");
        return 1;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!environment_value("SDL_VIDEODRIVER") && driver &&
        (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        std::snprintf(error, static_cast<std::size_t>(error_size), "no display for the window");
        return 1;
    }
    sdl.video_started = 1;
    return 0;
}

void sdl_stop() {
    if (sdl.video_started) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        if (SDL_WasInit(0) == 0) SDL_Quit();  // the last user also releases SDL's own helpers
    }
    sdl.video_started = 0;
    sdl.pending_count = 0;
}

int sdl_desktop_width() {
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0) return usable.w;
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) == 0) return mode.w;
    return 640;
}

int sdl_open(int width, int height, const char* title, char* error, int error_size) {
    sdl.window = SDL_CreateWindow(title, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width,
                                  height, 0);  // not resizable: no sizing border, no maximise
    if (!sdl.window) {
        set_error(error, error_size, "cannot create the window");
        return 1;
    }
    sdl.width = width;
    sdl.height = height;
    sdl.x11_display = x11_display_of(sdl.window);
    sdl.pending_count = 0;
    return 0;
}

void sdl_close() {
    if (sdl.window) SDL_DestroyWindow(sdl.window);
    sdl.window = nullptr;
    sdl.x11_display = nullptr;
    sdl.pending_count = 0;
}

void sdl_set_title(const char* title) {
    if (sdl.window) SDL_SetWindowTitle(sdl.window, title);
}

void sdl_set_client_size(int width, int height) {
    if (sdl.window) SDL_SetWindowSize(sdl.window, width, height);
}

void sdl_client_size(int* width, int* height) {
    if (sdl.window) SDL_GetWindowSize(sdl.window, width, height);
}

void sdl_present(const uint32_t* pixels, int width, int height, const window_rect* rects,
                 int count) {
    if (!sdl.window) return;
    SDL_Surface* target = SDL_GetWindowSurface(sdl.window);
    if (!target) return;
    // The image is wrapped, not copied; the blit converts to the window's pixel format.
    SDL_Surface* image = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<uint32_t*>(pixels), width, height, 32, width * 4, SDL_PIXELFORMAT_RGB888);
    if (!image) return;
    SDL_Rect areas[64];
    int n = 0;
    for (int i = 0; i < count && n < 64; ++i) {
        SDL_Rect r{rects[i].x1, rects[i].y1, rects[i].x2 - rects[i].x1 + 1,
                   rects[i].y2 - rects[i].y1 + 1};
        SDL_Rect d = r;
        SDL_BlitSurface(image, &r, target, &d);
        areas[n++] = r;
    }
    SDL_FreeSurface(image);
    SDL_UpdateWindowSurfaceRects(sdl.window, areas, n);
}

// Takes the next event from SDL's queue, passing over the end markers SDL_PollEvent leaves there.
int take_queued_event(SDL_Event* e) {
    while (SDL_PeepEvents(e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0)
        if (e->type != SDL_POLLSENTINEL) return 1;
    return 0;
}

// Waits up to wait_ms (forever when negative) for the next SDL event; 0 when none came. On X11
// the wait is on the window's connection (platform/x11_wait.h says why not SDL's own wait).
int wait_event(SDL_Event* e, int wait_ms) {
    const Uint64 end = SDL_GetTicks64() + static_cast<Uint64>(wait_ms < 0 ? 0 : wait_ms);
    while (sdl.x11_display) {
        SDL_PumpEvents();
        if (take_queued_event(e)) return 1;
        int left = -1;
        if (wait_ms >= 0) {
            const Uint64 now = SDL_GetTicks64();
            if (now >= end) return 0;
            left = static_cast<int>(end - now);
        }
        const int input = x11_wait_input(sdl.x11_display, left);
        if (input == 0) return 0;
        if (input < 0) break;
    }
    return wait_ms < 0 ? SDL_WaitEvent(e) : SDL_WaitEventTimeout(e, wait_ms);
}

// Fills the pending list from SDL's queue until it holds a message or SDL has nothing more.
// The first look at SDL's queue blocks up to wait_ms (forever when negative); later looks do
// not block, so an event that gives no message can end the wait early.
int fill_pending(int wait_ms) {
    SDL_Event e;
    int first = 1;
    while (sdl.pending_count == 0) {
        int got;
        if (first && wait_ms != 0) {
            got = wait_event(&e, wait_ms);
        } else {
            got = SDL_PollEvent(&e);
        }
        first = 0;
        if (!got) return 0;
        sdl.pending_count = sdl_translate_event(&e, sdl.pending, 4);
    }
    return 1;
}

int sdl_message_waiting() {
    return sdl.pending_count > 0 || fill_pending(0);
}

int sdl_next_message(window_message* message, int timeout_ms) {
    if (sdl.pending_count == 0 && !fill_pending(timeout_ms)) return 0;
    *message = sdl.pending[0];
    for (int i = 1; i < sdl.pending_count; ++i)
        sdl.pending[i - 1] = sdl.pending[i];
    --sdl.pending_count;
    return 1;
}

// Scan codes of the navigation and function keys; the keypad gives them only with Num Lock off.
struct key_scan {
    SDL_Keycode key;
    int scan_code;
    int keypad;
};
constexpr key_scan key_scans[] = {
    {SDLK_F1, SCAN_F1, 0},          {SDLK_F2, SCAN_F1 + 1, 0},
    {SDLK_F3, SCAN_F1 + 2, 0},      {SDLK_F4, SCAN_F1 + 3, 0},
    {SDLK_F5, SCAN_F1 + 4, 0},      {SDLK_F6, SCAN_F1 + 5, 0},
    {SDLK_F7, SCAN_F1 + 6, 0},      {SDLK_F8, SCAN_F1 + 7, 0},
    {SDLK_F9, SCAN_F1 + 8, 0},      {SDLK_F10, SCAN_F1 + 9, 0},
    {SDLK_HOME, SCAN_HOME, 0},      {SDLK_UP, SCAN_UP, 0},
    {SDLK_PAGEUP, SCAN_PAGE_UP, 0}, {SDLK_LEFT, SCAN_LEFT, 0},
    {SDLK_RIGHT, SCAN_RIGHT, 0},    {SDLK_END, SCAN_END, 0},
    {SDLK_DOWN, SCAN_DOWN, 0},      {SDLK_PAGEDOWN, SCAN_PAGE_DOWN, 0},
    {SDLK_INSERT, SCAN_INSERT, 0},  {SDLK_DELETE, SCAN_DELETE, 0},
    {SDLK_KP_7, SCAN_HOME, 1},      {SDLK_KP_8, SCAN_UP, 1},
    {SDLK_KP_9, SCAN_PAGE_UP, 1},   {SDLK_KP_4, SCAN_LEFT, 1},
    {SDLK_KP_6, SCAN_RIGHT, 1},     {SDLK_KP_1, SCAN_END, 1},
    {SDLK_KP_2, SCAN_DOWN, 1},      {SDLK_KP_3, SCAN_PAGE_DOWN, 1},
    {SDLK_KP_0, SCAN_INSERT, 1},    {SDLK_KP_PERIOD, SCAN_DELETE, 1},
    {SDLK_ESCAPE, SCAN_ESC, 0},     {SDLK_BACKSPACE, SCAN_BACKSPACE, 0},
    {SDLK_TAB, SCAN_TAB, 0},        {SDLK_RETURN, SCAN_ENTER, 0},
    {SDLK_KP_ENTER, SCAN_ENTER, 0},
};

int scan_code_of(SDL_Keycode key, int num_lock) {
    for (const key_scan& k : key_scans)
        if (k.key == key) return k.keypad && num_lock ? 0 : k.scan_code;
    return 0;
}

// The character a key press gives that SDL's text input leaves out; 0 for none.
int control_character(SDL_Keycode key, int ctrl, int alt) {
    switch (key) {
        case SDLK_RETURN:
        case SDLK_KP_ENTER: return 13;
        case SDLK_BACKSPACE: return 8;
        case SDLK_TAB: return 9;
        case SDLK_ESCAPE: return 27;
        default: break;
    }
    if (ctrl && !alt && key >= SDLK_a && key <= SDLK_z) return static_cast<int>(key - SDLK_a) + 1;
    return 0;
}

// Decodes UTF-8 text into Latin-1 characters; others are dropped.
int text_characters(const char* text, window_message* out, int capacity) {
    int n = 0;
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    while (*s && n < capacity) {
        unsigned code;
        int extra;
        if (*s < 0x80) {
            code = *s;
            extra = 0;
        } else if ((*s & 0xE0) == 0xC0) {
            code = *s & 0x1Fu;
            extra = 1;
        } else if ((*s & 0xF0) == 0xE0) {
            code = *s & 0x0Fu;
            extra = 2;
        } else {
            code = 0x110000;  // four-byte sequences and stray bytes are beyond Latin-1
            extra = (*s & 0xF8) == 0xF0 ? 3 : 0;
        }
        ++s;
        for (; extra > 0 && (*s & 0xC0) == 0x80; --extra, ++s)
            code = (code << 6) | (*s & 0x3Fu);
        if (extra == 0 && code >= 32 && code != 127 && code <= 255) {
            out[n++] = character_message(static_cast<int>(code));
        }
    }
    return n;
}

}  // namespace

int sdl_translate_event(const SDL_Event* event, window_message* out, int capacity) {
    if (capacity < 1) return 0;
    const SDL_Event& e = *event;
    window_message m{};
    switch (e.type) {
        case SDL_KEYDOWN: {
            const SDL_Keysym& k = e.key.keysym;
            const int ctrl = (k.mod & KMOD_CTRL) != 0;
            const int alt = (k.mod & KMOD_ALT) != 0;
            out[0] = key_down_message(scan_code_of(k.sym, (k.mod & KMOD_NUM) != 0), ctrl,
                                      (k.mod & KMOD_SHIFT) != 0);
            const int c = control_character(k.sym, ctrl, alt);
            if (c == 0 || capacity < 2) return 1;
            out[1] = character_message(c);
            return 2;
        }
        case SDL_TEXTINPUT: return text_characters(e.text.text, out, capacity);
        case SDL_MOUSEMOTION:
            m = mouse_move_message(e.motion.x & 0xFFFF, e.motion.y & 0xFFFF);
            break;
        case SDL_MOUSEBUTTONDOWN:
            if (e.button.button == SDL_BUTTON_LEFT) {
                m.button = 1;
            } else if (e.button.button == SDL_BUTTON_RIGHT) {
                m.button = 2;
            } else {
                return 0;
            }
            m.type = MSG_BUTTON_DOWN;
            break;
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
                case SDL_WINDOWEVENT_SIZE_CHANGED: m.type = MSG_RESIZED; break;
                case SDL_WINDOWEVENT_EXPOSED:
                    m.type = MSG_REPAINT;
                    m.area = {0, 0, 1 << 20, 1 << 20};  // the whole client area; clipped later
                    break;
                case SDL_WINDOWEVENT_CLOSE: m.type = MSG_DESTROYED; break;
                default: return 0;
            }
            break;
        case SDL_QUIT: m.type = MSG_DESTROYED; break;
        default: return 0;
    }
    out[0] = m;
    return 1;
}

int sdl_clipboard_set(const char* text) {
    return SDL_SetClipboardText(text) == 0 ? 0 : 1;
}

int sdl_clipboard_has_text() {
    return SDL_HasClipboardText() == SDL_TRUE ? 1 : 0;
}

int sdl_clipboard_get(char* out, int size) {
    char* text = SDL_GetClipboardText();
    if (!text) return 0;
    copy_text(out, static_cast<std::size_t>(size), text);
    SDL_free(text);
    return out[0] ? 1 : 0;
}

const window_backend window_sdl_backend = {
    "sdl",
    WINDOW_SDL,
    sdl_start,
    sdl_stop,
    sdl_desktop_width,
    sdl_open,
    sdl_close,
    sdl_set_title,
    sdl_set_client_size,
    sdl_client_size,
    sdl_present,
    sdl_message_waiting,
    sdl_next_message,
    sdl_clipboard_set,
    sdl_clipboard_has_text,
    sdl_clipboard_get,
};
