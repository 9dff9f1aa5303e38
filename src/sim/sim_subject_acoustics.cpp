// The simulated subject's ear and probe.
#include "sim/sim_subject_acoustics.h"

#include <algorithm>
#include <cmath>

#include "platform/card_counts.h"

subject_physics default_subject_physics() {
    // The program's defaults: "DA1_sensitivity" and "DA2_sensitivity" 1700, "LS1_sensitivity"
    // and "LS2_sensitivity" 2, "MP_sensitivity" 5, "AD_sensitivity" 9400, the gain number 150
    // of the default "EPA_AGN" entry and "NHL_level" 35.
    return {{1700.0, 1700.0}, {2.0, 2.0}, 5.0, 9400.0, 150.0, 35.0};
}

void probe_start(probe_state& p, const subject_physics& physics, const canal_setup& canal,
                 double mic_noise_db_spl, int rate, uint64_t seed) {
    p.physics = physics;
    for (biquad& f : p.canal)
        f = biquad_peaking(canal.resonance_hz, canal.q, canal.gain_db, rate);
    gauss_seed(p.mic, seed, 1);
    p.mic_noise_pa = 20e-6 * std::pow(10.0, mic_noise_db_spl / 20.0);
    p.mic_sample_per_pa =
        physics.mp_volts_per_pa * physics.ad_counts_per_volt * card_input_sample_per_count;
    p.eeg_sample_per_uv =
        1e-6 * physics.amplifier_gain * physics.ad_counts_per_volt * card_input_sample_per_count;
}

namespace {

// Once the output is silent and the canal's ringing has fallen below this pressure, the canal is
// at rest and stays so until the next sound: a hundred millionth of the quietest microphone
// noise floor the options allow (-60 dB SPL), some 1e-11 of an input count at the default
// sensitivities.
constexpr double rest_pa = 2e-16;
constexpr int rest_block = 32;  // frames between two looks

}  // namespace

void probe_pressure(probe_state& p, const sim_segment& segment, int c, double* pa) {
    // The section works on a local copy: pa could alias its state, which would keep it in memory.
    biquad canal = p.canal[c];
    const bool sounds = c < segment.output_channels;
    // Output counts per pascal: counts per volt times volts per pascal.
    const double k = p.physics.da_counts_per_volt[c] * p.physics.ls_volts_per_pa[c];
    const double scale = 1.0 / (card_output_sample_per_count * k);
    const int64_t stride = segment.output_channels;
    const int32_t* out = segment.output + c;
    for (int from = 0; from < segment.frames; from += rest_block) {
        const int to = std::min(segment.frames, from + rest_block);
        bool silent = true;
        for (int i = from; sounds && i < to; ++i)
            silent = silent && out[i * stride] == 0;
        if (silent && canal.z1 == 0.0 && canal.z2 == 0.0) {
            for (int i = from; i < to; ++i)
                pa[i] = 0.0;
            continue;
        }
        if (silent) {
            for (int i = from; i < to; ++i)
                pa[i] = biquad_step(canal, 0.0);
            if (std::fabs(canal.z1) + std::fabs(canal.z2) < rest_pa) canal.z1 = canal.z2 = 0.0;
        } else {
            for (int i = from; i < to; ++i)
                pa[i] = biquad_step(canal, scale * out[i * stride]);
        }
    }
    p.canal[c] = canal;
}

void probe_mic(probe_state& p, const double* pa1, const double* pa2, double* out, int n) {
    for (int i = 0; i < n;) {
        int m = n - i;
        const double* noise = gauss_take(p.mic, m);
        for (int j = 0; j < m; ++j, ++i)
            out[i] = (pa1[i] + pa2[i] + p.mic_noise_pa * noise[j]) * p.mic_sample_per_pa;
    }
}
