// One reset for the whole program, ground floor first.
#include "reset_all.h"

#include "base/run_state.h"
#include "base/settings.h"
#include "datafiles/abr_file.h"
#include "dsp/bridge.h"
#include "platform/wave_device.h"
#include "platform/window_headless.h"
#include "sim/sim_worlds.h"
#include "tolk/card_db.h"
#include "tolk/tolk.h"
#include "ui/display_layout.h"
#include "ui/events.h"
#include "ui/menu.h"
#include "ui/menus/main_menu.h"
#include "ui/plot.h"
#include "ui/screen.h"
#include "ui/view.h"

void reset_all() {
    settings_reset();
    run_state_reset();
    headless_reset();
    wave_reset();
    sim_worlds_install();
    card_reset();
    dsp_reset();
    io_reset();
    abr_reset();
    screen_reset();
    events_reset();
    menu_reset();
    display_layout_reset();
    plot_reset();
    view_reset();
    routines_reset();
}
