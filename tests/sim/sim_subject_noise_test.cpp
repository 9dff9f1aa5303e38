// The simulated subject's background EEG and the signals beside the response, measured as a
// recording shows them: the detection statistic on noise alone, the spectrum, the noise's
// changes, the two derivations, the hum and the stimulus's own pickup. Seeded.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "sim_subject_detection.h"

namespace {

constexpr int rate = 32000;
constexpr int frames = 1024;

subject_options preset(const char* name) {
    subject_options o = sim_subject_default_options();
    EXPECT_EQ(sim_subject_set(o, "preset", name), 0);
    return o;
}

// The background alone: no hum, bursts, movements or drift.
subject_options background_only(const char* name = "no_response") {
    subject_options o = preset(name);
    o.hum_uv = 0.0;
    o.artifacts_per_minute = 0.0;
    o.movements_per_minute = 0.0;
    o.drift_db = 0.0;
    return o;
}

// The average of `sweeps` sweeps of input c, electrode µV, nothing rejected.
std::vector<double> average(subject_rig& rig, int c, int sweeps) {
    std::vector<double> sum(rig.frames, 0.0);
    for (int s = 0; s < sweeps; ++s) {
        rig.run();
        for (int i = 0; i < rig.frames; ++i)
            sum[i] += rig.microvolts(c, i) / sweeps;
    }
    return sum;
}

double rms(const std::vector<double>& v) {
    double q = 0.0;
    for (double x : v)
        q += x * x;
    return std::sqrt(q / static_cast<double>(v.size()));
}

double spread_db(const std::vector<double>& values) {
    double m = 0.0, q = 0.0;
    for (double v : values)
        m += 20 * std::log10(v) / static_cast<double>(values.size());
    for (double v : values)
        q += std::pow(20 * std::log10(v) - m, 2) / static_cast<double>(values.size() - 1);
    return std::sqrt(q);
}

}  // namespace

TEST(sim_subject_noise, detection_statistic_on_noise_alone_behaves_as_on_real_recordings) {
    // Noise-only runs of 250 sweeps with the shipped window (4-14 ms, the single point at its
    // middle), a 70 dB nHL click on a subject without a response. Analyses of this statistic on
    // real recordings find about 5 numerator degrees of freedom for a 10 ms window; white noise
    // in the band gives about 90, and the criterion of 3.1 is then never passed. The sweeps are
    // cut to 512 points (16 ms, the window inside) to keep the test short; the benchmark's long
    // form runs the shipped 1024.
    const subject_options o = preset("no_response");
    const std::vector<double> stimulus = click(512, 3, click_height_for(70.0, rate, 512));
    std::vector<detection_run> runs;
    for (int r = 0; r < 200; ++r) {
        subject_rig rig(o, 500 + r, rate, 512);
        rig.set_output(0, stimulus);
        runs.push_back(detect(rig, 1, 250));
    }
    const detection_summary d = summarise(runs, 250);
    EXPECT_GE(d.df, 4.0);
    EXPECT_LE(d.df, 8.0);
    EXPECT_NEAR(d.mean, 1.0, 0.15);
    EXPECT_NEAR(d.above, d.expected, d.bound) << "fraction above " << fsp_criterion;
    EXPECT_NEAR(d.residual_mean, o.eeg_uv / std::sqrt(250.0), 0.05 * o.eeg_uv / std::sqrt(250.0));

    // The default subject's residual noise after 2000 sweeps, as clinical averages reach it.
    subject_rig rig(sim_subject_default_options(), 77, rate, frames);
    rig.set_output(0, click(frames, 3, click_height_for(70.0, rate, frames)));
    const detection_run long_run = detect(rig, 1, 2000);
    EXPECT_GE(long_run.residual, 0.020);
    EXPECT_LE(long_run.residual, 0.060);
}

TEST(sim_subject_noise, background_is_dominated_by_its_lowest_frequencies) {
    // Hann-windowed power per sweep at a few frequencies (Goertzel), averaged over the sweeps.
    subject_rig rig(background_only(), 3, rate, frames);
    const double hz[] = {62.5, 125.0, 500.0, 2000.0};
    double power[4] = {};
    const int sweeps = 300;
    for (int s = 0; s < sweeps; ++s) {
        rig.run();
        for (int k = 0; k < 4; ++k) {
            double re = 0.0, im = 0.0;
            for (int i = 0; i < frames; ++i) {
                const double w = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * i / frames);
                const double x = w * rig.microvolts(1, i),
                             a = 2 * std::numbers::pi * hz[k] * i / rate;
                re += x * std::cos(a);
                im += x * std::sin(a);
            }
            power[k] += (re * re + im * im) / sweeps;
        }
    }
    auto db = [&](int k) { return 10 * std::log10(power[k] / power[1]); };
    EXPECT_GT(db(0), -10.0) << "below the band's corner the background leaks through";
    EXPECT_LT(db(2), -12.0);
    EXPECT_LT(db(3), -20.0);
}

TEST(sim_subject_noise, derivations_share_the_vertex_noise_as_configured) {
    for (double r : {0.5, 0.0, 0.9}) {
        SCOPED_TRACE(r);
        subject_options o = background_only();
        ASSERT_EQ(sim_subject_set(o, "montage", "eeg_eeg"), 0);
        if (r != 0.5) o.correlation = r;
        EXPECT_EQ(sim_subject_default_options().correlation, 0.5);
        subject_rig rig(o, 17, rate, frames);
        std::vector<double> a, b;
        for (int s = 0; s < 100; ++s) {
            rig.run();
            for (int i = 0; i < frames; ++i) {
                a.push_back(rig.microvolts(0, i));
                b.push_back(rig.microvolts(1, i));
            }
        }
        EXPECT_NEAR(correlation(a, b, 0, static_cast<int>(a.size())), r, 0.07);
    }
}

TEST(sim_subject_noise, hum_survives_averaging_when_sweeps_lock_to_the_mains) {
    // 640 points at 32000 Hz last one 50 Hz period exactly; 1024 points last 1.6 periods.
    for (int points : {640, 1024}) {
        SCOPED_TRACE(points);
        subject_options o = background_only();
        o.hum_uv = 1.0;
        subject_rig rig(o, 23, rate, points);
        const std::vector<double> avg = average(rig, 1, 500);
        double re = 0.0, im = 0.0;
        const int whole = points / 640 * 640;  // whole periods of the sweep
        for (int i = 0; i < whole; ++i) {
            re += avg[i] * std::cos(2 * std::numbers::pi * 50.0 * i / rate);
            im += avg[i] * std::sin(2 * std::numbers::pi * 50.0 * i / rate);
        }
        const double hum = std::numbers::sqrt2 * std::hypot(re, im) / whole;
        if (points == 640)
            EXPECT_NEAR(hum, 1.0, 0.05);
        else
            EXPECT_LT(hum, 0.1);
    }
}

TEST(sim_subject_noise, stimulus_pickup_appears_even_in_a_deaf_ear) {
    auto peak = [](double pickup, double height) {
        subject_options o = background_only();
        o.stimulus_pickup = pickup;
        subject_rig rig(o, 29, rate, frames);
        rig.set_output(0, click(frames, 3, height));
        const std::vector<double> avg = average(rig, 1, 200);
        double p = 0.0;
        for (int i = 0; i < 32; ++i)  // the first millisecond
            p = std::max(p, std::fabs(avg[i]));
        return p;
    };
    // 16000 counts are 9.4 V at the earphone: 9.4 µV picked up at 1 µV per volt.
    const double one = peak(1.0, 16000), two = peak(1.0, 32000);
    EXPECT_GT(one, 2.0);
    EXPECT_NEAR(two / one, 2.0, 0.2);
    EXPECT_LT(peak(0.0, 32000), 0.4) << "none without pickup: only the average's noise";
    EXPECT_GT(sim_subject_default_options().stimulus_pickup, 0.0);
}

TEST(sim_subject_noise, noise_level_varies_between_runs_and_drifts_within_one) {
    // From run to run: the level's spread in dB as configured.
    subject_options o = background_only();
    o.run_spread_db = 3.0;
    std::vector<double> levels;
    for (int seed = 1; seed <= 40; ++seed) {
        subject_rig rig(o, seed, rate, frames);
        levels.push_back(rms(average(rig, 1, 1)));  // one sweep: its own rms
        for (int s = 0; s < 30; ++s) {
            const std::vector<double> sweep = average(rig, 1, 1);
            levels.back() = std::hypot(levels.back(), rms(sweep));
        }
    }
    EXPECT_GT(spread_db(levels), 2.0);
    EXPECT_LT(spread_db(levels), 4.2);

    // Within a run: the level in half-second blocks wanders with the drift, not without it.
    for (double drift : {3.0, 0.0}) {
        SCOPED_TRACE(drift);
        subject_options d = background_only();
        d.drift_db = drift;
        d.drift_s = 1.0;
        subject_rig rig(d, 31, rate, frames);
        std::vector<double> blocks;
        for (int b = 0; b < 40; ++b) {
            double q = 0.0;
            for (int s = 0; s < 16; ++s)
                q += std::pow(rms(average(rig, 1, 1)), 2);
            blocks.push_back(std::sqrt(q));
        }
        if (drift > 0.0) {
            EXPECT_GT(spread_db(blocks), 1.5);
            EXPECT_LT(spread_db(blocks), 4.5);
        } else {
            EXPECT_LT(spread_db(blocks), 0.6);
        }
    }
}

TEST(sim_subject_noise, movements_and_bursts_give_rejection_something_to_do) {
    auto rejected = [](const subject_options& o) {
        subject_rig rig(o, 37, rate, frames);
        return detect(rig, 1, 600).rejected;
    };
    EXPECT_LT(rejected(preset("normal")), 12);
    // The noisy subject's count scatters widely from run to run (median 19 of 600, 10th to 90th
    // percentile 9 to 29 over 60 seeds), so five runs are counted together: 67 to 131 over 60
    // groups of five.
    int noisy = 0;
    for (int seed = 37; seed < 42; ++seed) {
        subject_rig rig(preset("noisy"), seed, rate, frames);
        noisy += detect(rig, 1, 600).rejected;
    }
    EXPECT_GT(noisy, 50);
    subject_options moving = background_only();
    moving.movements_per_minute = 60.0;
    moving.movement_uv = 100.0;
    EXPECT_GT(rejected(moving), 5);
    EXPECT_EQ(rejected(background_only()), 0);
}

TEST(sim_subject_noise, population_preset_draws_one_subject_per_seed) {
    subject_options o = preset("population");
    std::vector<double> noise, threshold, shift, size;
    for (int seed = 1; seed <= 400; ++seed) {
        o.subject_seed = seed;
        subject_options drawn;
        subject_hearing h;
        sim_subject_individual(o, drawn, h);
        noise.push_back(drawn.eeg_uv);
        threshold.push_back(h.threshold_nhl);
        shift.push_back(h.latency_shift_ms);
        size.push_back(h.size);
        EXPECT_TRUE(h.responds);
    }
    auto mean_sd = [](const std::vector<double>& v, double& m, double& sd) {
        m = 0.0, sd = 0.0;
        for (double x : v)
            m += x / static_cast<double>(v.size());
        for (double x : v)
            sd += (x - m) * (x - m) / static_cast<double>(v.size() - 1);
        sd = std::sqrt(sd);
    };
    double m, sd;
    mean_sd(threshold, m, sd);
    EXPECT_NEAR(m, 5.0, 1.0);
    EXPECT_NEAR(sd, 5.0, 1.0);
    EXPECT_GE(*std::min_element(threshold.begin(), threshold.end()), -10.0);
    EXPECT_LE(*std::max_element(threshold.begin(), threshold.end()), 25.0);
    mean_sd(shift, m, sd);
    EXPECT_NEAR(m, 0.0, 0.04);
    EXPECT_NEAR(sd, 0.2, 0.03);
    EXPECT_NEAR(spread_db(noise), 3.0, 0.5);
    EXPECT_NEAR(spread_db(size), 20 * std::log10(std::exp(0.3)), 0.5);

    // One seed, one subject; another seed, another; fixed presets are not drawn.
    subject_options a, b;
    subject_hearing ha, hb;
    o.subject_seed = 5;
    sim_subject_individual(o, a, ha);
    sim_subject_individual(o, b, hb);
    EXPECT_EQ(a.eeg_uv, b.eeg_uv);
    EXPECT_EQ(ha.latency_shift_ms, hb.latency_shift_ms);
    o.subject_seed = 6;
    sim_subject_individual(o, b, hb);
    EXPECT_NE(a.eeg_uv, b.eeg_uv);
    const subject_options normal = sim_subject_default_options();
    sim_subject_individual(normal, a, ha);
    EXPECT_EQ(a.eeg_uv, normal.eeg_uv);
    EXPECT_EQ(ha.threshold_nhl, normal.threshold_nhl);
    EXPECT_EQ(ha.size, 1.0);
}
