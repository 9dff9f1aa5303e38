// The hot keys every wait of the program answers, through the screen layer's event hook.
#include "ui/hot_keys.h"

#include <initializer_list>

#include "base/version.h"
#include "ui/event_codes.h"
#include "ui/events.h"
#include "ui/menu.h"

namespace {

int boxes_allowed = 1;  // cleared while the pause or About box is up; UI thread only

// Shows the box with the hot keys that open boxes held off, so they cannot stack.
void show(std::initializer_list<const char*> lines) {
    boxes_allowed = 0;
    press_any_key(lines);
    boxes_allowed = 1;
}

}  // namespace

void hot_keys_install() {
    set_event_hook(hot_keys_hook);
}

void hot_keys_hook(int code) {
    if (code == 23) {
        event_post(0);
        menu_print_screen();
        return;
    }
    if (!boxes_allowed) return;
    if (code == KEY_F9) {
        event_post(0);
        pause_box();
    } else if (code == KEY_F1) {
        event_post(0);
        about_box();
    }
}

int pause_box() {
    show({"Program paused"});
    return 0;
}

int about_box() {
    show({version_banner, "Auditory Brainstem Response Averager", owner_line, ""});
    return 0;
}
