// The quality measures, noise levels, history, stop-rule events, end code and template.
#include "acquisition/quality.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <vector>

#include "acquisition/averaging.h"
#include "base/settings.h"
#include "datafiles/abr_file.h"
#include "datafiles/result_math.h"
#include "numeric/cgst_boundaries.h"
#include "numeric/sequential_test.h"
#include "platform/clock.h"

quality_state quality;

const char* const quality_names[quality_measure_count] = {"Fsp", "Scor", "Repr", "SNR", "Fmp"};

namespace {

constexpr double tiny = 1e-40;      // below this a level is the floor
constexpr double unrelated = 1e-9;  // the correlation of "TEMPLATE" and of degenerate data

// Correlation coefficient of x and y over the window; `degenerate` when either variance (or,
// with need_covariance, the covariance) is not above 0.
double correlation(const pair_moments& s, int need_covariance, double degenerate) {
    if (s.n <= 0) return degenerate;
    const double n = s.n;
    const double vx = s.xx / n - (s.x / n) * (s.x / n);
    const double vy = s.yy / n - (s.y / n) * (s.y / n);
    const double cov = s.xy / n - (s.x / n) * (s.y / n);
    if (!(vx > 0) || !(vy > 0) || (need_covariance && !(cov > 0))) return degenerate;
    return cov / (std::sqrt(vx) * std::sqrt(vy));
}

int measure_index(int m) {
    return m >= 0 && m < quality_measure_count ? m : QM_FSP;
}

// The multi-point noise of one channel after the c-th pair; updates its accumulators.
double multi_point_noise(quality_channel& q, const pair_channel& p, const pair_input& in, int c) {
    const int points = std::clamp(settings.Nmp, 1, mp_points_max);
    const int step = in.size / points;
    const double two_w = 2.0 * p.W;
    double mean = 0;
    for (int k = 0; k < points; ++k) {
        double a = 0, b = 0;
        if (points == 1) {
            a = p.w * p.sp_first;
            b = p.w * p.sp_second;
        } else {
            const int at = step / 2 + k * step;
            if (at >= 0 && at < in.size) {
                a = p.w * p.first[at];
                b = p.w * p.second[at];
            }
        }
        q.mp_sum[k] += a + b;
        q.mp_sq[k] += (a + b) * (a + b);
        if (two_w > 0) {
            double t = c * q.mp_sq[k] / (two_w * two_w);
            if (c > 1) t -= (q.mp_sum[k] / two_w) * (q.mp_sum[k] / two_w);
            mean += t;
        }
    }
    mean /= points;
    return std::max(0.0, mean) / c;
}

void measure_channel(quality_channel& q, const pair_channel& p, const pair_input& in, int c,
                     double G) {
    const double N = 2.0 * c * in.sweeps;
    const double two_w = 2.0 * p.W;

    // Single point.
    q.S += p.w * (p.sp_first + p.sp_second);
    q.Q += p.w * p.w * (p.sq_first + p.sq_second);
    q.var_sp = two_w > 0 ? (q.Q * N - q.S * q.S) / (two_w * two_w) : 0;

    // Window: the average and the plus-minus estimate are (S1 +- S2) / 2W.
    const int from = std::clamp(in.window_first, 0, in.size);
    const int to = std::clamp(in.window_end, from, in.size);
    const pair_moments s = pair_moments_of(p.s1, p.s2, from, to);
    if (s.n > 0 && two_w > 0) {
        q.var_avg = averaged_variance(s, p.W);
        q.var_dif = plus_minus_variance(s, p.W);
    }

    float* m = q.measures;
    m[QM_FSP] = static_cast<float>(q.var_sp > 0 ? q.var_avg / q.var_sp * N : 0);
    m[QM_SNR] = static_cast<float>(q.var_dif > 0 ? q.var_avg / q.var_dif : 0);

    q.Nsp = static_cast<float>(db10_floor(N > 0 ? q.var_sp / N : 0) - G);
    q.Nav = static_cast<float>(db10_floor(q.var_dif) - G);
    const double nv = nanovolts_per_count(settings.AD_sensitivity, amp_gain_number());
    q.rn_nv = static_cast<float>(nv > 0 && q.var_dif > 0 ? std::sqrt(q.var_dif) * nv : 0);

    if (measure_in_use(QM_REPR)) m[QM_REPR] = static_cast<float>(correlation(s, 0, 0) * 100);
    if (measure_in_use(QM_SCOR) || measure_in_use(QM_FMP)) {
        const double noise = multi_point_noise(q, p, in, c);
        m[QM_FMP] = static_cast<float>(noise > 0 ? q.var_avg / noise : 0);
        q.Nav = static_cast<float>(db10_floor(noise) - G);
    }
    if (measure_in_use(QM_SCOR)) {
        const double r = settings.Correlate_With == 1 ? correlation(s, 1, unrelated) : unrelated;
        m[QM_SCOR] = static_cast<float>(r * m[QM_FMP]);
    }
}

void store_history(int c) {
    const int capacity = history_capacity();
    if (capacity <= 0) return;
    const int h = std::min(c - 1, capacity - 1);
    if (h < 0) return;
    const quality_channel& a = quality.ch[0];
    const quality_channel& b = quality.ch[1];
    const int16_t words[8] = {
        history_measure_word(quality.clipped[CLIP_AQM_A]), history_level_word(a.Nsp),
        history_measure_word(quality.clipped[CLIP_AQM_B]), history_level_word(b.Nsp),
        history_measure_word(quality.clipped[CLIP_PQM_A]), history_level_word(a.Nav),
        history_measure_word(quality.clipped[CLIP_PQM_B]), history_level_word(b.Nav),
    };
    for (int k = 0; k < 8; ++k)
        abr.history[k * capacity + h] = words[k];
}

void threshold_events(int c, int sets_collected) {
    auto reached = [](int clip, int threshold) {
        return quality.clipped[clip] >= quality.thresholds[threshold];
    };
    struct rule {
        int channel, clip, threshold, code;
    };
    static const rule rules[] = {
        {0, CLIP_AQM_A, TH_AQM_FIRST, QE_AQM_A_FIRST},
        {0, CLIP_AQM_A, TH_AQM_SECOND, QE_AQM_A_SECOND},
        {0, CLIP_PQM_A, TH_PQM_FIRST, QE_PQM_A_FIRST},
        {0, CLIP_PQM_A, TH_PQM_SECOND, QE_PQM_A_SECOND},
        {1, CLIP_AQM_B, TH_AQM_FIRST, QE_AQM_B_FIRST},
        {1, CLIP_AQM_B, TH_AQM_SECOND, QE_AQM_B_SECOND},
        {1, CLIP_PQM_B, TH_PQM_FIRST, QE_PQM_B_FIRST},
        {1, CLIP_PQM_B, TH_PQM_SECOND, QE_PQM_B_SECOND},
    };
    for (const rule& r : rules)
        if (quality.recorded[r.channel] && reached(r.clip, r.threshold))
            record_event(r.code, quality.start_ms, c, sets_collected);
}

void residual_noise_event(int c, int sets_collected) {
    if (!(settings.RN_target > 0)) return;
    int recorded = 0;
    for (int k = 0; k < 2; ++k) {
        if (!quality.recorded[k]) continue;
        const float rn = quality.ch[k].rn_nv;
        if (!(rn > 0) || rn > settings.RN_target) return;
        ++recorded;
    }
    if (recorded) record_event(QE_RN_TARGET, quality.start_ms, c, sets_collected);
}

// The bin means of the current stage's sets, one row of quality.bins per set, by channel.
std::vector<double> stage_rows[2];

void sequential_begin() {
    for (int k = 0; k < 2; ++k) {
        quality.seq[k] = sequential_channel{};
        quality.seq[k].p = 1;
        stage_rows[k].clear();
    }
}

void add_bin_means(std::vector<double>& rows, const float* set, int size) {
    const double per_bin = sequential_bin_ms * 0.001 * settings.work.rate;
    for (int j = 0; j < quality.bins; ++j) {
        const int from = quality.bin_origin + static_cast<int>(std::lround(j * per_bin));
        const int to =
            std::min(size, quality.bin_origin + static_cast<int>(std::lround((j + 1) * per_bin)));
        double sum = 0;
        for (int i = from; i < to; ++i)
            sum += set[i];
        rows.push_back(to > from ? sum / (to - from) : 0);
    }
}

// The pair's two sets into the stage; at the stage's end its T^2 and the boundaries.
void sequential_pair(int k, const pair_channel& p, const pair_input& in, int c) {
    sequential_channel& s = quality.seq[k];
    if (quality.stage_pairs <= 0 || s.decision != 0 || !p.first || !p.second) return;
    std::vector<double>& rows = stage_rows[k];
    add_bin_means(rows, p.first, in.size);
    add_bin_means(rows, p.second, in.size);
    if (c % quality.stage_pairs != 0) return;
    hotelling_result r{};
    const int n = static_cast<int>(rows.size()) / quality.bins;
    hotelling_t2(rows.data(), n, quality.bins, r);
    rows.clear();
    s.stage += 1;
    s.f = r.f;
    s.p = r.p;
    s.sum += -2 * std::log(std::max(r.p, 1e-300));
    s.decision = cgst_decision(quality.design, s.stage, s.sum);
    if (s.decision != 0) s.decision_pairs = c;
}

void clear_accumulators() {
    quality.ch[0] = quality_channel{};
    quality.ch[1] = quality_channel{};
    std::fill(std::begin(quality.clipped), std::end(quality.clipped), 0.0f);
    quality.pairs = 0;
    abr.template_status = 0;
    sequential_begin();
}

int16_t saturated(long long v) {
    return static_cast<int16_t>(std::clamp<long long>(v, -32768, 32767));
}

}  // namespace

float clip_measure(double value) {
    if (!(value > 0)) return 0.0f;
    return value > 99.9 ? 99.9f : static_cast<float>(value);
}

double db20_floor(double x) {
    return x < tiny || std::isnan(x) ? -800.0 : 20.0 * std::log10(x);
}
double db10_floor(double x) {
    return x < tiny || std::isnan(x) ? -400.0 : 10.0 * std::log10(x);
}

int history_capacity() {
    const int records = settings.Make_Template ? 3 : 1;
    return records * std::clamp(settings.work.size, 0, token_max_words) / 8;
}

int16_t history_measure_word(double value) {
    if (std::isnan(value)) return 0;
    return static_cast<int16_t>(std::trunc(std::clamp(value, -32.0, 32.0) * 100));
}
int16_t history_level_word(double level) {
    if (std::isnan(level)) return 0;
    return static_cast<int16_t>(std::trunc(std::clamp(level, -320.0, 320.0) * 10));
}

int measure_in_use(int measure) {
    return settings.work.AQM == measure || settings.work.PQM == measure;
}

void quality_set_thresholds() {
    auto set = [](int measure, int first, int second) {
        const int repr = measure_index(measure) == QM_REPR;
        quality.thresholds[first] = repr ? settings.repr1 * 100 : settings.VR1;
        quality.thresholds[second] = repr ? settings.repr2 * 100 : settings.VR2;
    };
    set(settings.work.AQM, TH_AQM_FIRST, TH_AQM_SECOND);
    set(settings.work.PQM, TH_PQM_FIRST, TH_PQM_SECOND);
}

const cgst_design& sequential_design(int stages) {
    static cgst_design computed{};
    static const cgst_design none{};
    if (stages == cgst_published_design().stages) return cgst_published_design();
    if (computed.stages != stages &&
        cgst_make_design(stages, 0.01, nullptr, cgst_published_futility(), computed) != 0)
        return none;
    return computed;
}

sequential_layout sequential_layout_of(int stage_pairs, int sets) {
    const int published = cgst_published_design().stages;
    if (stage_pairs <= 0) return {published, std::max(0, sets) / published};
    return {std::min(cgst_max_stages, std::max(0, sets) / stage_pairs), stage_pairs};
}

void sequential_plan(int origin) {
    const sequential_layout layout = sequential_layout_of(settings.Stage_Pairs, settings.work.sets);
    const int pairs = layout.pairs;
    quality.design = sequential_design(layout.stages);
    const double per_bin = sequential_bin_ms * 0.001 * settings.work.rate;
    quality.bin_origin = std::clamp(origin, 0, std::max(0, settings.work.size));
    const int room = settings.work.size - quality.bin_origin;
    quality.bins = per_bin >= 1 ? std::min(sequential_bins, static_cast<int>(room / per_bin)) : 0;
    const int fits = quality.design.stages > 0 && quality.bins > 0 && 2 * pairs > quality.bins + 1;
    quality.stage_pairs = fits ? pairs : 0;
}

void quality_use_table(const stop_table* table) {
    quality.table = table;
    quality_set_thresholds();
}

void quality_begin(long long start_ms) {
    quality_reset();
    quality.start_ms = start_ms;
    sequential_plan(avg.window.first);
    sequential_begin();
    quality_set_thresholds();
    abr.params.event_bits = 0;
    std::fill(std::begin(abr.params.events), std::end(abr.params.events), abr_event{});
    abr.header.template_pairs = 0;
    abr.header.noise_label = 0;
    std::fill(abr.history, abr.history + abr_history_words, int16_t{0});
}

void quality_restart() {
    clear_accumulators();
}

void measure_pair_of(const pair_input& in, int c, int sets_collected) {
    if (c < 1) return;
    const double G = db20_floor(amp_gain_number() * settings.AD_sensitivity * 0.000001);
    quality.noise_label = measure_in_use(QM_SCOR) || measure_in_use(QM_FMP)
                              ? noise_label_multi_point
                              : noise_label_plus_minus;
    for (int k = 0; k < 2; ++k) {
        measure_channel(quality.ch[k], in.ch[k], in, c, G);
        quality.recorded[k] = in.recorded[k] ? 1 : 0;
        if (in.recorded[k]) sequential_pair(k, in.ch[k], in, c);
    }

    const int aqm = measure_index(settings.work.AQM), pqm = measure_index(settings.work.PQM);
    if (in.recorded[0]) {
        quality.clipped[CLIP_AQM_A] = clip_measure(quality.ch[0].measures[aqm]);
        quality.clipped[CLIP_PQM_A] = clip_measure(quality.ch[0].measures[pqm]);
    }
    if (in.recorded[1]) {
        quality.clipped[CLIP_AQM_B] = clip_measure(quality.ch[1].measures[aqm]);
        quality.clipped[CLIP_PQM_B] = clip_measure(quality.ch[1].measures[pqm]);
    }
    quality.pairs = c;

    // The result record carries the latest levels and squared sums.
    abr.header.noise_label = static_cast<int16_t>(quality.noise_label);
    abr.params.sp_squares_A = static_cast<float>(quality.ch[0].Q);
    abr.params.sp_squares_B = static_cast<float>(quality.ch[1].Q);
    abr.params.Nsp_A = quality.ch[0].Nsp;
    abr.params.Nsp_B = quality.ch[1].Nsp;
    abr.params.Nav_A = quality.ch[0].Nav;
    abr.params.Nav_B = quality.ch[1].Nav;

    store_history(c);
    if (c >= settings.work.sets) record_event(QE_MAX_PAIRS, quality.start_ms, c, sets_collected);
    if (c >= settings.Min_Sets) {
        if (quality.table) {
            const float t = stop_table_threshold(*quality.table, c);
            if (t > 0) quality.thresholds[TH_PQM_SECOND] = t;
        }
        threshold_events(c, sets_collected);
        residual_noise_event(c, sets_collected);
    }
}

void measure_pair(int c, int sets_collected) {
    pair_input in{};
    const int size = settings.work.size;
    float* const sums[2][2] = {{abr.A1, abr.A2}, {abr.B1, abr.B2}};
    const double weights[2][2] = {{avg.W_A, avg.u}, {avg.W_B, avg.v}};
    for (int k = 0; k < 2; ++k) {
        pair_channel& p = in.ch[k];
        p.s1 = sums[k][0];
        p.s2 = sums[k][1];
        p.W = weights[k][0];
        p.w = weights[k][1];
        p.first = avg.first + k * size;
        p.second = avg.set + k * size;
        p.sp_first = avg.sp[k][0];
        p.sp_second = avg.sp[k][1];
        p.sq_first = avg.sp_square[k][0];
        p.sq_second = avg.sp_square[k][1];
        in.recorded[k] = avg.channels >> k & 1;
    }
    in.window_first = avg.window.first;
    in.window_end = avg.window.end;
    in.size = size;
    in.sweeps = settings.work.sweeps;
    if (!avg.first || !avg.set || size < 1 || size > token_max_words) return;
    measure_pair_of(in, c, sets_collected);
}

void record_event(int code, long long start_ms, int pairs, int sets_collected) {
    if (code < 0 || code >= abr_event_slots || event_occurred(code)) return;
    abr.params.event_bits = static_cast<int16_t>(abr.params.event_bits | (1 << code));
    abr_event& e = abr.params.events[code];
    const long long ms = clock_ms() - start_ms;
    e.time_ms = static_cast<int32_t>(std::clamp<long long>(ms, 0, INT32_MAX));
    e.accepted_sets = saturated(2LL * pairs);
    e.sets_collected = saturated(sets_collected);
    e.AQM_A = quality.clipped[CLIP_AQM_A];
    e.AQM_B = quality.clipped[CLIP_AQM_B];
    e.PQM_A = quality.clipped[CLIP_PQM_A];
    e.PQM_B = quality.clipped[CLIP_PQM_B];
}

int event_occurred(int code) {
    if (code < 0 || code >= abr_event_slots) return 0;
    return (static_cast<uint16_t>(abr.params.event_bits) >> code) & 1;
}

int end_code() {
    const int stop = settings.PQM_Stop;
    if (event_occurred(QE_OPERATOR_QUIT)) return 1;
    // The sequential test's last stage ends at the maximum and decides there.
    if (stop == 5 || stop == 6) {
        const int decision = quality.seq[stop - 5].decision;
        if (decision != 0) return decision > 0 ? 11 : 12;
    }
    if (event_occurred(QE_MAX_PAIRS)) return 2;
    if (event_occurred(QE_OPERATOR_OK) && settings.OK_Stop == 1) return 5;
    if (stop == 1 && event_occurred(QE_PQM_A_FIRST)) return 6;
    if (stop == 2 && event_occurred(QE_PQM_A_SECOND)) return 7;
    if (stop == 3 && event_occurred(QE_PQM_B_FIRST)) return 8;
    if (stop == 4 && event_occurred(QE_PQM_B_SECOND)) return 9;
    if (settings.RN_target > 0 && event_occurred(QE_RN_TARGET)) return 10;
    return 0;
}

int end_code_event(int code) {
    switch (code) {
        case 1: return QE_OPERATOR_QUIT;
        case 2: return QE_MAX_PAIRS;
        case 5: return QE_OPERATOR_OK;
        case 6: return QE_PQM_A_FIRST;
        case 7: return QE_PQM_A_SECOND;
        case 8: return QE_PQM_B_FIRST;
        case 9: return QE_PQM_B_SECOND;
        case 10: return QE_RN_TARGET;
        default: return -1;
    }
}

const char* end_code_text(int code) {
    switch (code) {
        case 1: return "because operator quit";
        case 2: return "because max. sweeps reached";
        case 5: return "with operator OK";
        case 6: return "with VR1 on A";
        case 7: return "with VR2 on A";
        case 8: return "with VR1 on B";
        case 9: return "with VR2 on B";
        case 10: return "with residual noise target";
        case 11: return "with sequential test: response";
        case 12: return "with sequential test: no response";
        default: return "for unknown reason";
    }
}

void termination_text(int code, char* out, std::size_t out_size) {
    if (out_size == 0) return;
    std::snprintf(out, out_size, "Terminated %s.", end_code_text(code));
}

result_verdict quality_verdict(int code, int sweeps_per_set) {
    // The PQM_Stop rules by termination code 6 to 9: event, channel, second threshold.
    struct stop_rule {
        int code, event, channel, threshold;
    };
    static const stop_rule rules[] = {
        {6, QE_PQM_A_FIRST, 0, TH_PQM_FIRST},
        {7, QE_PQM_A_SECOND, 0, TH_PQM_SECOND},
        {8, QE_PQM_B_FIRST, 1, TH_PQM_FIRST},
        {9, QE_PQM_B_SECOND, 1, TH_PQM_SECOND},
    };
    double rn = 0;
    for (int k = 0; k < 2; ++k)
        if (quality.recorded[k]) rn = std::max(rn, static_cast<double>(quality.ch[k].rn_nv));
    for (const stop_rule& r : rules) {
        if (r.code != code) continue;
        // A look-corrected table's threshold is that of the look that ended the test.
        const bool table = quality.table && r.threshold == TH_PQM_SECOND;
        char rule[verdict_rule_bytes + 16];
        std::snprintf(rule, sizeof rule, table ? "%s table >= %.3g on %c" : "%s >= %g on %c",
                      quality_names[measure_index(settings.work.PQM)],
                      static_cast<double>(quality.thresholds[r.threshold]), "AB"[r.channel]);
        const int sweeps = abr.params.events[r.event].accepted_sets * sweeps_per_set;
        return verdict_of(rule, sweeps, rn, settings.RN_absent);
    }
    if (code == 11) {
        const int k = settings.PQM_Stop == 6 ? 1 : 0;
        char rule[verdict_rule_bytes];
        std::snprintf(rule, sizeof rule, "sequential test on %c", "AB"[k]);
        const int sweeps = 2 * quality.seq[k].decision_pairs * sweeps_per_set;
        return verdict_of(rule, sweeps, rn, settings.RN_absent);
    }
    return verdict_of(nullptr, 0, rn, settings.RN_absent);
}

int take_template(token_file* work, int c) {
    if (settings.Make_Template || abr.template_status != 0 || c < 1) return 0;
    int status = 0;
    if (event_occurred(QE_OPERATOR_OK))
        status = 3;
    else if (event_occurred(QE_PQM_A_SECOND))
        status = 1;
    else if (event_occurred(QE_PQM_B_SECOND))
        status = 2;
    if (status == 0) return 0;
    // Plain sums of c x sweeps sweeps each, as the result would store them had the test ended
    // here; the running sums themselves are left untouched.
    const double plain = static_cast<double>(c) * settings.work.sweeps;
    const plain_divisors f =
        plain_sum_divisors(settings.work.Wt_Av != WT_NO, avg.W_A, avg.W_B, plain);
    if (work) {
        static float scaled[token_max_words];
        const float* const sums[4] = {abr.A1, abr.A2, abr.B1, abr.B2};
        const int n = std::clamp(abr.size, 0, token_max_words);
        for (int r = 0; r < 4; ++r) {
            to_plain_sums(sums[r], r < 2 ? f.a : f.b, n, scaled);
            store_record(*work, 7 + r, c, scaled);
        }
    }
    abr.template_status = static_cast<int16_t>(status);
    abr.header.template_pairs = static_cast<int16_t>(std::min(c, 32767));
    return status;
}

void quality_reset() {
    quality = quality_state{};
    abr.template_status = 0;
}
