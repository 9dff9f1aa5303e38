// The measures and levels after one and two pairs against hand computations, and the rules of
// when each is computed.
#include <cmath>

#include "quality_fixture.h"
// The averaging hands over its state.
#include "acquisition/averaging.h"

namespace {

// Feeds small hand-computed pairs through the quality measures and compares the measures, noise
// levels, clipped values and history words with worked results. Most tests call start to choose
// the measures and clear the globals, then add one or two pairs and read quality and abr. The last
// test takes the longer path, with sets going through the averaging before measure_pair reads its
// state. Settings and window bounds that start assigns must be changed after it and before add.
struct measures_case {
    const char* name;
    int aqm, pqm, pairs;
    float expected[quality_measure_count];  // Fsp, Scor, Repr, SNR, Fmp on A
    double Nsp, Nav;
    int label;
    double rn_nv;
};

// One pair: varAvg 4, varDif 1, varSP = (74 x 2 - 12^2) / 2^2 = 1, Fsp = 4 / 1 x 2; Repr: the
// sums' covariance 3 over variances 5 and 5; Fmp at points 1 and 3: t = 16/4 and 144/4, noise
// 20. Two pairs: varAvg 1, varDif 0.25, varSP = (78 x 4 - 14^2) / 4^2 = 7.25, Fsp = 4 / 7.25;
// Fmp: t = 2 x 20/16 - (6/4)^2 = 0.25 and 2 x 148/16 - (14/4)^2 = 6.25, noise 3.25 / 2.
const measures_case measures_cases[] = {
    {"fsp_snr_one_pair", QM_FSP, QM_SNR, 1, {8, 0, 0, 4, 0}, 10 * std::log10(0.5), 0, 2, 1000},
    {"repr_fmp_one_pair",
     QM_REPR,
     QM_FMP,
     1,
     {8, 0, 60, 4, 0.2f},
     10 * std::log10(0.5),
     10 * std::log10(20.0),
     3,
     1000},
    {"scor_fsp_two_pairs",
     QM_SCOR,
     QM_FSP,
     2,
     {4 / 7.25f, 0.6f / 1.625f, 0, 4, 1 / 1.625f},
     10 * std::log10(7.25 / 4),
     10 * std::log10(1.625),
     3,
     500},
    {"repr_scor_two_pairs",
     QM_REPR,
     QM_SCOR,
     2,
     {4 / 7.25f, 0.6f / 1.625f, 60, 4, 1 / 1.625f},
     10 * std::log10(7.25 / 4),
     10 * std::log10(1.625),
     3,
     500},
};

TEST_F(quality_test, MeasuresAndLevelsMatchHandComputations) {
    for (const measures_case& c : measures_cases) {
        SCOPED_TRACE(c.name);
        start(c.aqm, c.pqm);
        add(first_pair());
        if (c.pairs == 2) add(second_pair());
        // Fsp and SNR are filled in whichever measures are selected. Fmp also appears when Scor is
        // in use, because Scor is the correlation times Fmp: 0.6 x 1 / 1.625.
        for (int m = 0; m < quality_measure_count; ++m)
            EXPECT_NEAR(measure(0, m), c.expected[m], 1e-5) << quality_names[m];
        EXPECT_NEAR(quality.ch[0].Nsp, c.Nsp, 1e-4);
        EXPECT_NEAR(quality.ch[0].Nav, c.Nav, 1e-4);
        EXPECT_EQ(quality.noise_label, c.label);
        EXPECT_EQ(abr.header.noise_label, c.label);
        EXPECT_NEAR(quality.ch[0].rn_nv, c.rn_nv, 1e-2);
        EXPECT_FLOAT_EQ(abr.params.Nav_A, quality.ch[0].Nav);
        // The squares accumulate over the pairs: 25 + 49 = 74, then 4 + 0 more make 78.
        EXPECT_FLOAT_EQ(abr.params.sp_squares_A, c.pairs == 1 ? 74 : 78);
    }
}

TEST_F(quality_test, PairWeightCancelsOutOfEveryMeasure) {
    start(QM_REPR, QM_SCOR);
    add(first_pair());
    // A copy is needed because the next start resets the global state.
    quality_state plain = quality;
    start(QM_REPR, QM_SCOR);
    set_pair half = first_pair();
    // Sums and total weight both halve, so the averages stay the same.
    half.w = 0.5;
    add(half);
    for (int m = 0; m < quality_measure_count; ++m)
        EXPECT_NEAR(measure(0, m), plain.ch[0].measures[m], 1e-5) << quality_names[m];
    EXPECT_NEAR(quality.ch[0].Nsp, plain.ch[0].Nsp, 1e-4);
    EXPECT_NEAR(quality.ch[0].Nav, plain.ch[0].Nav, 1e-4);
}

TEST_F(quality_test, ReplicationAndTemplateCorrelation) {
    struct {
        const char* name;
        float sign;  // second set = sign x first set
        int correlate_with;
        float repr, clipped;
    } cases[] = {
        {"identical", 1, 1, 100, 99.9f},
        {"opposite", -1, 1, -100, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start(QM_REPR, QM_SCOR);
        settings.Correlate_With = c.correlate_with;
        set_pair p = first_pair();
        for (int i = 0; i < 4; ++i)
            p.second[i] = c.sign * p.first[i];
        // Identical sets correlate fully, and Repr 100 is clipped to 99.9. Opposite sets give
        // -100, clipped to 0, while the unclipped measure keeps its sign.
        add(p);
        EXPECT_NEAR(measure(0, QM_REPR), c.repr, 1e-4);
        EXPECT_FLOAT_EQ(quality.clipped[CLIP_AQM_A], c.clipped);
        // A negative correlation is degenerate for Scor: r becomes 1e-9.
        const double r = c.sign > 0 ? 1.0 : 1e-9;
        EXPECT_NEAR(measure(0, QM_SCOR), r * measure(0, QM_FMP), 1e-6 * measure(0, QM_FMP));
    }
    // "TEMPLATE": Scor is 1e-9 x Fmp, far from any threshold.
    start(QM_FSP, QM_SCOR);
    // start selects replication, so the switch to the template has to follow it.
    settings.Correlate_With = 0;
    settings.VR1 = 1;
    add(first_pair());
    EXPECT_NEAR(measure(0, QM_SCOR), 1e-9 * 0.2, 1e-15);
    EXPECT_FALSE(event_occurred(QE_PQM_A_FIRST));
}

// Scor, Repr and Fmp are computed on demand, and neither selected measure needs them here.
TEST_F(quality_test, MeasuresNotInUseStayZero) {
    start(QM_FSP, QM_SNR);
    add(first_pair());
    add(second_pair());
    EXPECT_EQ(measure(0, QM_SCOR), 0);
    EXPECT_EQ(measure(0, QM_REPR), 0);
    EXPECT_EQ(measure(0, QM_FMP), 0);
    EXPECT_EQ(quality.noise_label, noise_label_plus_minus);
}

TEST_F(quality_test, SinglePointEstimateOutsideTheWindow) {
    // Nmp = 1 uses the single-point values even when the point lies outside the window [1, 3):
    // (5 + 7)^2 / 2^2 = 36 against varAvg of {2, 6} = 4.
    start(QM_FSP, QM_FMP);
    settings.Nmp = 1;
    // start resets the window to the full size, so the narrower one is set afterwards.
    window_first_ = 1;
    window_end_ = 3;
    add(first_pair());
    EXPECT_NEAR(measure(0, QM_FMP), 4.0 / 36, 1e-6);
    EXPECT_NEAR(quality.ch[0].Nav, 10 * std::log10(36.0), 1e-4);
}

TEST_F(quality_test, LevelFloorsAndDegenerateData) {
    // No sensitivity: G floors at -800; identical sets: both variances 0 floor at -400.
    start(QM_FSP, QM_SNR);
    settings.AD_sensitivity = 0;
    set_pair p = first_pair();
    p.second = p.first;
    // The single-point values and squares must match as well, or varSP would not be 0: (50 x 2 -
    // 10^2) / 2^2 = 0.
    p.sp_second = p.sp_first;
    p.sq_second = p.sq_first;
    add(p);
    // The level is the variance in dB minus G, so the two floors give -400 - (-800) = 400.
    EXPECT_FLOAT_EQ(quality.ch[0].Nsp, 400);
    EXPECT_FLOAT_EQ(quality.ch[0].Nav, 400);
    // varAvg is 5 here, yet a noise variance of 0 makes the ratio 0 instead of infinite.
    EXPECT_EQ(measure(0, QM_FSP), 0);
    EXPECT_EQ(measure(0, QM_SNR), 0);
    EXPECT_EQ(quality.ch[0].rn_nv, 0);
    // Values below 1e-40, negative ones included, yield the floor, and 1e-40 itself lands exactly
    // on it.
    EXPECT_EQ(db20_floor(0.99e-40), -800);
    EXPECT_EQ(db10_floor(-1), -400);
    EXPECT_DOUBLE_EQ(db10_floor(1e-40), -400);
}

TEST_F(quality_test, EmptyWindowKeepsThePreviousWindowTerms) {
    start(QM_FSP, QM_SNR);
    add(first_pair());
    // Equal bounds make the window empty, so this pair supplies no new varAvg or varDif.
    window_first_ = window_end_ = 2;
    add(second_pair());
    EXPECT_NEAR(measure(0, QM_SNR), 4, 1e-6);             // varAvg 4 / varDif 1 kept
    EXPECT_NEAR(measure(0, QM_FSP), 4 / 7.25 * 4, 1e-5);  // with the new varSP and N
}

TEST_F(quality_test, ChannelNotRecordedKeepsItsClippedValues) {
    start(QM_FSP, QM_SNR);
    add(first_pair());
    EXPECT_FLOAT_EQ(quality.clipped[CLIP_AQM_B], 8);
    EXPECT_FLOAT_EQ(quality.clipped[CLIP_PQM_B], 4);
    // B gets the same data as A, so its values can stay put just because of the recorded flag.
    set_pair b = second_pair();
    add(second_pair(), &b, 0);
    EXPECT_FLOAT_EQ(quality.clipped[CLIP_AQM_B], 8);
    EXPECT_FLOAT_EQ(quality.clipped[CLIP_PQM_B], 4);
    EXPECT_NEAR(quality.clipped[CLIP_AQM_A], 4 / 7.25, 1e-5);
}

TEST(quality_values, ClipAndHistoryWords) {
    const struct {
        double value;
        float clipped;
        int measure_word, level_word;
    } cases[] = {
        {-3, 0, -300, -30},           {12.345, 12.345f, 1234, 123},
        {31.999, 31.999f, 3199, 319}, {99.95, 99.9f, 3200, 999},
        {-12.25, 0, -1225, -122},     {400, 99.9f, 3200, 3200},
        {-400, 0, -3200, -3200},      {NAN, 0, 0, 0},
    };
    // Clipping keeps 0 to 99.9. A measure word is the value x 100 and a level word the value x 10,
    // both cut toward zero and limited to 3200 either way: 12.345 gives 1234 and 123, while 99.95
    // gives 3200 and 999. NaN becomes 0 in all three.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_FLOAT_EQ(clip_measure(c.value), c.clipped);
        EXPECT_EQ(history_measure_word(c.value), c.measure_word);
        EXPECT_EQ(history_level_word(c.value), c.level_word);
    }
}

TEST_F(quality_test, ThresholdsFollowTheMeasure) {
    settings.VR1 = 2.5f;
    settings.VR2 = 3.5f;
    settings.repr1 = 0.6f;
    settings.repr2 = 0.9f;
    settings.work.AQM = QM_REPR;
    settings.work.PQM = QM_FMP;
    // Repr is a percentage, so its thresholds come from repr1 and repr2 times 100. Fmp takes VR1
    // and VR2 as they are.
    quality_set_thresholds();
    EXPECT_FLOAT_EQ(quality.thresholds[TH_AQM_FIRST], 60);
    EXPECT_FLOAT_EQ(quality.thresholds[TH_AQM_SECOND], 90);
    EXPECT_FLOAT_EQ(quality.thresholds[TH_PQM_FIRST], 2.5f);
    EXPECT_FLOAT_EQ(quality.thresholds[TH_PQM_SECOND], 3.5f);
}

TEST_F(quality_test, MeasurePairReadsTheAveragingState) {
    settings.work.rate = 1000;
    settings.work.Wt_Av = WT_NO;
    settings.Reject_Mode = REJECT_NONE;
    settings.EP_channel = 1;  // A only
    settings.Time1 = 0;
    // At 1000 points per second, 0 to 4 ms spans the four points of a set.
    settings.Time2 = 4;
    ASSERT_EQ(averaging_begin(), 0);
    averaging_set_window();
    const float sets[2][4] = {{1, 3, 5, 7}, {3, 1, 7, 5}};
    for (const auto& set : sets) {
        // Channel B starts one set length after A, here at index 4.
        for (int i = 0; i < 4; ++i)
            avg.set[i] = avg.set[4 + i] = set[i];
        // The values are 5 and 7, as in first_pair, so the expected results are the same Fsp 8 and
        // SNR 4.
        const int16_t per_sweep[1] = {static_cast<int16_t>(set[2])};  // the single point 2
        take_single_point(per_sweep, per_sweep);
        average_set(0);
    }
    // Two sets complete a pair, and measure_pair needs the averaging to be between pairs.
    ASSERT_EQ(avg.half, 0);
    measure_pair(1, 0);
    EXPECT_NEAR(measure(0, QM_FSP), 8, 1e-5);
    EXPECT_NEAR(measure(0, QM_SNR), 4, 1e-5);
    EXPECT_NEAR(quality.ch[0].Nsp, 10 * std::log10(0.5), 1e-4);
    EXPECT_FLOAT_EQ(quality.clipped[CLIP_AQM_A], 8);
    EXPECT_FLOAT_EQ(quality.clipped[CLIP_AQM_B], 0);  // B is not recorded
    // The fixture's TearDown does not reset the averaging, so this test does it itself.
    averaging_reset();
}

}  // namespace
