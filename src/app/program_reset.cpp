// Every global record of the program back to its start-up state, ground floor first.
#include "app/program_reset.h"

#include "app/batch_runner.h"
#include "app/ini_reader.h"

#include "acquisition/abr_run.h"
#include "acquisition/averaging.h"
#include "acquisition/quality.h"
#include "acquisition/quality_display.h"
#include "acquisition/sweep_file.h"
#include "acquisition/sweep_list.h"
#include "base/run_state.h"
#include "base/settings.h"
#include "datafiles/abr_file.h"
#include "dsp/bridge.h"
#include "dsp/round_trip.h"
#include "entry/abr_entry.h"
#include "entry/calibration.h"
#include "entry/check_fit.h"
#include "entry/stim_list.h"
#include "entry/tone_mode.h"
#include "numeric/spectrum.h"
#include "numeric/zero_phase_filter.h"
#include "platform/asio_driver.h"
#include "platform/clock.h"
#include "platform/sim_card.h"
#include "platform/wave_device.h"
#include "review/latency_norms.h"
#include "review/loaded_result.h"
#include "review/mark_keys.h"
#include "review/review_screens.h"
#include "sim/sim_subject.h"
#include "sim/sim_worlds.h"
#include "stimulus/stimulus.h"
#include "tolk/card_db.h"
#include "tolk/tolk.h"
#include "ui/display_layout.h"
#include "ui/events.h"
#include "ui/menu.h"
#include "ui/menus/file_menu.h"
#include "ui/menus/main_menu.h"
#include "ui/menus/options_menu.h"
#include "ui/plot.h"
#include "ui/screen.h"
#include "ui/view.h"

void program_reset() {
    settings_reset();
    settings_notices_reset();
    run_state_reset();
    clock_use_process();
    dsp_round_trip_reset();
    dsp_reset();  // the bridge and the library close their devices before the wave list goes
    io_reset();
    wave_reset();
    asio_host_reset();
    sim_card_reset(sim_main_card());
    sim_worlds_install();
    sim_subject_reset_options();
    card_reset();
    abr_reset();
    abr_set_reporter(nullptr);
    spectrum_reset();
    set_filter_notice(nullptr);
    stimulus_reset();
    screen_reset();
    events_reset();
    menu_reset();
    display_layout_reset();
    plot_reset();
    view_reset();
    routines_reset();
    options_reset();
    file_menu_reset();
    batch_reset();
    averaging_reset();
    quality_reset();
    quality_display_reset();
    probe_reset();
    calibration_reset();
    stim_list_reset();
    abr_entry_reset();
    tone_reset();
    abr_run_reset();
    sweep_file_reset();
    close_sweep_list();
    review_reset();
    review_screens_reset();
    loaded_result_reset();
    review_norms_reset();
}
