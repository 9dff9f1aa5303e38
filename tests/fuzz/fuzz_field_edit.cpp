// Feeds any keystrokes to the dialog line editor on a headless screen, for every kind of
// field, and checks what the accepted text is stored as.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "base/text_field.h"
#include "platform/window.h"
#include "platform/window_headless.h"
#include "ui/event_codes.h"
#include "ui/events.h"
#include "ui/menu.h"
#include "ui/screen.h"

namespace {

bool screen_ready() {
    static const bool ready = window_start(WINDOW_HEADLESS) == 0 &&
                              window_open(640, 480, "wmenu") == 0 && screen_open() == 0;
    return ready;
}

// The bytes as typed characters (a zero byte as Enter), ended by Enter.
void type(const uint8_t* data, size_t size) {
    for (size_t i = 0; i < size; ++i)
        headless_push_character(data[i] ? data[i] : 13);
    headless_push_character(13);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!screen_ready() || size > 600) return 0;
    const int width = 1 + (size > 0 ? data[0] % 40 : 0);
    const int precision = size > 1 ? data[1] % 10 : 2;
    struct value_of_every_kind {
        char text[41];
        int16_t s;
        int32_t i;
        char c;
        long l;
        float f;
        double d;
    } v{};
    copy_text(v.text, "start");
    void* places[] = {v.text, &v.s, &v.i, &v.c, &v.l, &v.f, &v.d};
    const int kinds[] = {KIND_TEXT, KIND_SHORT, KIND_INT,   KIND_CHAR,
                         KIND_LONG, KIND_FLOAT, KIND_DOUBLE};
    int accepted_text = 0;
    for (int k = 0; k < 7; ++k) {
        headless_reset();
        events_reset();
        clear_quit();
        type(data, size);
        const int result = field_edit(10, 100, width, precision, kinds[k], places[k]);
        if (k == 0) accepted_text = result == width;
    }
    // An accepted text keeps at most width characters; a cancelled edit leaves the value.
    if (std::memchr(v.text, 0, sizeof v.text) == nullptr) __builtin_trap();
    if (accepted_text && std::strlen(v.text) > static_cast<size_t>(width)) __builtin_trap();
    if (!std::isfinite(v.f) || !std::isfinite(v.d)) __builtin_trap();
    return 0;
}
