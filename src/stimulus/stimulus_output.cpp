// The bridge side of the stimulus: the slot plan, the program's parameter block and its filling,
// and the loading of both buffer sets.
#include "stimulus/stimulus_output.h"

#include <algorithm>
#include <cstdio>

#include "base/rounding.h"
#include "base/settings.h"
#include "dsp/bridge.h"
#include "stimulus/stimulus.h"
#include "ui/display_layout.h"
#include "ui/menu.h"
#include "ui/screen.h"

int stim_applied_rate;
dsp_param_block dsp_params;

namespace {

// The midpoint of the analysis window Time1 .. Time2, clamped to the sweep.
int window_midpoint(int n) {
    const double per_ms = 0.001 * settings.work.rate;
    auto point = [&](float ms) {
        return static_cast<int>(std::clamp(round_half_away(ms * per_ms), 0.0, double{n * 1.0}));
    };
    return std::clamp((point(settings.Time1) + point(settings.Time2)) / 2, 0, n);
}

// Makes waveform i and writes it at address; its output level back to 1.0. The memory holds
// each sample's two's-complement word, which is the sample's own bytes read as unsigned.
int load(int i, int address, int n) {
    const int made = stim_make(i);
    if (made != STIM_OK) return made;
    dsp_write(address, n, reinterpret_cast<const uint16_t*>(stim_buffer));
    dsp_set_level(1.0, i);
    return STIM_OK;
}

// The rate arm_set answered becomes the working rate; 0 (the bridge refused it) leaves it.
void take_rate(int rate) {
    if (rate > 0) settings.work.rate = rate;
}

void show_attenuation() {
    const screen_box& box = stimulus_panel;
    const panel_scope scope = box_text(box);
    text_printf(box.left + 4, box.top + line_height, "Atten= %.1f dB  ",
                static_cast<double>(stim_params.atten[0]));
}

}  // namespace

int stim_rate_in_use(int rate) {
    if (dsp_device() < 0) return rate;
    const int near = dsp_near_rate(rate);
    return near > 0 ? near : rate;
}

int arm_set(int output_mode, int n, int skip, int set) {
    if (n < 1 || n > stim_slot_words || set < 0 || set > 1) return 0;
    dsp_param_block& b = dsp_params;
    b.output_mode = static_cast<uint16_t>(output_mode);
    b.points = static_cast<uint16_t>(n);
    b.sweeps = static_cast<uint16_t>(std::max<int>(settings.work.sweeps, 0));
    const int first = set == 1 && 2 * n > stim_slot_words ? stim_slot_far_set1 : set * n;
    b.stimulus[0] = static_cast<uint16_t>(first);
    b.stimulus[1] = static_cast<uint16_t>(stim_slot_stimulus2 + first);
    b.sum[0] = stim_slot_sum_a;
    b.sum[1] = stim_slot_sum_b;
    b.map = static_cast<uint16_t>(dsp_map_number);
    b.monitor_index = static_cast<uint16_t>(window_midpoint(n));
    b.skip = static_cast<uint16_t>(std::max(skip, 0));
    b.bridge_mode = 1;
    uint16_t block[dsp_param_words];
    dsp_params_to_words(b, block);
    dsp_write(dsp_param_address, dsp_param_words, block);
    if (settings.work.rate == stim_applied_rate) return stim_applied_rate;
    // A failed reopen answers 0: the working rate stays and the next arm tries again.
    stim_applied_rate = dsp_set_rate(settings.work.rate);
    return stim_applied_rate;
}

int stim_prepare_output() {
    if (settings.Run_mode == RUN_PLAYBACK) return STIM_PLAYBACK;
    const int n = settings.work.size;
    if (n < 1 || n > stim_slot_words) {
        char line[80];
        std::snprintf(line, sizeof line, "A sweep of %d points does not fit the output (%d).", n,
                      stim_slot_words);
        stim_message({line, "The stimulus was not loaded."});
        return STIM_TOO_LONG;
    }
    stimulus_params& p = stim_params;
    dsp_run(1);
    const auto steady = [](int type) { return type == STIM_CONTINUOUS || type == STIM_CHIRP; };
    const int skip = steady(p.type[0]) || steady(p.type[1]) ? 1 : 0;

    take_rate(arm_set(2, n, skip, 0));
    // The signal keeps the phase it was given (a list's Signal_Phase); the masker of set 0
    // starts at 0 and is inverted in set 1.
    p.phase[1] = 0;
    int result = load(0, dsp_params.stimulus[0], n);
    if (result == STIM_OK) result = load(1, dsp_params.stimulus[1], n);
    if (result != STIM_OK) return result;
    dsp_run(0);

    if (p.type[1] != STIM_NONE) {
        // Set 1: the same signal, the masker inverted.
        p.phase[1] = 180;
        take_rate(arm_set(2, n, skip, 1));
        result = load(0, dsp_params.stimulus[0], n);
        if (result == STIM_OK) result = load(1, dsp_params.stimulus[1], n);
        if (result != STIM_OK) {
            dsp_run(1);
            return result;
        }
        dsp_run(0);
    }
    show_attenuation();
    return STIM_OK;
}
