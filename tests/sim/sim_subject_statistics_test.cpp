// The simulated subject driven segment after segment as the simulated card drives it, with the
// sweeps summed here as the bridge will sum them: statistical checks, seeded.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "base/settings.h"
#include "sim_subject_detection.h"

namespace {

constexpr int rate = 32000;
constexpr int frames = 1024;

// Averages `sweeps` accepted sweeps of both inputs in electrode microvolts, summing the
// bridge's integer counts (the 32-bit sample / 256, truncated toward zero). Sweeps whose EEG
// inputs (those of the montage) pass the limit are rejected.
sweep_average record(subject_rig& rig, int sweeps, int eeg_from = 1) {
    sweep_average a;
    for (auto& v : a.uv)
        v.assign(rig.frames, 0.0);
    std::vector<double> sum[2] = {a.uv[0], a.uv[1]};
    const double per_uv = counts_per_uv();
    while (a.accepted < sweeps) {
        rig.run();
        bool artifact = false;
        for (int i = 0; i < rig.frames; ++i)
            for (int c = eeg_from; c < 2; ++c)
                if (std::fabs(rig.microvolts(c, i)) > reject_uv) artifact = true;
        if (artifact) continue;
        for (int i = 0; i < rig.frames; ++i)
            for (int c = 0; c < 2; ++c)
                sum[c][i] += std::trunc(rig.input[2 * i + c] / 256.0);
        ++a.accepted;
    }
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < rig.frames; ++i)
            a.uv[c][i] = sum[c][i] / a.accepted / per_uv;
    return a;
}

int samples(double ms) {
    return samples_of(ms, rate);
}

subject_options preset(const char* name) {
    subject_options o = sim_subject_default_options();
    EXPECT_EQ(sim_subject_set(o, "preset", name), 0);
    return o;
}

}  // namespace

TEST(sim_subject_statistics, click_at_70_db_nhl_gives_the_model_response) {
    const subject_options o = sim_subject_default_options();
    subject_rig rig(o, 7, rate, frames);
    const std::vector<double> stimulus = click(frames, 3, click_height_for(70.0, rate, frames));
    rig.set_output(0, stimulus);
    const sweep_average a = record(rig, 2000);

    const stimulus_analysis heard = analyse(stimulus, std::vector<double>(frames, 0.0), rate);
    EXPECT_NEAR(heard.level - o.physics.nhl_reference, 70.0, 0.1);
    const abr_waves w =
        model_waves(heard, {o.responds, o.threshold_nhl, o.physics.nhl_reference}, false);
    const std::vector<double> model = model_template(w, heard, rate, frames);

    EXPECT_GT(correlation(a.uv[1], model, samples(1.0), samples(12.0)), 0.9);
    EXPECT_LE(std::abs(wave_v_shift(a.uv[1], model, w, rate)), 1)
        << "wave V where the model puts it";
    // Its size survives the bridge's integer sums (a dead zone around 0 would shrink it by a
    // fifth): the inputs are whole counts.
    double mm = 0, am = 0;
    for (int i = samples(1.0); i < samples(12.0); ++i)
        mm += model[i] * model[i], am += a.uv[1][i] * model[i];
    EXPECT_NEAR(am / mm, 1.0, 0.1);
    for (int32_t sample : rig.input)
        EXPECT_EQ(sample % 256, 0);
    // Input A is the probe microphone: it carries the click, not the response.
    EXPECT_LT(correlation(a.uv[0], model, samples(1.0), samples(12.0)), 0.5);
}

TEST(sim_subject_statistics, no_response_subject_stays_within_its_noise) {
    // 2000 sweeps of a 70 dB nHL click: the no-response subject's average is noise of the size
    // its options promise, and the detection statistic stays below the clinical criterion; the
    // normal subject's response stands far above it.
    const double height = click_height_for(70.0, rate, frames);
    const subject_options quiet = preset("no_response");
    subject_rig rig(quiet, 11, rate, frames);
    rig.set_output(0, click(frames, 3, height));
    const detection_run none = detect(rig, 1, 2000);
    EXPECT_LT(none.fsp, fsp_criterion);
    EXPECT_NEAR(none.residual, quiet.eeg_uv / std::sqrt(2000.0),
                0.2 * quiet.eeg_uv / std::sqrt(2000.0));

    const subject_options hearing = preset("normal");
    subject_rig rig2(hearing, 11, rate, frames);
    rig2.set_output(0, click(frames, 3, height));
    EXPECT_GT(detect(rig2, 1, 2000).fsp, 3 * fsp_criterion);
}

TEST(sim_subject_statistics, microphone_reads_the_programs_level_formula) {
    // With the default settings the program expects K = DA1 x LS1 output counts per pascal and
    // MP x AD input counts per pascal; the canal changes that only near its resonance.
    settings_reset();
    const double k_out = settings.DA1_sensitivity * settings.LS1_sensitivity;
    const double k_in = settings.MP_sensitivity * settings.AD_sensitivity;
    const double height = 171.0;  // about 65 dB SPL, as tone mode makes it
    struct case_ {
        double hz;
        double low, high;  // measured minus expected, dB
    };
    for (const case_& c :
         {case_{250, -0.1, 0.1}, case_{12000, -0.1, 0.1}, case_{2687.5, 9.0, 11.0}}) {
        SCOPED_TRACE(c.hz);
        subject_rig rig(sim_subject_default_options(), 3, rate, frames);
        std::vector<double> tone(frames);
        for (int t = 0; t < frames; ++t)
            tone[t] = height * std::sin(2 * std::numbers::pi * c.hz * t / rate);
        rig.set_output(0, tone);
        rig.run();  // let the canal settle
        double re = 0, im = 0;
        for (int s = 0; s < 20; ++s) {
            rig.run();
            for (int t = 0; t < frames; ++t) {
                re += rig.counts(0, t) * std::cos(2 * std::numbers::pi * c.hz * t / rate);
                im += rig.counts(0, t) * std::sin(2 * std::numbers::pi * c.hz * t / rate);
            }
        }
        const double amplitude = 2 * std::hypot(re, im) / (20.0 * frames);
        const double measured = 20 * std::log10(amplitude / k_in / (std::numbers::sqrt2 * 2e-5));
        const double expected =
            20 * std::log10(std::lround(height) / k_out / (std::numbers::sqrt2 * 2e-5));
        EXPECT_GE(measured - expected, c.low);
        EXPECT_LE(measured - expected, c.high);
    }
}

TEST(sim_subject_statistics, noise_per_sweep_matches_the_configured_figure) {
    for (const char* name : {"normal", "noisy", "hearing_loss"}) {
        SCOPED_TRACE(name);
        subject_options o = preset(name);
        o.hum_uv = 0.0;
        o.artifacts_per_minute = 0.0;
        o.movements_per_minute = 0.0;
        o.drift_db = 0.0;  // the configured figure is the level the drift wanders about
        subject_rig rig(o, 5, rate, frames);
        double eeg = 0.0, mic = 0.0;
        const int sweeps = 400;
        for (int s = 0; s < sweeps; ++s) {
            rig.run();
            for (int i = 0; i < frames; ++i) {
                eeg += rig.microvolts(1, i) * rig.microvolts(1, i);
                mic += rig.counts(0, i) * rig.counts(0, i);
            }
        }
        EXPECT_NEAR(std::sqrt(eeg / (sweeps * frames)), o.eeg_uv, 0.05 * o.eeg_uv);
        const double mic_pa = std::sqrt(mic / (sweeps * frames)) /
                              (o.physics.mp_volts_per_pa * o.physics.ad_counts_per_volt);
        EXPECT_NEAR(20 * std::log10(mic_pa / 20e-6), o.mic_noise_db, 0.5);
    }
    EXPECT_NEAR(preset("noisy").eeg_uv, 3 * preset("normal").eeg_uv, 1e-9);
}

TEST(sim_subject_statistics, hum_and_artifacts_appear_as_configured) {
    subject_options o = sim_subject_default_options();
    // A little background dithers the converter's whole counts (1.41 per µV), which would
    // otherwise quantize a hum of a few counts into harmonics of its own.
    o.eeg_uv = 0.5;
    o.hum_uv = 1.0;
    o.artifacts_per_minute = 600.0;  // one every 100 ms on average
    o.movements_per_minute = 0.0;    // a movement's transient would reach into the hum's band
    subject_rig rig(o, 9, rate, frames);
    double power = 0.0, re = 0.0, im = 0.0, re3 = 0.0, im3 = 0.0;
    int bursts = 0;
    bool in_burst = false;
    const int sweeps = 300;  // 9.6 s
    for (int s = 0; s < sweeps; ++s) {
        rig.run();
        for (int i = 0; i < frames; ++i) {
            const double uv = rig.microvolts(1, i);
            const double t = static_cast<double>(rig.next_frame - frames + i) / rate;
            re += uv * std::cos(2 * std::numbers::pi * 50 * t);
            im += uv * std::sin(2 * std::numbers::pi * 50 * t);
            re3 += uv * std::cos(2 * std::numbers::pi * 150 * t);
            im3 += uv * std::sin(2 * std::numbers::pi * 150 * t);
            power += uv * uv;
            const bool loud = std::fabs(uv) > 5.0;
            if (loud && !in_burst) ++bursts;
            if (loud) in_burst = true;
            if (std::fabs(uv) < 2.0 && in_burst && i % 320 == 0) in_burst = false;
        }
    }
    // The hum stays one phase-continuous 50 Hz sine across all segments.
    const double hum_rms = std::numbers::sqrt2 * std::hypot(re, im) / (sweeps * frames);
    EXPECT_NEAR(hum_rms, 1.0, 0.05);
    // Its third harmonic, as configured, after the amplifier's band (a little above 150 Hz).
    const double third_rms = std::numbers::sqrt2 * std::hypot(re3, im3) / (sweeps * frames);
    EXPECT_NEAR(third_rms, o.hum_harmonics, 0.03);
    // About 96 bursts of tens of microvolts.
    EXPECT_GT(bursts, 50);
    EXPECT_LT(bursts, 200);
    EXPECT_GT(std::sqrt(power / (sweeps * frames)), 3.0);
}

TEST(sim_subject_statistics, eeg_montage_carries_ipsilateral_and_contralateral_waves) {
    subject_options o = sim_subject_default_options();
    ASSERT_EQ(sim_subject_set(o, "montage", "eeg_eeg"), 0);
    subject_rig rig(o, 13, rate, frames);
    const std::vector<double> stimulus = click(frames, 3, click_height_for(80.0, rate, frames));
    rig.set_output(0, stimulus);
    const sweep_average a = record(rig, 2000, 0);
    const abr_waves w = model_waves(analyse(stimulus, std::vector<double>(frames, 0.0), rate),
                                    {true, 5.0, 35.0}, false);
    const int wave_i = samples(w.peak[WAVE_I].latency_ms),
              wave_v = samples(w.peak[WAVE_V].latency_ms);
    EXPECT_GT(a.uv[0][wave_i], 0.12);            // ipsilateral wave I, about 0.24 µV
    EXPECT_LT(std::fabs(a.uv[1][wave_i]), 0.1);  // none on the contralateral side
    EXPECT_GT(a.uv[0][wave_v], 0.35);
    EXPECT_GT(a.uv[1][wave_v], 0.3);
}

TEST(sim_subject_statistics, runs_are_reproducible_and_independent_of_segmenting) {
    const double height = click_height_for(60.0, rate, frames);
    auto stream = [&](uint64_t seed, int segment) {
        subject_rig rig(sim_subject_default_options(), seed, rate, segment);
        std::vector<int32_t> all;
        for (int s = 0; s < 40 * frames / segment; ++s) {
            // The click opens every 1024-frame sweep, however the card cuts its segments.
            std::vector<double> out(segment, 0.0);
            if (rig.next_frame % frames == 0) out = click(segment, 3, height);
            rig.set_output(0, out);
            rig.run();
            all.insert(all.end(), rig.input.begin(), rig.input.end());
        }
        return all;
    };
    const std::vector<int32_t> a = stream(21, frames), b = stream(21, frames),
                               c = stream(22, frames);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    // Filters, hum, artifacts and responses running past a segment's end carry over: cut into
    // quarters, the run records the same (to one count, the rounding of the hum's rotation).
    const std::vector<int32_t> quarters = stream(21, frames / 4);
    ASSERT_EQ(quarters.size(), a.size());
    int64_t worst = 0;
    for (size_t i = 0; i < a.size(); ++i)
        worst = std::max<int64_t>(worst, std::llabs(int64_t{a[i]} - quarters[i]));
    EXPECT_LE(worst, 256);
}

// Through the card's world: a test's first run starts the subject afresh whatever ran before it,
// and its later runs go on from it, so a test's recording depends on its seeds alone; the
// response drawn for the click is the same after a continuing restart.
TEST(sim_subject_statistics, a_tests_later_runs_continue_its_first) {
    sim_subject_reset_options();
    const double height = click_height_for(60.0, rate, frames);
    auto test_runs = [&](bool noise_before) {
        const sim_world& w = sim_subject_world;
        std::vector<int32_t> out(2 * frames, 0), in(2 * frames, 0), all;
        for (int i = 0; i < 3; ++i)
            out[2 * i] = static_cast<int32_t>(std::lround(height) * 65537);
        if (noise_before) {  // another test, or the probe check, on the same card
            w.start(w.context, {rate, 99, nullptr, 0});
            w.start(w.context, {rate, 98, nullptr, 1});
            w.process(w.context, {out.data(), 2, in.data(), 2, frames, 0, rate});
        }
        for (int run = 0; run < 3; ++run) {
            w.start(w.context, {rate, 40u + run, nullptr, run});
            for (int s = 0; s < 4; ++s) {
                w.process(w.context, {out.data(), 2, in.data(), 2, frames, s * frames, rate});
                all.insert(all.end(), in.begin(), in.end());
            }
        }
        return all;
    };
    EXPECT_EQ(test_runs(true), test_runs(false));
    // A later run does not settle afresh: it records otherwise than a first run of its seed.
    auto second_run = [&](int number) {
        const sim_world& w = sim_subject_world;
        std::vector<int32_t> out(2 * frames, 0), in(2 * frames, 0);
        w.start(w.context, {rate, 7, nullptr, 0});
        w.process(w.context, {out.data(), 2, in.data(), 2, frames, 0, rate});
        w.start(w.context, {rate, 8, nullptr, number});
        w.process(w.context, {out.data(), 2, in.data(), 2, frames, 0, rate});
        return in;
    };
    EXPECT_NE(second_run(1), second_run(0));
}

// A click's ringing in the canal ends in exact zeros once it has faded below 2e-16 Pa; before
// that the pressure is the canal filter's to within that, and a silent output stays silent.
TEST(sim_subject_statistics, the_canal_comes_to_rest_after_a_click) {
    const subject_options o = sim_subject_default_options();
    probe_state probe{};
    probe_start(probe, o.physics, o.canal, o.mic_noise_db, rate, 1);
    subject_rig rig(o, 1, rate, frames);
    rig.set_output(0, click(frames, 3, 20000.0));
    std::vector<double> pa(frames), quiet(frames, 1.0);
    for (int sweep = 0; sweep < 2; ++sweep) {
        biquad reference = probe.canal[0];
        probe_pressure(probe, rig.segment(), 0, pa.data());
        probe_pressure(probe, rig.segment(), 1, quiet.data());
        const double scale = 1.0 / (card_output_sample_per_count * o.physics.da_counts_per_volt[0] *
                                    o.physics.ls_volts_per_pa[0]);
        double worst = 0.0;
        int zeros = 0;
        for (int i = 0; i < frames; ++i) {
            const double want = biquad_step(reference, scale * rig.output[2 * i]);
            worst = std::max(worst, std::fabs(pa[i] - want));
            zeros += pa[i] == 0.0;
            EXPECT_EQ(quiet[i], 0.0);
        }
        EXPECT_LE(worst, 2e-16);
        EXPECT_GT(zeros, frames / 3);  // the ringing lasts some 17 ms of the 32
        EXPECT_EQ(pa[frames - 1], 0.0);
    }
}
