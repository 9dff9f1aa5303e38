// The simulated subject's stimulus analysis and response model against the norms it follows.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "sim/sim_subject_response.h"
#include "sim_subject_fixture.h"

namespace {

constexpr int rate = 32000;
constexpr int frames = 1024;
const std::vector<double> silent(frames, 0.0);

// A Blackman tone burst as the program's generator makes it: phase 0 at its centre.
std::vector<double> tone_burst(double hz, double start_ms, double duration_ms, double height) {
    std::vector<double> v(frames, 0.0);
    const double l = start_ms * 1e-3 * rate, h = (start_ms + duration_ms) * 1e-3 * rate;
    const double w = 2 * std::numbers::pi * hz / rate, phase = -w * (l + h) / 2;
    for (int t = 0; t < frames; ++t) {
        if (t < l || t > h) continue;
        const double th = 2 * std::numbers::pi * (t - l) / (h - l);
        v[t] = height * (0.42 - 0.5 * std::cos(th) + 0.08 * std::cos(2 * th)) *
               std::sin(w * t + phase);
    }
    return v;
}

std::vector<double> tone(double hz, double height) {
    std::vector<double> v(frames);
    for (int t = 0; t < frames; ++t)
        v[t] = height * std::sin(2 * std::numbers::pi * hz * t / rate);
    return v;
}

// The flat-spectrum sweep of the calibration: frequency rising from 0 to half the rate.
std::vector<double> chirp(double height) {
    std::vector<double> v(frames);
    for (int t = 0; t < frames; ++t)
        v[t] = height * std::cos(std::numbers::pi * static_cast<double>(t) * t / (2.0 * frames));
    return v;
}

stimulus_analysis of(const std::vector<double>& signal) {
    return analyse(signal, silent, rate);
}

stimulus_analysis at_level(int kind, double nhl, double hz = 0.0) {
    stimulus_analysis a{kind, 0, nhl + 35.0, hz, no_masker};
    return a;
}

const subject_hearing normal{true, 5.0, 35.0};
const subject_hearing loss{true, 50.0, 35.0};

}  // namespace

TEST(sim_subject_response, recognises_what_output_1_played) {
    struct case_ {
        const char* what;
        std::vector<double> signal;
        int kind;
        int onset;
        double frequency;
    };
    std::vector<double> late_click(frames, 0.0);
    for (int i = 100; i < 103; ++i)
        late_click[i] = -5000;
    const case_ cases[] = {
        {"silence", silent, STIMULUS_SILENCE, 0, 0},
        {"click", click(frames, 3, 8000), STIMULUS_CLICK, 0, 0},
        {"reversed click later", late_click, STIMULUS_CLICK, 100, 0},
        {"500 Hz burst, one cycle", tone_burst(500, 0, 2, 20000), STIMULUS_TONE_BURST, 1, 500},
        {"1 kHz burst", tone_burst(1000, 0, 2, 20000), STIMULUS_TONE_BURST, 1, 1000},
        {"2 kHz burst at 3 ms", tone_burst(2000, 3, 4, 20000), STIMULUS_TONE_BURST, 97, 2000},
        {"4 kHz burst", tone_burst(4000, 0, 2, 20000), STIMULUS_TONE_BURST, 1, 4000},
        {"continuous tone", tone(1000, 20000), STIMULUS_CONTINUOUS, 1, 1000},
        {"chirp", chirp(20000), STIMULUS_CHIRP, 0, 0},
        {"long pulse", click(frames, 96, 8000), STIMULUS_OTHER, 0, 0},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.what);
        const stimulus_analysis a = of(c.signal);
        EXPECT_EQ(a.kind, c.kind);
        EXPECT_NEAR(a.onset, c.onset, 1);
        if (c.kind == STIMULUS_TONE_BURST) {
            EXPECT_NEAR(a.frequency, c.frequency, 0.05 * c.frequency);
        }
        EXPECT_EQ(a.masker_spl, no_masker);
    }
}

TEST(sim_subject_response, levels_are_peak_and_rms_pressure_in_the_canal) {
    // A 250 Hz tone is far below the canal's resonance: its pressure is counts / (DA x LS).
    const double height = 3400.0;  // 1 Pa peak
    const stimulus_analysis a = analyse(tone(250, height), tone(250, height), rate);
    EXPECT_NEAR(a.level, 20 * std::log10(1.0 / 20e-6), 0.1);  // the canal's start-up included
    EXPECT_NEAR(a.masker_spl, 20 * std::log10(std::sqrt(0.5) / 20e-6), 0.05);
    // The level follows the output linearly.
    const stimulus_analysis b = of(click(frames, 3, 1000));
    const stimulus_analysis c = of(click(frames, 3, 10000));
    EXPECT_NEAR(c.level - b.level, 20.0, 0.01);
}

TEST(sim_subject_response, click_latencies_follow_adult_norms) {
    for (double nhl : {70.0, 75.0, 80.0}) {
        SCOPED_TRACE(nhl);
        const abr_waves w = model_waves(at_level(STIMULUS_CLICK, nhl), normal, false);
        EXPECT_GE(w.peak[WAVE_V].latency_ms, 5.5);
        EXPECT_LE(w.peak[WAVE_V].latency_ms, 6.0);
        EXPECT_NEAR(w.peak[WAVE_I].latency_ms, 1.6, 0.2);
        EXPECT_NEAR(w.peak[WAVE_V].latency_ms - w.peak[WAVE_I].latency_ms, 4.0, 0.15);
        EXPECT_NEAR(w.peak[WAVE_V].amplitude_uv, 0.5, 0.05);
    }
    // Towards threshold wave V lengthens and shrinks; the latency-intensity curve is shallow at
    // high levels (about 0.2 ms per 10 dB) and steepens towards threshold, 0.3 to 0.4 ms per
    // 10 dB on average from 80 down to 20 dB nHL.
    double previous_latency = 0.0, previous_height = 1.0, previous_slope = 0.0;
    for (double nhl : {80.0, 60.0, 40.0, 20.0, 10.0}) {
        SCOPED_TRACE(nhl);
        const wave_component v =
            model_waves(at_level(STIMULUS_CLICK, nhl), normal, false).peak[WAVE_V];
        if (previous_latency > 0.0) {
            const double per_10_db =
                (v.latency_ms - previous_latency) * 10.0 / (nhl == 10.0 ? 10.0 : 20.0);
            EXPECT_GT(per_10_db, previous_slope);
            EXPECT_GE(per_10_db, 0.15);
            EXPECT_LE(per_10_db, 0.8);
            previous_slope = per_10_db;
        }
        EXPECT_LT(v.amplitude_uv, previous_height);
        EXPECT_GT(v.amplitude_uv, 0.0);
        previous_latency = v.latency_ms;
        previous_height = v.amplitude_uv;
    }
    const auto latency = [](double nhl) {
        return model_waves(at_level(STIMULUS_CLICK, nhl), normal, false).peak[WAVE_V].latency_ms;
    };
    EXPECT_GE((latency(20) - latency(80)) / 6.0, 0.3);
    EXPECT_LE((latency(20) - latency(80)) / 6.0, 0.4);
    // Wave I fades first; at threshold nothing is left.
    EXPECT_EQ(model_waves(at_level(STIMULUS_CLICK, 20), normal, false).peak[WAVE_I].amplitude_uv,
              0.0);
    for (const wave_component& c : model_waves(at_level(STIMULUS_CLICK, 5), normal, false).peak)
        EXPECT_EQ(c.amplitude_uv, 0.0);
}

TEST(sim_subject_response, presets_of_hearing) {
    // Hearing loss: nothing at 45 dB nHL, a response from about 50 dB nHL on, with latencies near
    // normal at high levels and, just above threshold, those of a normal ear near its own.
    EXPECT_EQ(model_waves(at_level(STIMULUS_CLICK, 45), loss, false).peak[WAVE_V].amplitude_uv,
              0.0);
    EXPECT_GT(model_waves(at_level(STIMULUS_CLICK, 60), loss, false).peak[WAVE_V].amplitude_uv,
              0.1);
    EXPECT_NEAR(model_waves(at_level(STIMULUS_CLICK, 90), loss, false).peak[WAVE_V].latency_ms,
                model_waves(at_level(STIMULUS_CLICK, 90), normal, false).peak[WAVE_V].latency_ms,
                0.2);
    // Near threshold the curve is steep (about 0.6 ms per 10 dB), so "roughly normal" is taken
    // as within 0.4 ms.
    EXPECT_NEAR(model_waves(at_level(STIMULUS_CLICK, 55), loss, false).peak[WAVE_V].latency_ms,
                model_waves(at_level(STIMULUS_CLICK, 10), normal, false).peak[WAVE_V].latency_ms,
                0.4);
    // A profound loss (thresholds from 95 dB nHL up, where the recruiting map ends): nothing
    // below the threshold, a response above it.
    for (double t : {95.0, 110.0}) {
        SCOPED_TRACE(t);
        const subject_hearing profound{true, t, 35.0};
        for (double nhl : {40.0, 70.0, t - 5.0})
            EXPECT_EQ(model_waves(at_level(STIMULUS_CLICK, nhl), profound, false)
                          .peak[WAVE_V]
                          .amplitude_uv,
                      0.0)
                << nhl;
        EXPECT_GT(model_waves(at_level(STIMULUS_CLICK, t + 15), profound, false)
                      .peak[WAVE_V]
                      .amplitude_uv,
                  0.1);
    }
    const subject_hearing none{false, 5.0, 35.0};
    for (const wave_component& c : model_waves(at_level(STIMULUS_CLICK, 90), none, false).peak)
        EXPECT_EQ(c.amplitude_uv, 0.0);
}

TEST(sim_subject_response, stimulus_kinds_masker_and_derivation) {
    // Tone bursts come later the lower their frequency; silence and steady tones evoke nothing.
    double later = 0.0;
    for (double hz : {4000.0, 2000.0, 1000.0, 500.0}) {
        SCOPED_TRACE(hz);
        const double v = model_waves(at_level(STIMULUS_TONE_BURST, 70, hz), normal, false)
                             .peak[WAVE_V]
                             .latency_ms;
        EXPECT_GT(v, later);
        later = v;
    }
    EXPECT_GT(
        later - model_waves(at_level(STIMULUS_CLICK, 70), normal, false).peak[WAVE_V].latency_ms,
        1.0);
    for (int kind : {STIMULUS_SILENCE, STIMULUS_CONTINUOUS})
        EXPECT_EQ(model_waves(at_level(kind, 70), normal, false).peak[WAVE_V].amplitude_uv, 0.0);

    // Chirps: larger than clicks at low and moderate levels, alike at high ones.
    auto v_of = [](int kind, double nhl) {
        return model_waves(at_level(kind, nhl), normal, false).peak[WAVE_V].amplitude_uv;
    };
    EXPECT_NEAR(v_of(STIMULUS_CHIRP, 30) / v_of(STIMULUS_CLICK, 30), 1.5, 0.01);
    EXPECT_NEAR(v_of(STIMULUS_CHIRP, 90) / v_of(STIMULUS_CLICK, 90), 1.0, 0.01);

    // The masker rule: gone at equal levels, halved 10 dB below, untouched 20 dB below.
    const double full = v_of(STIMULUS_CLICK, 70);
    for (auto [below, fraction] : {std::pair{0.0, 0.0}, {10.0, 0.5}, {20.0, 1.0}, {40.0, 1.0}}) {
        stimulus_analysis a = at_level(STIMULUS_CLICK, 70);
        a.masker_spl = a.level - below;
        EXPECT_NEAR(model_waves(a, normal, false).peak[WAVE_V].amplitude_uv, fraction * full, 1e-9);
    }

    // Contralateral derivation: no wave I, a smaller wave III, wave V nearly as large.
    const abr_waves ipsi = model_waves(at_level(STIMULUS_CLICK, 80), normal, false);
    const abr_waves contra = model_waves(at_level(STIMULUS_CLICK, 80), normal, true);
    EXPECT_EQ(contra.peak[WAVE_I].amplitude_uv, 0.0);
    EXPECT_NEAR(contra.peak[WAVE_III].amplitude_uv, 0.6 * ipsi.peak[WAVE_III].amplitude_uv, 1e-9);
    EXPECT_NEAR(contra.peak[WAVE_V].amplitude_uv, 0.9 * ipsi.peak[WAVE_V].amplitude_uv, 1e-9);
}

TEST(sim_subject_response, drawn_wave_v_peaks_at_its_latency) {
    const abr_waves w = model_waves(at_level(STIMULUS_CLICK, 70), normal, false);
    const double v = w.peak[WAVE_V].latency_ms;
    double best = -1.0, at = 0.0;
    for (double t = v - 1.0; t < v + 1.0; t += 0.001)
        if (waves_value(w, t) > best) best = waves_value(w, t), at = t;
    EXPECT_NEAR(at, v, 0.01);
    EXPECT_NEAR(best, w.peak[WAVE_V].amplitude_uv, 0.02);
}

TEST(sim_subject_response, tone_burst_latencies_depend_on_frequency_and_level) {
    const auto v = [](double hz, double nhl) {
        return model_waves(at_level(STIMULUS_TONE_BURST, nhl, hz), normal, false)
            .peak[WAVE_V]
            .latency_ms;
    };
    // Adult wave V latencies at moderate levels: about 8-9 ms at 500 Hz, 6-7 ms at 4 kHz.
    EXPECT_GT(v(500, 70), 7.5);
    EXPECT_LT(v(500, 70), 9.5);
    EXPECT_GT(v(4000, 70), 5.8);
    EXPECT_LT(v(4000, 70), 7.0);
    // Lower levels lengthen them, more so at low frequencies.
    EXPECT_GT(v(1000, 30) - v(1000, 70), 1.0);
    EXPECT_GT(v(500, 30) - v(500, 70), v(4000, 30) - v(4000, 70));
}

TEST(sim_subject_response, sloping_loss_raises_high_frequency_thresholds) {
    subject_hearing sloping{true, 10.0, 35.0};
    sloping.loss_slope = 20.0;  // dB per octave above 1 kHz
    EXPECT_EQ(threshold_at(sloping, 500), 10.0);
    EXPECT_NEAR(threshold_at(sloping, 4000), 50.0, 1e-9);
    const auto height = [&](int kind, double nhl, double hz = 0.0) {
        return model_waves(at_level(kind, nhl, hz), sloping, false).peak[WAVE_V].amplitude_uv;
    };
    EXPECT_GT(height(STIMULUS_TONE_BURST, 45, 1000), 0.1);
    EXPECT_EQ(height(STIMULUS_TONE_BURST, 45, 4000), 0.0);
    // A click is heard by its 3 kHz region: about 42 dB nHL here.
    EXPECT_EQ(height(STIMULUS_CLICK, 40), 0.0);
    EXPECT_GT(height(STIMULUS_CLICK, 55), 0.05);
    // A flat loss is the slope 0.
    EXPECT_EQ(model_waves(at_level(STIMULUS_CLICK, 35), loss, false).peak[WAVE_V].amplitude_uv,
              0.0);
}

TEST(sim_subject_response, post_auricular_response_and_individual_waves) {
    subject_hearing with_pam = normal;
    with_pam.pam_uv = 5.0;
    const abr_waves loud = model_waves(at_level(STIMULUS_CLICK, 80), with_pam, false);
    EXPECT_GT(loud.pam[0].amplitude_uv, 3.0);
    EXPECT_GE(loud.pam[0].latency_ms, 10.0);
    EXPECT_LE(loud.pam[0].latency_ms, 15.0);
    EXPECT_NEAR(waves_value(loud, loud.pam[0].latency_ms), loud.pam[0].amplitude_uv, 0.1);
    EXPECT_EQ(model_waves(at_level(STIMULUS_CLICK, 40), with_pam, false).pam[0].amplitude_uv, 0.0)
        << "a reflex of loud sounds only";
    EXPECT_NEAR(model_waves(at_level(STIMULUS_CLICK, 80), with_pam, true).pam[0].amplitude_uv,
                0.2 * loud.pam[0].amplitude_uv, 1e-9);
    EXPECT_EQ(model_waves(at_level(STIMULUS_CLICK, 80), normal, false).pam[0].amplitude_uv, 0.0);

    // A subject's own latency and size scale the waves.
    subject_hearing person = normal;
    person.latency_shift_ms = 0.3;
    person.size = 1.5;
    const abr_waves base = model_waves(at_level(STIMULUS_CLICK, 70), normal, false);
    const abr_waves own = model_waves(at_level(STIMULUS_CLICK, 70), person, false);
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(own.peak[k].latency_ms, base.peak[k].latency_ms + 0.3, 1e-9);
        EXPECT_NEAR(own.peak[k].amplitude_uv, 1.5 * base.peak[k].amplitude_uv, 1e-9);
    }
}
