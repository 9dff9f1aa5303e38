// Drives the simulated subject as the simulated card would: output segments of 32-bit samples
// made from 16-bit stimulus counts, one world call per segment, inputs read back.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "sim/sim_subject.h"
#include "sim/sim_subject_response.h"

struct subject_rig {
    subject_state* subject = sim_subject_create();
    int rate = 32000;
    int frames = 1024;
    int64_t next_frame = 0;
    std::vector<int32_t> output;  // frames x 2
    std::vector<int32_t> input;   // frames x 2

    subject_rig(const subject_options& options, uint64_t seed, int rate_ = 32000,
                int frames_ = 1024)
        : rate(rate_), frames(frames_), output(2 * frames_), input(2 * frames_) {
        sim_subject_start(subject, options, rate, seed);
    }
    ~subject_rig() { sim_subject_destroy(subject); }
    subject_rig(const subject_rig&) = delete;
    subject_rig& operator=(const subject_rig&) = delete;

    // Output channel c takes 16-bit counts, as the bridge scales them.
    void set_output(int c, const std::vector<double>& counts) {
        for (int i = 0; i < frames; ++i)
            output[2 * i + c] = static_cast<int32_t>(std::trunc(std::lround(counts[i]) * 65537.0));
    }

    sim_segment segment() { return {output.data(), 2, input.data(), 2, frames, next_frame, rate}; }

    // One segment played and recorded.
    void run() {
        sim_subject_process(subject, segment());
        next_frame += frames;
    }

    // Input channel c of the last segment in program counts (the bridge's 1/256), and in
    // electrode microvolts for an EEG channel.
    double counts(int c, int i) const { return input[2 * i + c] / 256.0; }
    double microvolts(int c, int i) const {
        const subject_physics p = default_subject_physics();
        return counts(c, i) / (p.amplifier_gain * p.ad_counts_per_volt * 1e-6);
    }
};

// Electrode microvolts of the averages as sums of the bridge's integer input counts.
struct sweep_average {
    std::vector<double> uv[2];  // inputs A and B
    int accepted = 0;           // sweeps summed
};

inline double counts_per_uv() {
    const subject_physics p = default_subject_physics();
    return p.amplifier_gain * p.ad_counts_per_volt * 1e-6;
}

// Pearson correlation of x and y over [from, to).
inline double correlation(const std::vector<double>& x, const std::vector<double>& y, int from,
                          int to) {
    double mx = 0, my = 0;
    for (int i = from; i < to; ++i)
        mx += x[i], my += y[i];
    mx /= to - from;
    my /= to - from;
    double sxy = 0, sxx = 0, syy = 0;
    for (int i = from; i < to; ++i) {
        sxy += (x[i] - mx) * (y[i] - my);
        sxx += (x[i] - mx) * (x[i] - mx);
        syy += (y[i] - my) * (y[i] - my);
    }
    return sxy / std::sqrt(sxx * syy);
}

inline int samples_of(double ms, int rate) {
    return static_cast<int>(std::lround(ms * 1e-3 * rate));
}

// The model's response to the stimulus as heard, sample by sample from the sweep's start.
inline std::vector<double> model_template(const abr_waves& w, const stimulus_analysis& heard,
                                          int rate, int frames) {
    std::vector<double> model(frames);
    for (int i = 0; i < frames; ++i)
        model[i] = waves_value(w, (i - heard.onset) * 1000.0 / rate);
    return model;
}

// The shift in samples (within +-8) at which the average matches the model best over wave V
// and its trough: where the average puts wave V against the model (one sample's maximum would
// wander with the noise).
inline int wave_v_shift(const std::vector<double>& average, const std::vector<double>& model,
                        const abr_waves& w, int rate) {
    const double v = w.peak[WAVE_V].latency_ms;
    int best = 0;
    double best_match = -1e300;
    for (int lag = -8; lag <= 8; ++lag) {
        double match = 0;
        for (int i = samples_of(v - 1.0, rate); i < samples_of(v + 1.5, rate); ++i)
            match += average[i + lag] * model[i];
        if (match > best_match) best_match = match, best = lag;
    }
    return best;
}

// The rms of an average about its mean against the noise the options promise for its sweeps
// (eeg_noise / sqrt(sweeps)): near 1 for noise alone. The background is not white within the
// band, so its points are not independent and the ratio scatters by about a fifth.
inline double noise_ratio(const sweep_average& a, int channel, const subject_options& o) {
    const std::vector<double>& v = a.uv[channel];
    double m = 0.0, q = 0.0;
    for (double x : v)
        m += x / static_cast<double>(v.size());
    for (double x : v)
        q += (x - m) * (x - m) / static_cast<double>(v.size());
    return std::sqrt(q) / (o.eeg_uv / std::sqrt(static_cast<double>(a.accepted)));
}

// Sweeps whose EEG passes this are artifacts, as the program rejects them.
inline constexpr double reject_uv = 40.0;

// A click of `samples` samples at the start of the sweep, of 16-bit height `height`.
inline std::vector<double> click(int frames, int samples, double height) {
    std::vector<double> v(frames, 0.0);
    for (int i = 0; i < samples && i < frames; ++i)
        v[i] = height;
    return v;
}

// The stimulus as the subject sees it, analysed on a fresh ear.
inline stimulus_analysis analyse(const std::vector<double>& signal,
                                 const std::vector<double>& masker, int rate) {
    subject_rig rig(sim_subject_default_options(), 1, rate, static_cast<int>(signal.size()));
    rig.set_output(0, signal);
    rig.set_output(1, masker);
    probe_state probe{};
    const subject_options o = sim_subject_default_options();
    probe_start(probe, o.physics, o.canal, o.mic_noise_db, rate, 1);
    std::vector<double> pa1(signal.size()), pa2(signal.size());
    const sim_segment s = rig.segment();
    probe_pressure(probe, s, 0, pa1.data());
    probe_pressure(probe, s, 1, pa2.data());
    return analyse_stimulus(s, pa1.data(), pa2.data());
}

// The height of a 0.1 ms click that the subject hears at `nhl` dB nHL.
inline double click_height_for(double nhl, int rate, int frames) {
    const int samples = static_cast<int>(0.1e-3 * rate);
    const std::vector<double> silent(frames, 0.0);
    const double level = analyse(click(frames, samples, 1000.0), silent, rate).level;
    return 1000.0 * std::pow(10.0, (nhl + default_subject_physics().nhl_reference - level) / 20.0);
}
