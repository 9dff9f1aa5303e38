// One start for the whole program and the headless window's queue.
#include "reset_all.h"

#include "app/start_up.h"
#include "platform/window_headless.h"

void reset_all() {
    program_start(start_options{});  // without a window, a screen or a file it cannot fail
    headless_reset();
}
