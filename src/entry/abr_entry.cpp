// The ABR entry's steps from the menu to the tests.
#include "entry/abr_entry.h"

#include <algorithm>

#include "acquisition/abr_run.h"
#include "acquisition/run_panel.h"
#include "base/run_state.h"
#include "base/settings.h"
#include "dsp/bridge.h"
#include "entry/calibration.h"
#include "entry/check_fit.h"
#include "entry/list_run.h"
#include "entry/stim_list.h"
#include "stimulus/stimulus.h"
#include "stimulus/stimulus_output.h"
#include "ui/display_layout.h"
#include "ui/screen.h"
#include "ui/status_field.h"

namespace {

constexpr const char* status_blank = "        ";

// A single test: the output at the test's length with the attenuations the check left.
void single_test() {
    stim_params.atten[0] = out_atten[0];
    stim_params.atten[1] = out_atten[1];
    test_working_copies();
    const int loaded = stim_prepare_output();
    if (loaded == STIM_OK || loaded == STIM_PLAYBACK) run_one_test(1);
}

}  // namespace

int entry_select_device() {
    const int no_devices = dsp_set_mode(1);
    if (dsp_select(settings.DSP_code) == 0 && no_devices == 0) return 0;
    entry_message("Can't initialize DSP.", dsp_device_note());
    return 1;
}

void abr_entry_reset() {
    list_run_reset();
}

void abr_entry() {
    const int playback = settings.Run_mode == RUN_PLAYBACK;
    if (!playback && entry_select_device() != 0) return;
    stim_apply_settings();
    if (screen_is_open()) run_panel_draw(0);
    if (!playback && settings.Signal_Type == 0)
        stim_select(settings.stimulus, plot_unit_of(settings.Display_Units));
    // The list is read before the probe is fitted, so that a list that cannot run is told first.
    stim_list_reset();
    const int list = run.calibration_mode ? 0 : read_list();
    if (list < 0) return;
    if (!playback) {
        if (check_fit(run.calibration_mode) != 0) return;
    }
    if (run.calibration_mode) {
        cavity_calibration();
        return;
    }
    if (screen_is_open()) screen_layout();
    test_working_copies();
    settings.Display_Units = 0;  // volts
    if (list == 0) single_test();
    if (list == 1) run_list();
    status_show(status_blank);
}
