// Scoring of the suggested wave V on the simulated subject.
#include "app/suggest_check.h"

#include <algorithm>
#include <cmath>

#include "app/validation_run.h"
#include "datafiles/abr_file.h"
#include "review/result_trace.h"
#include "sim/sim_subject.h"
#include "sim/sim_subject_response.h"

double simulated_wave_v_ms(double nhl) {
    subject_options drawn{};
    subject_hearing hearing{};
    sim_subject_individual(sim_subject_options, drawn, hearing);
    if (!hearing.responds) return 0;
    stimulus_analysis click{};
    click.kind = STIMULUS_CLICK;
    click.level = nhl + hearing.nhl_reference;
    click.masker_spl = no_masker;
    const abr_waves w = model_waves(click, hearing, false);
    return w.peak[WAVE_V].amplitude_uv > 0 ? w.peak[WAVE_V].latency_ms : 0;
}

int suggest_check_row(const char* preset, double nhl, int tests, uint64_t seed,
                      const norm_tables& norms, double tolerance_ms, suggest_row& out) {
    out = suggest_row{};
    out.level_nhl = nhl;
    out.tolerance_ms = tolerance_ms;
    if (validation_prepare(preset, nhl) != 0) return 1;
    out.truth_ms = simulated_wave_v_ms(nhl);
    double error_sum = 0, signed_sum = 0;
    for (int i = 0; i < tests; ++i) {
        validation_outcome outcome{};
        if (validation_test(validation_seed(seed, i), outcome) != 0) return 1;
        const peak_suggestion s = suggest_for_result(abr, validation.channel, nhl, 0, norms);
        ++out.tests;
        if (!s.found) continue;
        ++out.suggested;
        const double ms = (s.wave_v - abr.params.peak_marks[0]) * 1000.0 / abr.header.rate;
        const double error = std::fabs(ms - out.truth_ms);
        error_sum += error;
        signed_sum += ms - out.truth_ms;
        out.max_error_ms = std::max(out.max_error_ms, error);
        if (out.truth_ms > 0 && error <= tolerance_ms) ++out.within;
    }
    out.mean_error_ms = out.suggested ? error_sum / out.suggested : 0;
    out.bias_ms = out.suggested ? signed_sum / out.suggested : 0;
    return 0;
}
