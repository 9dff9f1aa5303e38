// The simulated subject heard through the audio library and the simulated card in fast mode,
// driven in the bridge's order and format, with the sweeps summed here: seeded statistics.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/sim_card.h"
#include "platform/wave_device.h"
#include "sim_subject_fixture.h"
#include "tolk/io_backend.h"
#include "tolk/tolk.h"

namespace {

constexpr int rate = 32000;
constexpr int points = 1024;  // one sweep per segment

// One run as the bridge makes it: a ring of two segments, one buffer of 32-bit integers per
// segment and channel, an endless run stopped once enough sweeps were summed. The callbacks are
// plain functions, so the run is a global.
struct library_run {
    std::vector<double> stimulus;               // output 1, 16-bit counts; output 2 is silent
    std::vector<std::vector<int32_t>> in, out;  // index segment x 2 + channel
    std::vector<void*> in_ptr, out_ptr;
    int wanted;                  // sweeps to sum
    int eeg_from;                // first input that carries EEG (artifact check)
    std::vector<double> sum[2];  // the bridge's integer counts, summed
    std::vector<double> sweep[2];
    int accepted, rejected;
};
library_run run;

// The bridge's output: the stimulus times the full-scale factor, truncated toward zero.
int on_output(int s) {
    const int k = s % 2;
    for (int i = 0; i < points; ++i) {
        run.out[size_t(k * 2)][size_t(i)] = int32_t(std::trunc(run.stimulus[size_t(i)] * 65537.0));
        run.out[size_t(k * 2 + 1)][size_t(i)] = 0;
    }
    return 0;
}

// The bridge's input: each sample times 1/256 in 32-bit floats, truncated to whole counts.
// Sweeps whose EEG passes the rejection level are left out, as the program rejects them.
int on_input(int s) {
    if (run.accepted >= run.wanted) return 0;
    const int k = s % 2;
    const float scale = 0.00390625f;
    const double limit = reject_uv * counts_per_uv();
    bool artifact = false;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < points; ++i) {
            const int32_t counts = int32_t(float(run.in[size_t(k * 2 + c)][size_t(i)]) * scale);
            run.sweep[c][size_t(i)] = counts;
            if (c >= run.eeg_from && std::fabs(double(counts)) > limit) artifact = true;
        }
    if (artifact) {
        ++run.rejected;
        return 0;
    }
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < points; ++i)
            run.sum[c][size_t(i)] += run.sweep[c][size_t(i)];
    ++run.accepted;
    return 0;
}

// The subject on a card of its own (so the run's seed does not depend on the runs before it),
// in fast mode, through the library: the average of `sweeps` accepted sweeps in electrode
// microvolts. Checks on the way that the library saw no xrun.
sweep_average record(const std::vector<double>& stimulus, int sweeps, uint64_t seed) {
    run = library_run{};
    run.stimulus = stimulus;
    run.wanted = sweeps;
    run.eeg_from = sim_subject_options.montage == MONTAGE_EEG_EEG ? 0 : 1;
    for (int b = 0; b < 4; ++b) {
        run.in.emplace_back(size_t(points));
        run.out.emplace_back(size_t(points));
    }
    for (int b = 0; b < 4; ++b) {
        run.in_ptr.push_back(run.in[size_t(b)].data());
        run.out_ptr.push_back(run.out[size_t(b)].data());
    }
    for (int c = 0; c < 2; ++c) {
        run.sum[c].assign(points, 0.0);
        run.sweep[c].assign(points, 0.0);
    }

    sim_card* card = sim_new_card();
    const sim_config fast{sim_fast, "subject", seed};
    sim_override_config(card, &fast);
    const wave_card entry = sim_card_entry(card);
    io_reset();
    io_use_backends(nullptr);
    wave_install_cards(&entry, 1);

    const int device = io_find_name("Simulated Subject");
    EXPECT_GE(device, 0);
    const io_fmt fmt{4, 0};
    const int sizes[2] = {points, points};
    EXPECT_EQ(io_set_fmt(device, &fmt), 0);
    EXPECT_EQ(io_open(device, rate, 2, 2, 0, 0), 0);
    EXPECT_EQ(io_get_rate(device), rate);
    EXPECT_EQ(io_set_xfer(device, on_input, on_output), 0);
    EXPECT_EQ(io_prepare(device, run.in_ptr.data(), run.out_ptr.data(), sizes, 2, 0), 0);
    EXPECT_EQ(io_start(device), 0);
    // Each poll completes one segment; the bound only keeps a broken card from hanging the test.
    for (long polls = 0; run.accepted < sweeps && polls < 4L * sweeps + 100; ++polls)
        if (io_cur_seg(device) < 0) break;
    const io_device* d = io_device_of(device);
    EXPECT_EQ(d ? d->xrun_count : -1, 0);
    EXPECT_EQ(io_stop(device), 0);
    EXPECT_EQ(io_close(device), 0);
    io_reset();
    wave_reset();
    sim_delete_card(card);

    EXPECT_EQ(run.accepted, sweeps);
    EXPECT_LT(run.rejected, sweeps / 50) << "artifacts are occasional";
    sweep_average a;
    a.accepted = run.accepted;
    for (int c = 0; c < 2; ++c) {
        a.uv[c].resize(points);
        for (int i = 0; i < points; ++i)
            a.uv[c][size_t(i)] =
                run.sum[c][size_t(i)] / std::max(1, run.accepted) / counts_per_uv();
    }
    return a;
}

int samples(double ms) {
    return samples_of(ms, rate);
}

class SubjectThroughLibrary : public ::testing::Test {
  protected:
    void SetUp() override { sim_subject_reset_options(); }
    void TearDown() override { sim_subject_reset_options(); }
};

// 2000 sweeps of a 70 dB nHL click on the normal subject, as a clinician would average them.
TEST_F(SubjectThroughLibrary, ClickAt70DbNhlGivesTheModelResponse) {
    const std::vector<double> stimulus = click(points, 3, click_height_for(70.0, rate, points));
    const sweep_average a = record(stimulus, 2000, 7);

    const subject_options o = sim_subject_default_options();
    const stimulus_analysis heard = analyse(stimulus, std::vector<double>(points, 0.0), rate);
    EXPECT_NEAR(heard.level - o.physics.nhl_reference, 70.0, 0.1);
    const abr_waves w =
        model_waves(heard, {o.responds, o.threshold_nhl, o.physics.nhl_reference}, false);
    const std::vector<double> model = model_template(w, heard, rate, points);
    EXPECT_GT(correlation(a.uv[1], model, samples(1.0), samples(12.0)), 0.9)
        << "input B carries the EEG";
    EXPECT_LE(std::abs(wave_v_shift(a.uv[1], model, w, rate)), 1)
        << "wave V where the model puts it, sample-aligned through the library";
    EXPECT_LT(correlation(a.uv[0], model, samples(1.0), samples(12.0)), 0.5)
        << "input A is the probe microphone";
}

// The no-response subject's average is noise of the size its options promise: neither a
// response nor less noise than 2000 sweeps leave.
TEST_F(SubjectThroughLibrary, NoResponseSubjectStaysWithinItsNoise) {
    ASSERT_EQ(sim_subject_set(sim_subject_options, "preset", "no_response"), 0);
    const std::vector<double> stimulus = click(points, 3, click_height_for(70.0, rate, points));
    const double r = noise_ratio(record(stimulus, 2000, 11), 1, sim_subject_options);
    EXPECT_GT(r, 0.6);
    EXPECT_LT(r, 1.5);
}

}  // namespace
