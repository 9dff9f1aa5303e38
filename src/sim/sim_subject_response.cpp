// The simulated subject's neural response model. The figures and their sources are in
// docs/simulated-subject.md; keep the two in step.
#include "sim/sim_subject_response.h"

#include <algorithm>
#include <cmath>

namespace {

// Latency-intensity function of wave V for clicks at a normal-equivalent level L (dB nHL):
// click_floor + click_span exp(-L / click_scale) ms, 5.7 ms at 75 dB nHL, steeper near threshold.
constexpr double click_floor = 4.7;
constexpr double click_span = 4.46;
constexpr double click_scale = 50.0;
// Tone bursts: a + b c^(-L / 100) f^(-d), L in dB SPL, f in kHz.
constexpr double burst_a = 5.0, burst_b = 12.9, burst_c = 5.0, burst_d = 0.413;
// The click's main region, for the threshold of a sloping loss.
constexpr double click_region_hz = 3000.0;
constexpr double interval_i_v = 4.1;
constexpr double interval_i_iii = 2.1;
constexpr double top_level = 95.0;  // dB nHL: latencies stop shortening above

// Heights above baseline at high levels, microvolts; where each wave starts to grow, dB SL.
constexpr double full_height[3] = {0.25, 0.30, 0.50};
constexpr double growth_start[3] = {20.0, 10.0, 0.0};
constexpr double growth_span = 25.0;
constexpr double widths[3] = {0.15, 0.20, 0.25};
constexpr double trough_delay[3] = {0.45, 0.50, 1.10};
constexpr double trough_width[3] = {0.20, 0.25, 0.45};
constexpr double trough_depth[3] = {0.5, 0.5, 0.6};
constexpr double contra_factor[3] = {0.0, 0.6, 0.9};

double level_of(double pa) {
    return pa > 0.0 ? 20.0 * std::log10(pa / 20e-6) : no_masker;
}

// The post-auricular muscle response: its phases after onset (ms), widths, the second's depth,
// where it starts to grow (dB SL) and how fast, and its share on the other side.
constexpr double pam_latency[2] = {12.0, 15.5};
constexpr double pam_width[2] = {0.8, 1.2};
constexpr double pam_depth = 0.7;
constexpr double pam_start = 40.0, pam_span = 20.0;
constexpr double pam_contra = 0.2;

}  // namespace

stimulus_analysis analyse_stimulus(const sim_segment& segment, const double* pa1,
                                   const double* pa2) {
    stimulus_analysis a{STIMULUS_SILENCE, 0, no_masker, 0.0, no_masker};
    const int n = segment.frames;
    double peak = 0.0, power = 0.0;
    for (int i = 0; i < n; ++i) {
        peak = std::max(peak, std::fabs(pa1[i]));
        power += pa2[i] * pa2[i];
    }
    if (power > 0.0) a.masker_spl = level_of(std::sqrt(power / n));
    if (segment.output_channels < 1) return a;

    const int stride = segment.output_channels;
    auto sample = [&](int i) { return segment.output[static_cast<int64_t>(i) * stride]; };
    int first = -1, last = -1;
    for (int i = 0; i < n; ++i)
        if (sample(i) != 0) {
            if (first < 0) first = i;
            last = i;
        }
    if (first < 0) return a;
    a.onset = first;
    a.level = level_of(peak);

    // Zero crossings, placed between samples by linear interpolation, and how they spread over
    // the first and the last third of the sounding part.
    const int span = last - first + 1;
    int crossings = 0, early = 0, late = 0;
    double first_cross = 0.0, last_cross = 0.0;
    int prev_i = first;
    double prev_v = sample(first);
    for (int i = first + 1; i <= last; ++i) {
        const double v = sample(i);
        if (v == 0.0) continue;
        if ((v > 0.0) != (prev_v > 0.0)) {
            const double t = prev_i + prev_v / (prev_v - v) * (i - prev_i);
            if (crossings == 0) first_cross = t;
            last_cross = t;
            ++crossings;
            if (t < first + span / 3.0) ++early;
            if (t >= first + 2.0 * span / 3.0) ++late;
        }
        prev_i = i;
        prev_v = v;
    }

    const bool brief = span <= 0.001 * segment.rate;
    const bool fills = span >= 0.9 * n;
    if (crossings == 0 && brief) {
        a.kind = STIMULUS_CLICK;
    } else if (crossings >= 16 && (late > 2 * (early + 1) || early > 2 * (late + 1))) {
        a.kind = STIMULUS_CHIRP;
    } else if (crossings >= 2) {
        a.kind = fills ? STIMULUS_CONTINUOUS : STIMULUS_TONE_BURST;
        a.frequency = (crossings - 1) * 0.5 * segment.rate / (last_cross - first_cross);
    } else if (crossings == 1 && !brief && !fills) {
        // A burst of a single cycle: its one crossing is at the centre.
        a.kind = STIMULUS_TONE_BURST;
        a.frequency = static_cast<double>(segment.rate) / span;
    } else {
        a.kind = STIMULUS_OTHER;
    }
    return a;
}

abr_waves model_waves(const stimulus_analysis& stimulus, const subject_hearing& hearing,
                      bool contralateral) {
    abr_waves w{};
    const double nhl = stimulus.level - hearing.nhl_reference;
    const bool burst = stimulus.kind == STIMULUS_TONE_BURST;

    // A cochlear loss recruits: levels between the subject's threshold and the top level map
    // onto the normal range, so latencies just above threshold are those of a normal ear just
    // above its own threshold, and near normal at high levels.
    const double t = threshold_at(hearing, burst ? stimulus.frequency : click_region_hz);
    // A threshold from the top level up leaves nothing to map: levels count from it.
    double equivalent = nhl;
    if (t >= top_level)
        equivalent = normal_threshold_nhl + (nhl - t);
    else if (nhl < top_level)
        equivalent =
            normal_threshold_nhl + (nhl - t) * (top_level - normal_threshold_nhl) / (top_level - t);
    const double sensation = equivalent - normal_threshold_nhl;

    const double heard = std::min(equivalent, top_level);
    double v = click_floor + click_span * std::exp(-heard / click_scale);
    double spread = 1.0, size = hearing.size;
    switch (stimulus.kind) {
        case STIMULUS_TONE_BURST:
            v = burst_a + burst_b * std::pow(burst_c, -(heard + hearing.nhl_reference) / 100.0) *
                              std::pow(std::max(stimulus.frequency, 250.0) / 1000.0, -burst_d);
            spread =
                std::clamp(std::pow(4000.0 / std::max(stimulus.frequency, 1.0), 0.3), 1.0, 2.0);
            size *= 0.8;
            break;
        case STIMULUS_CHIRP:  // larger than a click at low and moderate levels only
            size *= 1.5 - 0.5 * std::clamp((sensation - 40.0) / 40.0, 0.0, 1.0);
            break;
        default: break;
    }
    v += hearing.latency_shift_ms;
    const double latency[3] = {v - interval_i_v, v - interval_i_v + interval_i_iii, v};

    bool sounding = hearing.responds && sensation > 0.0 &&
                    (stimulus.kind == STIMULUS_CLICK || stimulus.kind == STIMULUS_TONE_BURST ||
                     stimulus.kind == STIMULUS_CHIRP || stimulus.kind == STIMULUS_OTHER);
    // The masker rule: fully masked when the masker's rms level reaches the signal's peak
    // level, unmasked 20 dB below it, linear in between.
    const double unmasked = std::clamp((stimulus.level - stimulus.masker_spl) / 20.0, 0.0, 1.0);

    for (int k = 0; k < 3; ++k) {
        double height = 0.0;
        if (sounding) {
            height = full_height[k] * size * unmasked *
                     std::tanh(std::max(0.0, sensation - growth_start[k]) / growth_span);
            if (contralateral) height *= contra_factor[k];
        }
        w.peak[k] = {latency[k], height, widths[k] * spread};
        w.trough[k] = {latency[k] + trough_delay[k] * spread, -trough_depth[k] * height,
                       trough_width[k] * spread};
    }
    double pam = 0.0;
    if (sounding && hearing.pam_uv > 0.0)
        pam = hearing.pam_uv * unmasked *
              std::tanh(std::max(0.0, sensation - pam_start) / pam_span) *
              (contralateral ? pam_contra : 1.0);
    w.pam[0] = {pam_latency[0], pam, pam_width[0]};
    w.pam[1] = {pam_latency[1], -pam_depth * pam, pam_width[1]};
    return w;
}

double threshold_at(const subject_hearing& hearing, double hz) {
    return hearing.threshold_nhl +
           hearing.loss_slope * std::max(0.0, std::log2(std::max(hz, 1.0) / 1000.0));
}

namespace {

double components_value(const wave_component* set, int count, double t_ms) {
    double sum = 0.0;
    for (int k = 0; k < count; ++k) {
        const wave_component& c = set[k];
        if (c.amplitude_uv == 0.0) continue;
        const double x = (t_ms - c.latency_ms) / c.width_ms;
        if (std::fabs(x) < 8.0) sum += c.amplitude_uv * std::exp(-0.5 * x * x);
    }
    return sum;
}

}  // namespace

double waves_value(const abr_waves& waves, double t_ms) {
    return components_value(waves.peak, 3, t_ms) + components_value(waves.trough, 3, t_ms) +
           components_value(waves.pam, 2, t_ms);
}
