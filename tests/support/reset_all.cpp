// One reset for the whole program and the headless window's queue.
#include "reset_all.h"

#include "app/program_reset.h"
#include "platform/window_headless.h"

void reset_all() {
    program_reset();
    headless_reset();
}
