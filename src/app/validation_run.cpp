// Whole ABR tests on the simulated subject for the validation run, with the stop rules read
// from the program's own stop-rule events.
#include "app/validation_run.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "acquisition/abr_run.h"
#include "acquisition/averaging.h"
#include "acquisition/quality.h"
#include "acquisition/sweep_file.h"
#include "acquisition/validation_stats.h"
#include "app/ini_reader.h"
#include "app/message_routes.h"
#include "app/start_up.h"
#include "base/run_state.h"
#include "base/settings.h"
#include "base/text_field.h"
#include "datafiles/abr_file.h"
#include "dsp/bridge.h"
#include "platform/card_counts.h"
#include "platform/find_on_path.h"
#include "platform/sim_card.h"
#include "platform/window.h"
#include "platform/window_headless.h"
#include "sim/sim_subject.h"
#include "sim/sim_subject_acoustics.h"
#include "sim/sim_subject_response.h"
#include "stimulus/stimulus.h"
#include "stimulus/stimulus_output.h"
#include "ui/events.h"
#include "ui/screen.h"

validation_setup validation;

namespace {

struct run_record {
    int row_key;                  // of the row prepared last
    int eeg;                      // the EEG channel
    std::vector<float> rn;        // residual noise by pair of the running test
    std::vector<float> looks[2];  // clipped Fsp and Fmp by pair of the running test
    int whole;                    // no early end
    int given_up;                 // the running test was ended for its rejected sets
    int file_mode;                // run mode of the next tests: real time, record, playback
    char file_name[sizeof settings.Record_File];
};
run_record vr;

// The events that stand for each rule's stop, on channels A and B.
constexpr int rule_events[4][2] = {
    {QE_AQM_A_FIRST, QE_AQM_B_FIRST},
    {QE_AQM_A_SECOND, QE_AQM_B_SECOND},
    {QE_PQM_A_FIRST, QE_PQM_B_FIRST},
    {QE_PQM_A_SECOND, QE_PQM_B_SECOND},
};

// The look values of a table's measure: 0 Fsp, 1 Fmp.
int table_values(const stop_table& t) {
    return t.measure == QM_FMP ? 1 : 0;
}

// The set pair at which table k's rule first fired in the running test, 0 while it has not.
int table_stop(int k, int before) {
    const stop_table& t = validation.tables[k];
    return first_look_reached(vr.looks[table_values(t)], t.min_sets, std::min(before, t.sets + 1),
                              t.threshold);
}

int all_rules_fired() {
    const int fixed = validation.fixed_count;
    if (fixed > 0 && quality.pairs < validation.fixed_pairs[fixed - 1]) return 0;
    for (const auto& e : rule_events)
        if (!event_occurred(e[vr.eeg])) return 0;
    for (int k = 0; k < validation.table_count; ++k) {
        // A fixed-length test has decided once its one look is past.
        const stop_table& t = validation.tables[k];
        if (t.spending == SPEND_END ? quality.pairs < t.sets
                                    : table_stop(k, quality.pairs + 1) == 0)
            return 0;
    }
    return quality.seq[vr.eeg].decision != 0;
}

// A test whose sets are nearly all rejected would never reach its maximum: it is given up after
// this many sets per set pair of the maximum.
constexpr int sets_per_pair_limit = 10;

// Every pass: notes the residual noise of each new pair, and ends the test once nothing is left
// to learn from it, or once it has been given up.
void watch_pass() {
    const int c = quality.pairs;
    if (c > 0 && c < static_cast<int>(vr.rn.size())) {
        vr.rn[size_t(c)] = quality.ch[vr.eeg].rn_nv;
        vr.looks[0][size_t(c)] = quality.clipped[vr.eeg ? CLIP_AQM_B : CLIP_AQM_A];
        vr.looks[1][size_t(c)] = quality.clipped[vr.eeg ? CLIP_PQM_B : CLIP_PQM_A];
    }
    if (quit_requested()) return;
    if (test.sets_collected + test.discarded_sets > sets_per_pair_limit * test.working_max) {
        vr.given_up = 1;
        request_quit();
    }
    // A playback that ran out would pause the test until an operator ends it.
    if (test.playback && sweep.at_end) request_quit();
    if (test.playback && !test.pacing_off && test.first_pass) headless_push_character('`');
    if (c > 0 && all_rules_fired() && vr.file_mode != RUN_RECORD && !vr.whole) request_quit();
}

// No question of a test is put to anyone; a recording overwrites the file of an earlier run.
int answer(int, const char* const*) {
    return vr.file_mode == RUN_RECORD;
}

// The peak level in dB peSPL that the subject hears from the n counts on output 1.
double heard_level(const int16_t* counts, int n, int rate) {
    const subject_options o = sim_subject_default_options();
    std::vector<int32_t> output(2 * size_t(n), 0), input(2 * size_t(n), 0);
    for (int i = 0; i < n; ++i)
        output[2 * size_t(i)] = static_cast<int32_t>(counts[i] * card_output_sample_per_count);
    const sim_segment s{output.data(), 2, input.data(), 2, n, 0, rate};
    probe_state probe{};
    probe_start(probe, o.physics, o.canal, o.mic_noise_db, rate, 1);
    std::vector<double> pa1(static_cast<size_t>(n)), pa2(static_cast<size_t>(n));
    probe_pressure(probe, s, 0, pa1.data());
    probe_pressure(probe, s, 1, pa2.data());
    return analyse_stimulus(s, pa1.data(), pa2.data()).level;
}

}  // namespace

int validation_rule_active(int rule) {
    if (rule >= RULE_TABLE_FIRST) return rule - RULE_TABLE_FIRST < validation.table_count;
    return rule >= 0;
}

int validation_use_table(const stop_table& table) {
    if (validation.table_count >= validation_tables) return 1;
    if (table.measure != QM_FSP && table.measure != QM_FMP) return 1;
    validation.tables[validation.table_count++] = table;
    return 0;
}

const char* validation_rule_measure(int rule) {
    if (rule >= RULE_TABLE_FIRST && rule - RULE_TABLE_FIRST < validation.table_count)
        return quality_names[validation.tables[rule - RULE_TABLE_FIRST].measure];
    if (rule == RULE_SEQUENTIAL) return "T2";
    return rule == RULE_FSP_FIRST || rule == RULE_FSP_SECOND ? "Fsp" : "Fmp";
}

int validation_rule_second(int rule) {
    return rule == RULE_FSP_SECOND || rule == RULE_FMP_SECOND;
}

int validation_open(const char* ini_file, const float* thresholds) {
    validation = validation_setup{};
    const start_status status = program_start({.ini_file = ini_file,
                                               .window = start_window::headless,
                                               .title = "evoka-validate",
                                               .cards = start_cards::simulated,
                                               .screen = true});
    if (ini_file && ini_file[0]) {
        char found[sizeof validation.ini_file];
        copy_text(found, ini_file);
        validation.ini_found = settings_file_found(found, sizeof found);
        if (!validation.ini_found) return 1;
        copy_text(validation.ini_file, found);
    }
    report_settings_notices(false);  // on standard error: no operator answers a box
    if (status == start_status::no_card) {
        std::fputs("The simulated card could not be selected.\n", stderr);
        return 1;
    }
    if (status != start_status::ready) {
        std::fputs("The headless screen could not be opened.\n", stderr);
        return 1;
    }

    settings.Signal_Type = 1;  // click
    settings.Masker_Type = 0;
    settings.Run_mode = RUN_REAL_TIME;
    settings.PQM_Stop = 0;
    settings.OK_Stop = 0;
    settings.RN_target = 0;
    settings.AQM = QM_FSP;
    settings.PQM = QM_FMP;
    settings.Stop_Table[0] = 0;  // VR1 and VR2 at every look: a table is a rule of its own
    if (thresholds) {
        settings.VR1 = thresholds[0];
        settings.VR2 = thresholds[1];
    }
    validation.thresholds[0] = settings.VR1;
    validation.thresholds[1] = settings.VR2;
    validation.rn_absent = settings.RN_absent;
    // The subject's probe microphone is on input A and its EEG on B: only the EEG is recorded,
    // since a click at the microphone would have every set rejected.
    if (settings.EP_channel & 2) settings.EP_channel = 2;
    validation.channel = settings.EP_channel & 2 ? 1 : 0;
    vr.eeg = validation.channel;
    test_set_question(answer);
    test_set_pass_observer(watch_pass);
    vr.file_mode = RUN_REAL_TIME;
    return 0;
}

void validation_close() {
    dsp_run(1);
    sim_override_config(sim_main_card(), nullptr);
    abr_run_reset();
    screen_close();
    window_close();
}

int validation_prepare(const char* preset, double nhl) {
    sim_subject_reset_options();
    if (sim_subject_set(sim_subject_options, "preset", preset) != 0) {
        std::fprintf(stderr, "Unknown subject preset %s.\n", preset);
        return 1;
    }
    vr.row_key = sim_subject_options.preset * 100000 + static_cast<int>(std::lround(nhl * 10));
    stim_apply_settings();
    test_working_copies();
    const int n = settings.work.size;
    stim_params.atten[0] = 0;
    if (stim_make(0) != 0) {
        std::fputs("The click could not be made.\n", stderr);
        return 1;
    }
    const double full_scale = heard_level(stim_buffer, n, settings.work.rate);
    const double wanted = nhl + sim_subject_default_options().physics.nhl_reference;
    const double atten = full_scale - wanted;
    if (atten < 0 || atten > stim_max_attenuation) {
        std::fprintf(stderr, "A click of %g dB nHL is out of the output's reach (%.1f dB nHL).\n",
                     nhl, full_scale - sim_subject_default_options().physics.nhl_reference);
        return 1;
    }
    out_atten[0] = static_cast<float>(atten);
    stim_params.atten[0] = out_atten[0];
    test_level = static_cast<float>(nhl);
    if (stim_prepare_output() != 0) {
        std::fprintf(stderr, "The click of %d points could not be loaded into the output.\n", n);
        return 1;
    }
    return 0;
}

int validation_sweep_file(int mode, const char* file_name) {
    vr.file_mode = mode;
    vr.file_name[0] = 0;
    if (mode == RUN_REAL_TIME) return 0;
    const std::size_t n = file_name ? std::strlen(file_name) : 0;
    if (n == 0 || n >= sizeof vr.file_name) return 1;
    copy_text(vr.file_name, file_name);
    return 0;
}

void validation_run_whole(int whole) {
    vr.whole = whole;
}

const std::vector<float>* validation_look_values(int measure) {
    return measure == 0 || measure == 1 ? &vr.looks[measure] : nullptr;
}

int validation_fixed_lengths(const std::vector<int>& pairs) {
    if (pairs.size() > size_t(validation_fixed_max)) return 1;
    for (size_t j = 0; j < pairs.size(); ++j)
        if (pairs[j] < 1 || (j > 0 && pairs[j] <= pairs[j - 1])) return 1;
    validation.fixed_count = static_cast<int>(pairs.size());
    std::copy(pairs.begin(), pairs.end(), validation.fixed_pairs);
    return 0;
}

uint64_t validation_seed(uint64_t seed, int index) {
    return sim_run_seed(sim_run_seed(seed, vr.row_key), index);
}

int validation_test(uint64_t seed, validation_outcome& out, int pqm_stop) {
    out = validation_outcome{};
    const sim_config config{sim_fast, "subject", seed};
    sim_override_config(sim_main_card(), &config);
    sim_card_reset(sim_main_card());
    clear_quit();
    vr.given_up = 0;
    vr.rn.assign(size_t(std::max<int>(0, settings.sets)) + 1, 0.0f);
    for (auto& v : vr.looks)
        v.assign(vr.rn.size(), 0.0f);
    settings.PQM_Stop = pqm_stop;
    settings.Run_mode = vr.file_mode;
    copy_text(settings.Record_File, vr.file_name);
    out.end_code = run_one_test(0);
    settings.Run_mode = RUN_REAL_TIME;
    settings.PQM_Stop = 0;
    clear_quit();
    if (test.bridge_failed || vr.given_up || avg.pairs <= 0) return 1;
    const int last = quality.pairs;
    if (last < static_cast<int>(vr.rn.size())) {
        vr.rn[size_t(last)] = quality.ch[vr.eeg].rn_nv;
        vr.looks[0][size_t(last)] = quality.clipped[vr.eeg ? CLIP_AQM_B : CLIP_AQM_A];
        vr.looks[1][size_t(last)] = quality.clipped[vr.eeg ? CLIP_PQM_B : CLIP_PQM_A];
    }

    for (int j = 0; j < validation.fixed_count; ++j) {
        const int p = validation.fixed_pairs[j];
        out.fixed_fsp[j] =
            p <= last && p < static_cast<int>(vr.looks[0].size()) ? vr.looks[0][size_t(p)] : 0.0f;
    }
    out.max_pairs = test.working_max;
    out.sweeps = settings.work.sweeps;
    out.sets_collected = test.sets_collected;
    out.seconds = static_cast<double>(test.sets_collected) * settings.work.sweeps *
                  settings.work.size / std::max(1, settings.work.rate);
    for (int r = 0; r < validation_rule_count; ++r) {
        if (r >= RULE_TABLE_FIRST) {
            if (!validation_rule_active(r)) continue;
            const stop_table& t = validation.tables[r - RULE_TABLE_FIRST];
            // Judged with the schedule of this run: the table's looks that fit. A fixed-length
            // test decides at its one look, at the maximum too.
            const int end = t.spending == SPEND_END ? 1 : 0;
            const int at =
                table_stop(r - RULE_TABLE_FIRST, std::min(out.max_pairs + end, t.sets + 1));
            out.detected[r] = at > 0 && at < out.max_pairs + end;
            // Without a detection a fixed-length test ends at its look.
            const int ends_at = end ? std::min(t.sets, out.max_pairs) : out.max_pairs;
            out.stop_pairs[r] = out.detected[r] ? at : std::min(last, ends_at);
        } else if (r == RULE_SEQUENTIAL) {
            // Its last stage ends at the maximum and decides there.
            const sequential_channel& s = quality.seq[vr.eeg];
            out.detected[r] = s.decision > 0;
            out.stop_pairs[r] = s.decision != 0 ? s.decision_pairs : std::min(last, out.max_pairs);
        } else {
            const int code = rule_events[r][vr.eeg];
            // At the maximum the maximum ends the test first: a rule there is no detection.
            const int at = event_occurred(code) ? abr.params.events[code].accepted_sets / 2 : 0;
            out.detected[r] = at > 0 && at < out.max_pairs;
            out.stop_pairs[r] = out.detected[r] ? at : std::min(last, out.max_pairs);
        }
        const int p = out.stop_pairs[r];
        out.rn_nv[r] = p < static_cast<int>(vr.rn.size()) ? vr.rn[size_t(p)] : 0.0f;
        const result_verdict v =
            verdict_of(out.detected[r] ? "rule" : nullptr, 0, out.rn_nv[r], settings.RN_absent);
        out.absent[r] = v.kind == VERDICT_NO_RESPONSE;
    }
    return 0;
}
