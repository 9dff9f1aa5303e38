// Chooses the window implementation and forwards every window call to it.
#include "platform/window.h"

#include <cstdio>
#include <cstring>

#include "platform/path.h"
#include "platform/window_backend.h"

namespace {

// Preference order for WINDOW_AUTO.
const window_backend* const backends[] = {&window_sdl_backend, &window_headless_backend};

struct window_state {
    const window_backend* backend = &window_headless_backend;
    int started = 0;
    int open = 0;
    char error[256] = "";
};
window_state win;  // UI thread only

}  // namespace

window_kind window_kind_from_environment() {
    const char* name = environment_value("EVOKA_WINDOW");
    if (!name) return WINDOW_AUTO;
    if (std::strcmp(name, "sdl") == 0) return WINDOW_SDL;
    if (std::strcmp(name, "headless") == 0) return WINDOW_HEADLESS;
    return WINDOW_AUTO;
}

int window_start(window_kind kind) {
    auto& w = win;
    window_close();
    w.error[0] = 0;
    for (const window_backend* b : backends) {
        if (kind != WINDOW_AUTO && b->kind != kind) continue;
        if (b->start(w.error, sizeof w.error) == 0) {
            w.backend = b;
            w.started = 1;
            return 0;
        }
        if (kind != WINDOW_AUTO) return 1;
    }
    return 1;
}

window_kind window_running_kind() {
    return win.started ? win.backend->kind : WINDOW_HEADLESS;
}

int window_desktop_width() {
    return win.started ? win.backend->desktop_width() : 1280;
}

int window_open(int width, int height, const char* title) {
    auto& w = win;
    if (!w.started && window_start(WINDOW_HEADLESS) != 0) return 1;
    if (w.open) w.backend->close();
    w.open = 0;
    if (width < 1 || height < 1) {
        std::snprintf(w.error, sizeof w.error, "window size %dx%d is not possible", width, height);
        return 1;
    }
    if (w.backend->open(width, height, title ? title : "", w.error, sizeof w.error) != 0) return 1;
    w.open = 1;
    return 0;
}

void window_close() {
    auto& w = win;
    if (w.open) w.backend->close();
    if (w.started) w.backend->stop();
    w.open = 0;
    w.started = 0;
    w.backend = &window_headless_backend;
}

int window_is_open() {
    return win.open;
}

const char* window_error() {
    return win.error;
}

void window_set_title(const char* title) {
    if (win.open) win.backend->set_title(title ? title : "");
}

void window_set_client_size(int width, int height) {
    if (win.open && width > 0 && height > 0) win.backend->set_client_size(width, height);
}

void window_client_size(int* width, int* height) {
    *width = 0;
    *height = 0;
    if (win.open) win.backend->client_size(width, height);
}

void window_present(const uint32_t* pixels, int width, int height, const window_rect* rects,
                    int count) {
    if (!win.open || !pixels || count < 1) return;
    window_rect clipped[64];
    int n = 0;
    for (int i = 0; i < count && n < 64; ++i) {
        window_rect r = rects[i];
        if (r.x1 < 0) r.x1 = 0;
        if (r.y1 < 0) r.y1 = 0;
        if (r.x2 >= width) r.x2 = width - 1;
        if (r.y2 >= height) r.y2 = height - 1;
        if (r.x1 <= r.x2 && r.y1 <= r.y2) clipped[n++] = r;
    }
    if (n > 0) win.backend->present(pixels, width, height, clipped, n);
}

int window_message_waiting() {
    return win.started ? win.backend->message_waiting() : 0;
}

int window_next_message(window_message* message, int timeout_ms) {
    *message = window_message{};
    if (!win.started) window_start(WINDOW_HEADLESS);
    return win.backend->next_message(message, timeout_ms);
}

// The started layer's clipboard, the headless one before a start.
int window_clipboard_set(const char* text) {
    return win.backend->clipboard_set(text ? text : "");
}

int window_clipboard_has_text() {
    return win.backend->clipboard_has_text();
}

int window_clipboard_get(char* out, int size) {
    if (!out || size < 1) return 0;
    out[0] = 0;
    return win.backend->clipboard_get(out, size);
}
