// The simulated subject's ear and probe.
#include "sim/sim_subject_acoustics.h"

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
    rng_seed(p.mic, seed, 1);
    p.mic_noise_pa = 20e-6 * std::pow(10.0, mic_noise_db_spl / 20.0);
    p.mic_sample_per_pa =
        physics.mp_volts_per_pa * physics.ad_counts_per_volt * card_input_sample_per_count;
    p.eeg_sample_per_uv =
        1e-6 * physics.amplifier_gain * physics.ad_counts_per_volt * card_input_sample_per_count;
}

void probe_pressure(probe_state& p, const sim_segment& segment, int c, double* pa) {
    // The section works on a local copy: pa could alias its state, which would keep it in memory.
    biquad canal = p.canal[c];
    if (c >= segment.output_channels) {
        for (int i = 0; i < segment.frames; ++i)
            pa[i] = biquad_step(canal, 0.0);
    } else {
        // Output counts per pascal: counts per volt times volts per pascal.
        const double k = p.physics.da_counts_per_volt[c] * p.physics.ls_volts_per_pa[c];
        const double scale = 1.0 / (card_output_sample_per_count * k);
        const int32_t* out = segment.output + c;
        const int64_t stride = segment.output_channels;
        for (int i = 0; i < segment.frames; ++i)
            pa[i] = biquad_step(canal, scale * out[i * stride]);
    }
    p.canal[c] = canal;
}

double probe_mic(probe_state& p, double pa) {
    return (pa + p.mic_noise_pa * rng_gauss(p.mic)) * p.mic_sample_per_pa;
}
