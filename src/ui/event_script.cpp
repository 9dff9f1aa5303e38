// Event scripts for the headless window.
#include "ui/event_script.h"

#include <cstdio>
#include <vector>

#include "platform/window_headless.h"
#include "ui/event_codes.h"
#include "ui/events.h"

namespace {

bool is_separator(char c) {
    return c == ' ' || c == ',' || c == '\t' || c == '\n' || c == '\r';
}

// Reads a decimal number of at most 5 digits; false when there is none or it is longer.
bool read_number(const char*& p, long& value) {
    value = 0;
    int digits = 0;
    while (*p >= '0' && *p <= '9') {
        if (++digits > 5) return false;
        value = value * 10 + (*p++ - '0');
    }
    return digits > 0;
}

// The messages that give the event code; false when no input gives it.
bool messages_for(long code, std::vector<window_message>& out) {
    if (code <= 0) return false;
    if (code >= 1 && code <= 255) {
        out.push_back(character_message(static_cast<int>(code)));
        return true;
    }
    if (code == EV_CLICK || code == EV_RCLICK) {
        out.push_back(button_message(code == EV_CLICK ? 1 : 2));
        return true;
    }
    if (code == KEY_SHIFT_TAB) {
        out.push_back(key_down_message(SCAN_TAB, 0, 1));
        out.push_back(character_message(9));
        return true;
    }
    const int modifiers[3][2] = {{0, 0}, {1, 0}, {0, 1}};
    for (int scan = 1; scan < 0x80; ++scan)
        for (const auto& mod : modifiers)
            if (key_event_code(scan, mod[0], mod[1]) == code) {
                out.push_back(key_down_message(scan, mod[0], mod[1]));
                return true;
            }
    return false;
}

}  // namespace

int event_script_queue(const char* script, char* error, int error_size) {
    std::vector<window_message> messages;
    const char* p = script ? script : "";
    const auto size = static_cast<std::size_t>(error_size > 0 ? error_size : 0);
    while (*p) {
        if (is_separator(*p)) {
            ++p;
            continue;
        }
        const char* token = p;
        long a = 0, b = 0;
        bool ok;
        if (*p == '@') {
            ++p;
            ok =
                read_number(p, a) && *p == ':' && read_number(++p, b) && a <= 0xFFFF && b <= 0xFFFF;
            if (ok)
                messages.push_back(mouse_move_message(static_cast<int>(a), static_cast<int>(b)));
        } else {
            ok = read_number(p, a) && messages_for(a, messages);
        }
        if (!ok || (*p && !is_separator(*p))) {
            int length = 0;
            while (token[length] && !is_separator(token[length]) && length < 20)
                ++length;
            if (size) std::snprintf(error, size, "cannot read the event \"%.*s\"", length, token);
            return 1;
        }
    }
    for (const window_message& m : messages)
        headless_push(m);
    return 0;
}
