// The table of operations each window implementation fills; window.cpp is its only caller and
// has already checked what the comments say it checked. Empty slots are filled with stubs.
#pragma once

#include "platform/window.h"

struct window_backend {
    const char* name;
    window_kind kind;
    // Connects to the platform; 0 or 1 (with the reason in error, up to error_size bytes).
    int (*start)(char* error, int error_size);
    void (*stop)();
    int (*desktop_width)();
    // width and height are 1 or more; 0 or 1 (reason in error).
    int (*open)(int width, int height, const char* title, char* error, int error_size);
    void (*close)();
    void (*set_title)(const char* title);  // title is never null
    void (*set_client_size)(int width, int height);
    void (*client_size)(int* width, int* height);
    // rects are clipped to the image and count is 1 or more.
    void (*present)(const uint32_t* pixels, int width, int height, const window_rect* rects,
                    int count);
    int (*message_waiting)();
    int (*next_message)(window_message* message, int timeout_ms);
    int (*clipboard_set)(const char* text);  // text is never null
    int (*clipboard_has_text)();
    int (*clipboard_get)(char* out, int size);  // size is 1 or more; out ends terminated
};

extern const window_backend window_sdl_backend;
extern const window_backend window_headless_backend;
