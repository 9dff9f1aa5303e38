// The ABR entry: the steps a test needs before the driver runs.
#include "app/abr_entry.h"

#include "acquisition/test_driver.h"
#include "base/settings.h"
#include "dsp/bridge.h"
#include "stimulus/synthesis/stimulus.h"
#include "stimulus/synthesis/stimulus_output.h"
#include "ui/menu.h"

void abr_test_direct() {
    // A test played back from a sweep file needs neither the card nor a stimulus output.
    if (settings.Run_mode == RUN_PLAYBACK) {
        stim_apply_settings();
        test_working_copies();
        run_one_test(1);
        return;
    }
    if (dsp_set_mode(1) != 0) {
        decide(0, 2, "Can't initialize DSP.", "Press any key or mouse to continue");
        return;
    }
    dsp_select(settings.DSP_code);
    stim_apply_settings();
    if (settings.Signal_Type == 0) stim_select(settings.stimulus);
    // Without the probe check the attenuations follow the levels asked for.
    for (int i = 0; i < 2; ++i)
        if (stim_attenuation(i, 1) == 0) out_atten[i] = stim_params.atten[i];
    test_working_copies();
    if (stim_prepare_output() != 0) return;
    run_one_test(1);
}
