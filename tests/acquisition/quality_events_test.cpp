// Stop-rule events, their slots, the history block, the restart, the end codes and the template.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "acquisition/averaging.h"
#include "app/scratch_dir.h"
#include "quality_fixture.h"

namespace {

// Runs the quality measures on pairs with known results, or records events by hand, and checks
// what follows: event bits and slots, history entries, the restart, end codes, verdict texts and
// the stored template. Measured pairs go through the fixture's add, which updates the sums and
// calls measure_pair_of; the tests of codes and texts call record_event directly. The state sits
// in the globals quality, abr, avg and settings, so table rows begin with start or quality_begin
// to drop the events of the row before. An event's code is both its bit number and its slot index.
int bits() {
    return static_cast<uint16_t>(abr.params.event_bits);
}
// Code n is bit n, so {1} gives 2 and {2, 7, 9} gives 4 + 128 + 512 = 644; an empty list gives 0.
int bits_of(std::initializer_list<int> codes) {
    int b = 0;
    for (int c : codes)
        b |= 1 << c;
    return b;
}

// With VR1 = 4 and VR2 = 8 the first pair gives Fsp 8 and SNR 4 on both channels.
TEST_F(quality_test, ThresholdEventsFireAtOrAboveAndFillTheirSlots) {
    struct {
        const char* name;
        int aqm, pqm, min_sets, most_pairs, recorded_b;
        int expected;
    } cases[] = {
        {"both_thresholds_at_once", QM_SNR, QM_FSP, 1, 100, 1, bits_of({2, 3, 7, 8, 9, 10})},
        {"aqm_second_too", QM_FSP, QM_SNR, 1, 100, 1, bits_of({2, 3, 4, 5, 7, 8})},
        {"only_channel_a", QM_SNR, QM_FSP, 1, 100, 0, bits_of({2, 7, 9})},
        {"min_sets_above_sets", QM_SNR, QM_FSP, 5, 1, 1, bits_of({1})},
        {"max_pairs_and_thresholds", QM_SNR, QM_FSP, 1, 1, 1, bits_of({1, 2, 3, 7, 8, 9, 10})},
        {"working_maximum_raised", QM_SNR, QM_FSP, 2, 32000, 1, 0},
    };
    // With Fsp as AQM, 8 reaches both VR1 and VR2 and sets codes 2 to 5, while SNR 4 as PQM
    // reaches just VR1 and sets 7 and 8. With the measures swapped, the AQM stops at 2 and 3 and
    // the PQM sets 7 to 10.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start(c.aqm, c.pqm);
        settings.VR1 = 4;
        settings.VR2 = 8;
        // The thresholds are derived from VR1 and VR2 in this call, so the two settings must be in
        // place before it.
        quality_set_thresholds();
        // One pair satisfies Min_Sets 1 but not 2 or 5, and until then the threshold events stay
        // off. The maximum does not wait for it: with Min_Sets 5 and a maximum of 1, code 1 fires
        // alone.
        settings.Min_Sets = c.min_sets;
        settings.work.sets = c.most_pairs;
        sets_collected_ = 3;
        clock_advance(1500);
        set_pair b = first_pair();
        add(first_pair(), &b, c.recorded_b);
        EXPECT_EQ(bits(), c.expected);
        for (int code = 1; code < abr_event_slots; ++code) {
            const abr_event& e = abr.params.events[code];
            // The shift binds tighter than the mask, so this tests the bit numbered code. The slot
            // of an event that did not fire must still be empty.
            if (!(c.expected >> code & 1)) {
                EXPECT_EQ(e.accepted_sets, 0) << code;
                continue;
            }
            EXPECT_EQ(e.time_ms, 1500) << code;
            // One pair counts as two accepted sets, whereas sets_collected is the driver's own
            // count, here 3.
            EXPECT_EQ(e.accepted_sets, 2) << code;
            EXPECT_EQ(e.sets_collected, 3) << code;
            EXPECT_FLOAT_EQ(e.PQM_A, quality.clipped[CLIP_PQM_A]) << code;
            EXPECT_FLOAT_EQ(e.AQM_B, quality.clipped[CLIP_AQM_B]) << code;
        }
    }
}

TEST_F(quality_test, AnEventIsRecordedOnlyTheFirstTime) {
    quality_begin(0);
    clock_advance(10);
    // record_event copies the clipped values it finds at the call, so the value is planted first.
    // The 9 planted later must not replace this 5.
    quality.clipped[CLIP_PQM_A] = 5;
    record_event(QE_PQM_A_FIRST, 0, 40000, 70000);
    const abr_event first = abr.params.events[QE_PQM_A_FIRST];
    EXPECT_EQ(first.accepted_sets, 32767);  // counts saturate
    EXPECT_EQ(first.sets_collected, 32767);
    clock_advance(10);
    quality.clipped[CLIP_PQM_A] = 9;
    record_event(QE_PQM_A_FIRST, 0, 2, 2);
    EXPECT_EQ(abr.params.events[QE_PQM_A_FIRST].time_ms, 10);
    EXPECT_FLOAT_EQ(abr.params.events[QE_PQM_A_FIRST].PQM_A, 5);
    // Codes 12 and -1 have no slot, so both calls must leave the bits unchanged.
    record_event(12, 0, 1, 1);
    record_event(-1, 0, 1, 1);
    EXPECT_EQ(bits(), bits_of({QE_PQM_A_FIRST}));
}

TEST_F(quality_test, RestartKeepsEventsAndHistoryButClearsTheRest) {
    start(QM_SNR, QM_FSP, 8);
    settings.VR1 = 4;
    settings.VR2 = 8;
    quality_set_thresholds();
    set_pair p = first_pair();
    // add reads size values from both vectors, so the four-point pair is padded to 8; shorter
    // vectors would be read past their end.
    p.first.resize(8, 0);
    p.second.resize(8, 0);
    add(p);
    add(p);
    const int before = bits();
    const abr_event slot = abr.params.events[QE_PQM_A_SECOND];
    const int capacity = history_capacity();  // 3 x 8 / 8
    ASSERT_EQ(capacity, 3);
    // The history is a row of arrays, each capacity words long. Array 4 holds the PQM of A, and +
    // 1 picks the entry of the second pair.
    const int16_t second_entry = abr.history[4 * capacity + 1];
    EXPECT_NE(second_entry, 0);
    // No template was taken here; the status is planted so that its clearing by the restart can be
    // seen.
    abr.template_status = 3;

    quality_restart();
    EXPECT_EQ(quality.ch[0].S, 0);
    EXPECT_EQ(quality.ch[0].measures[QM_FSP], 0);
    EXPECT_EQ(quality.clipped[CLIP_PQM_A], 0);
    EXPECT_EQ(abr.template_status, 0);
    EXPECT_EQ(bits(), before);

    // The first pair after the restart overwrites the first entry only.
    sums_.assign(sums_.size(), 0.0f);
    // The sums, weights and pair count belong to the fixture, out of reach of quality_restart.
    // Clearing them makes the next add pair 1, which writes history entry 0.
    W_[0] = W_[1] = 0;
    pairs_ = 0;
    set_pair q = second_pair();
    q.first.resize(8, 0);
    q.second.resize(8, 0);
    add(q);
    EXPECT_EQ(abr.history[4 * capacity + 1], second_entry);
    EXPECT_EQ(abr.history[4 * capacity], history_measure_word(quality.clipped[CLIP_PQM_A]));
    EXPECT_EQ(abr.params.events[QE_PQM_A_SECOND].time_ms, slot.time_ms);
    EXPECT_EQ(end_code(), 0);
    settings.PQM_Stop = 2;
    EXPECT_EQ(end_code(), 7);  // an event from before the restart still ends the test
}

TEST_F(quality_test, HistoryLayoutCapacityAndLastEntry) {
    for (int make_template : {1, 0}) {
        SCOPED_TRACE(make_template);
        start(QM_FSP, QM_FMP, 16);
        settings.Make_Template = make_template;
        const int capacity = history_capacity();
        // Size 16 gives 3 x 16 / 8 = 6 entries with Make_Template on and 16 / 8 = 2 with it off.
        EXPECT_EQ(capacity, make_template ? 6 : 2);
        set_pair p = first_pair();
        p.first.resize(16, 0);
        p.second.resize(16, 0);
        for (int pair = 1; pair <= 8; ++pair) {
            add(p);
            // Once the arrays are full, later pairs overwrite the last entry. With capacity 6,
            // pairs 1 to 6 fill entries 0 to 5, and pairs 7 and 8 both land in entry 5.
            const int h = std::min(pair - 1, capacity - 1);
            const int16_t expected[8] = {
                history_measure_word(quality.clipped[CLIP_AQM_A]),
                history_level_word(quality.ch[0].Nsp),
                history_measure_word(quality.clipped[CLIP_AQM_B]),
                history_level_word(quality.ch[1].Nsp),
                history_measure_word(quality.clipped[CLIP_PQM_A]),
                history_level_word(quality.ch[0].Nav),
                history_measure_word(quality.clipped[CLIP_PQM_B]),
                history_level_word(quality.ch[1].Nav),
            };
            for (int k = 0; k < 8; ++k)
                EXPECT_EQ(abr.history[k * capacity + h], expected[k]) << pair << " " << k;
        }
        // Nothing beyond the eight arrays.
        EXPECT_EQ(abr.history[8 * capacity], 0);
    }
}

TEST_F(quality_test, EndCodesInTheirOrderWithTexts) {
    struct {
        std::initializer_list<int> events;
        int ok_stop, pqm_stop;
        float rn_target;
        int code;
        const char* text;
    } cases[] = {
        {{}, 1, 1, 0, 0, "Terminated for unknown reason."},
        {{6, 1, 0}, 1, 0, 0, 1, "Terminated because operator quit."},
        {{1, 0, 7}, 1, 1, 0, 2, "Terminated because max. sweeps reached."},
        {{0, 7}, 1, 1, 0, 5, "Terminated with operator OK."},
        {{0, 7}, 0, 1, 0, 6, "Terminated with VR1 on A."},
        {{0}, 2, 0, 0, 0, "Terminated for unknown reason."},
        {{9}, 0, 2, 0, 7, "Terminated with VR2 on A."},
        {{8}, 0, 3, 0, 8, "Terminated with VR1 on B."},
        {{10}, 0, 4, 0, 9, "Terminated with VR2 on B."},
        {{9, 10, 8}, 0, 1, 0, 0, "Terminated for unknown reason."},
        {{11}, 0, 0, 40, 10, "Terminated with residual noise target."},
        {{11}, 0, 0, 0, 0, "Terminated for unknown reason."},
        {{11, 9}, 0, 2, 40, 7, "Terminated with VR2 on A."},
    };
    // The order is quit, maximum, operator OK, PQM, residual noise, whatever the order of
    // recording. Event 0 counts with OK_Stop 1 but not 2, and event 11 needs a target above 0.
    // PQM_Stop 1 to 4 watches events 7, 9, 8 and 10 in turn, so {9, 10, 8} with mode 1 ends
    // nothing.
    for (const auto& c : cases) {
        // Without this the events of earlier rows would remain, and the quit event of the second
        // row would decide the later ones.
        quality_begin(0);
        for (int e : c.events)
            record_event(e, 0, 1, 1);
        settings.OK_Stop = c.ok_stop;
        settings.PQM_Stop = c.pqm_stop;
        settings.RN_target = c.rn_target;
        EXPECT_EQ(end_code(), c.code) << c.text;
        char text[64];
        termination_text(end_code(), text, sizeof text);
        EXPECT_STREQ(text, c.text);
    }
    EXPECT_STREQ(end_code_text(3), "for unknown reason");
}

TEST_F(quality_test, EachEndCodeComesFromItsEventAlone) {
    for (int code : {1, 2, 5, 6, 7, 8, 9, 10}) {
        quality_begin(0);
        record_event(end_code_event(code), 0, 1, 1);
        settings.OK_Stop = 1;
        // Codes 6 to 9 need PQM_Stop 1 to 4: code 7 gives mode 2, which watches event 9. The noise
        // target can stay on throughout, as it has no effect without its event.
        settings.PQM_Stop = code >= 6 && code <= 9 ? code - 5 : 0;
        settings.RN_target = 40;
        EXPECT_EQ(end_code(), code);
    }
    // Codes without an event of their own map to -1.
    EXPECT_EQ(end_code_event(0), -1);
    EXPECT_EQ(end_code_event(3), -1);
}

TEST_F(quality_test, ResidualNoiseTargetNeedsEveryRecordedChannel) {
    // The first pair leaves 1000 nV on A; B, with a wider difference, about 1800 nV.
    set_pair noisy_b = first_pair();
    // The second set {3, 1, 7, 5} becomes {2, -2, 10, 6}. Half the differences from the first set
    // are then {-0.5, 2.5, -2.5, 0.5}, with variance 3.25 against 1 on A, and the root 1.80 gives
    // the 1800 nV.
    for (float& v : noisy_b.second)
        v = 2 * v - 4;  // dif doubled around the same mean
    struct {
        const char* name;
        float target;
        int recorded_b, min_sets;
        bool fires;
    } cases[] = {
        {"off", 0, 1, 1, false},          {"a_only_at_target", 1000, 0, 1, true},
        {"a_below", 999, 0, 1, false},    {"b_above", 1000, 1, 1, false},
        {"both_below", 3000, 1, 1, true}, {"before_min_sets", 3000, 1, 2, false},
    };
    // The target is inclusive, so 1000 nV meets 1000 but not 999. B blocks the event when it is
    // recorded, as in b_above, and is ignored otherwise.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start(QM_FSP, QM_SNR);
        settings.RN_target = c.target;
        settings.Min_Sets = c.min_sets;
        add(first_pair(), &noisy_b, c.recorded_b);
        EXPECT_NEAR(quality.ch[0].rn_nv, 1000, 0.01);
        EXPECT_EQ(event_occurred(QE_RN_TARGET), c.fires ? 1 : 0);
        EXPECT_EQ(end_code(), c.fires ? 10 : 0);
    }
}

TEST_F(quality_test, EveryTestEndsWithAVerdict) {
    stop_table table{};  // in force: the second threshold of the last look is 4.0137
    struct {
        int code;
        float rn_a, rn_b;
        int recorded_b;
        const stop_table* table;
        const char* text;
    } cases[] = {
        {9, 40, 30, 1, nullptr, "Response present (Fmp >= 3 on B, at 600 sweeps)"},
        {6, 40, 30, 1, nullptr, "Response present (Fmp >= 2 on A, at 200 sweeps)"},
        {9, 40, 30, 1, &table, "Response present (Fmp table >= 4.01 on B, at 600 sweeps)"},
        {8, 40, 30, 1, &table, "Response present (Fmp >= 2 on B, at 200 sweeps)"},
        {2, 20, 24.9f, 1, nullptr, "No response: residual noise 24.9 nV <= 25.0 nV"},
        {2, 25, 0, 0, nullptr, "No response: residual noise 25.0 nV <= 25.0 nV"},
        {1, 20, 31, 1, nullptr, "Inconclusive: residual noise 31.0 nV above 25.0 nV"},
        {10, 20, 31, 0, nullptr, "No response: residual noise 20.0 nV <= 25.0 nV"},
        {2, 0, 0, 1, nullptr, "Inconclusive: residual noise 0.0 nV above 25.0 nV"},
    };
    // A PQM code reports the threshold and the sweeps of its own event. Other codes go by the
    // noisiest recorded channel, where exactly RN_absent still means no response but a residual
    // noise of 0 is inconclusive.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        quality_begin(0);
        settings.work.PQM = QM_FMP;
        settings.VR1 = 2;
        settings.VR2 = 3;
        settings.RN_absent = 25;
        quality_set_thresholds();
        quality.table = c.table;
        // This has to follow quality_set_thresholds, which would overwrite it. The table governs
        // the second threshold alone: code 8, a first threshold, still reports the plain VR1 of 2.
        if (c.table) quality.thresholds[TH_PQM_SECOND] = 4.0137f;
        record_event(QE_PQM_A_FIRST, 0, 5, 10);
        record_event(QE_PQM_B_FIRST, 0, 5, 10);
        // At 20 sweeps per set, these 30 sets give the 600 sweeps in the text, and the 10 sets of
        // the first-threshold events give 200.
        record_event(QE_PQM_B_SECOND, 0, 15, 30);
        // No pair is measured here, so the flags and noise levels that measuring would leave are
        // set by hand.
        quality.recorded[0] = 1;
        quality.recorded[1] = c.recorded_b;
        quality.ch[0].rn_nv = c.rn_a;
        quality.ch[1].rn_nv = c.rn_b;
        char text[96];
        verdict_text(quality_verdict(c.code, 20), text, sizeof text);
        EXPECT_STREQ(text, c.text);
        // The table is local to this test, and the global quality must not keep its address after
        // the test body ends.
        quality.table = nullptr;
    }
}

class quality_template_test : public quality_test {
  protected:
    // As a member it exists before SetUp runs and is removed after TearDown, once per test.
    scratch_dir dir_;
};

TEST_F(quality_template_test, TakenOnceByStatusAndStoredScaled) {
    struct {
        const char* name;
        std::initializer_list<int> events;
        int make_template;
        int status;
    } cases[] = {
        {"operator_first", {9, 10, 0}, 0, 3},
        {"pqm_a", {10, 9}, 0, 1},
        {"pqm_b", {10}, 0, 2},
        {"nothing_yet", {7, 8}, 0, 0},
        {"make_template_on", {9}, 1, 0},
    };
    // The operator's event outranks the PQM of A, and A outranks B. First-threshold events, 7 and
    // 8, do not trigger a template, and with Make_Template on none is taken here.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start(QM_FSP, QM_FMP, 4, 2);
        averaging_reset();
        abr.size = 4;
        abr.sweeps = 2;
        settings.work.Wt_Av = WT_VAR;
        settings.Make_Template = c.make_template;
        for (int i = 0; i < 4; ++i) {
            abr.A1[i] = 100.0f * (i + 1);
            abr.A2[i] = -50.0f * (i + 1);
            abr.B1[i] = 10.0f * (i + 1);
            abr.B2[i] = 30.0f;
        }
        avg.W_A = 16;  // 3 pairs x 2 sweeps = 6 plain: A scaled by 6/16
        avg.W_B = 3;   // B by 2
        for (int e : c.events)
            record_event(e, 0, 3, 6);

        token_file* work = tcreate("out.abr");
        ASSERT_NE(work, nullptr);
        // The records must be laid out before take_template can store into them.
        ASSERT_EQ(layout_abr(*work, abr_records), 0);
        EXPECT_EQ(take_template(work, 3), c.status);
        EXPECT_EQ(take_template(work, 3), 0);  // once per test
        EXPECT_EQ(abr.template_status, c.status);
        EXPECT_EQ(abr.header.template_pairs, c.status ? 3 : 0);
        // Scaling applies to what is stored: memory keeps 400 while the file gets 400 x 6 / 16 =
        // 150.
        EXPECT_FLOAT_EQ(abr.A1[3], 400);  // the running sums are untouched
        tclose(work);
        if (!c.status) continue;

        token_file* file = topen("out.abr");
        ASSERT_NE(file, nullptr);
        std::vector<float> got(4);
        const float* sums[4] = {abr.A1, abr.A2, abr.B1, abr.B2};
        const double scale[4] = {6.0 / 16, 6.0 / 16, 2, 2};
        for (int r = 0; r < 4; ++r) {
            // Records 7 to 10 hold A1, A2, B1 and B2 in that order.
            ASSERT_EQ(load_record(*file, 7 + r, got.data()), 0);
            for (int i = 0; i < 4; ++i)
                EXPECT_NEAR(got[i], sums[r][i] * scale[r], 1.0) << r << " " << i;
        }
        tclose(file);
    }
}

TEST_F(quality_test, TemplateAfterRestartMayBeTakenAgain) {
    settings.Make_Template = 0;
    record_event(QE_PQM_A_SECOND, 0, 1, 2);
    // With a null file the template is still taken as far as status and pair count go.
    EXPECT_EQ(take_template(nullptr, 1), 1);
    EXPECT_EQ(take_template(nullptr, 2), 0);
    quality_restart();
    // The restart clears the template status but keeps the event, so the same event triggers a
    // second template, now noted with 2 pairs.
    EXPECT_EQ(take_template(nullptr, 2), 1);
    EXPECT_EQ(abr.header.template_pairs, 2);
}

}  // namespace
