// The simulated subject as a world of the simulated card: options and presets, their INI
// section and environment, and the per-segment work that ties ear, response and EEG together.
#include "sim/sim_subject.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/ini_tokenizer.h"
#include "base/text_field.h"
#include "base/vector_clones.h"
#include "platform/card_counts.h"
#include "platform/file_io.h"
#include "platform/path.h"
#include "sim/sim_subject_response.h"

subject_options sim_subject_options = sim_subject_default_options();

namespace {

// [SECTION] Presets and option keys

struct preset_entry {
    const char* name;
    bool responds;
    double threshold_nhl;
    double eeg_uv;
    double artifacts_per_minute;
    double drift_db, drift_s;  // a sleeping patient drifts little and slowly, a restless one more
    double movements_per_minute, movement_uv;
    double run_spread_db;
};

const preset_entry presets[] = {
    {"normal", true, 5.0, 1.5, 2.0, 1.0, 20.0, 0.5, 50.0, 0.0},
    {"hearing_loss", true, 50.0, 1.5, 2.0, 1.0, 20.0, 0.5, 50.0, 0.0},
    {"no_response", false, 5.0, 1.5, 2.0, 1.0, 20.0, 0.5, 50.0, 0.0},
    {"noisy", true, 5.0, 4.5, 30.0, 3.0, 5.0, 6.0, 100.0, 0.0},
    {"population", true, 5.0, 1.5, 2.0, 1.5, 20.0, 1.0, 50.0, 2.0},
};

const char* const montages[] = {"mic_eeg", "eeg_eeg"};

void apply_preset(subject_options& o, int p) {
    o.preset = p;
    o.responds = presets[p].responds;
    o.threshold_nhl = presets[p].threshold_nhl;
    o.eeg_uv = presets[p].eeg_uv;
    o.artifacts_per_minute = presets[p].artifacts_per_minute;
    o.drift_db = presets[p].drift_db;
    o.drift_s = presets[p].drift_s;
    o.movements_per_minute = presets[p].movements_per_minute;
    o.movement_uv = presets[p].movement_uv;
    o.run_spread_db = presets[p].run_spread_db;
}

struct number_key {
    const char* name;
    double low, high;  // accepted range, inclusive
    double& (*field)(subject_options&);
};

const number_key number_keys[] = {
    {"threshold", -10.0, 130.0, [](subject_options& o) -> double& { return o.threshold_nhl; }},
    {"eeg_noise", 0.0, 1000.0, [](subject_options& o) -> double& { return o.eeg_uv; }},
    {"band_low", 1.0, 2000.0, [](subject_options& o) -> double& { return o.band_low_hz; }},
    {"band_high", 100.0, 50000.0, [](subject_options& o) -> double& { return o.band_high_hz; }},
    {"band_low_order", 1.0, 2.0, [](subject_options& o) -> double& { return o.band_low_order; }},
    {"correlation", 0.0, 1.0, [](subject_options& o) -> double& { return o.correlation; }},
    {"run_spread", 0.0, 20.0, [](subject_options& o) -> double& { return o.run_spread_db; }},
    {"drift", 0.0, 20.0, [](subject_options& o) -> double& { return o.drift_db; }},
    {"drift_time", 0.1, 3600.0, [](subject_options& o) -> double& { return o.drift_s; }},
    {"hum", 0.0, 10000.0, [](subject_options& o) -> double& { return o.hum_uv; }},
    {"hum_harmonics", 0.0, 1.0, [](subject_options& o) -> double& { return o.hum_harmonics; }},
    {"mains", 1.0, 1000.0, [](subject_options& o) -> double& { return o.mains_hz; }},
    {"artifact_rate", 0.0, 6000.0,
     [](subject_options& o) -> double& { return o.artifacts_per_minute; }},
    {"artifact_level", 0.0, 100000.0, [](subject_options& o) -> double& { return o.artifact_uv; }},
    {"artifact_length", 1.0, 10000.0, [](subject_options& o) -> double& { return o.artifact_ms; }},
    {"movement_rate", 0.0, 600.0,
     [](subject_options& o) -> double& { return o.movements_per_minute; }},
    {"movement_level", 0.0, 100000.0, [](subject_options& o) -> double& { return o.movement_uv; }},
    {"stimulus_artifact", 0.0, 1000.0,
     [](subject_options& o) -> double& { return o.stimulus_pickup; }},
    {"pam", 0.0, 100.0, [](subject_options& o) -> double& { return o.pam_uv; }},
    {"loss_slope", 0.0, 60.0, [](subject_options& o) -> double& { return o.loss_slope; }},
    {"subject_seed", 1.0, 2147483647.0,
     [](subject_options& o) -> double& { return o.subject_seed; }},
    {"mic_noise", -60.0, 140.0, [](subject_options& o) -> double& { return o.mic_noise_db; }},
    {"canal_frequency", 100.0, 20000.0,
     [](subject_options& o) -> double& { return o.canal.resonance_hz; }},
    {"canal_gain", -40.0, 40.0, [](subject_options& o) -> double& { return o.canal.gain_db; }},
    {"canal_q", 0.1, 20.0, [](subject_options& o) -> double& { return o.canal.q; }},
};

template <size_t n>
int find_name(const char* const (&names)[n], const char* word) {
    for (size_t i = 0; i < n; ++i)
        if (same_text_nocase(names[i], word)) return static_cast<int>(i);
    return -1;
}

int find_preset(const char* word) {
    for (size_t i = 0; i < std::size(presets); ++i)
        if (same_text_nocase(presets[i].name, word)) return static_cast<int>(i);
    return -1;
}

// A whole decimal number, blanks around it allowed.
bool parse_number(const char* text, double& value) {
    char* end = nullptr;
    value = std::strtod(text, &end);
    if (end == text) return false;
    while (*end == ' ' || *end == '\t')
        ++end;
    return *end == '\0' && std::isfinite(value);
}

}  // namespace

subject_options sim_subject_default_options() {
    subject_options o{};
    apply_preset(o, PRESET_NORMAL);
    o.montage = MONTAGE_MIC_EEG;
    o.band_low_hz = 100.0;
    o.band_high_hz = 3000.0;
    o.band_low_order = 2.0;
    o.correlation = 0.5;
    o.hum_uv = 0.2;
    o.hum_harmonics = 0.3;
    o.mains_hz = 50.0;
    o.stimulus_pickup = 0.02;
    o.subject_seed = 1.0;
    o.artifact_uv = 30.0;
    o.artifact_ms = 50.0;
    o.mic_noise_db = 20.0;
    o.canal = {2700.0, 10.0, 2.0};
    o.physics = default_subject_physics();
    return o;
}

void sim_subject_reset_options() {
    sim_subject_options = sim_subject_default_options();
}

int sim_subject_set(subject_options& o, const char* key, const char* value) {
    if (!key || !value) return 2;
    if (same_text_nocase(key, "preset")) {
        const int p = find_preset(value);
        if (p < 0) return 2;
        apply_preset(o, p);
        return 0;
    }
    if (same_text_nocase(key, "montage")) {
        const int m = find_name(montages, value);
        if (m < 0) return 2;
        o.montage = m;
        return 0;
    }
    for (const number_key& k : number_keys) {
        if (!same_text_nocase(k.name, key)) continue;
        double v = 0.0;
        if (!parse_number(value, v) || v < k.low || v > k.high) return 2;
        // A filter order and a person's number are whole.
        const bool whole =
            same_text_nocase(k.name, "band_low_order") || same_text_nocase(k.name, "subject_seed");
        if (whole && v != std::floor(v)) return 2;
        k.field(o) = v;
        return 0;
    }
    return 1;
}

int sim_subject_read_ini(subject_options& o, std::FILE* file) {
    ini_tokenizer t{};
    bool in_section = false;
    int refused = 0;
    skip_byte_order_mark(file);
    while (ini_read_line(t, file)) {
        const char* word = ini_first_word(t);
        if (word[0] == '[') {
            in_section = same_text_nocase(word, "[subject]");
            continue;
        }
        if (!in_section || word[0] == '\0' || word[0] == ';' || word[0] == '#') continue;
        const std::string key = word;
        if (sim_subject_set(o, key.c_str(), ini_next_word(t)) != 0) ++refused;
    }
    return refused;
}

int sim_subject_read_ini_file(subject_options& o, const char* path) {
    file_refusal refusal;
    std::FILE* f = path ? text_open_regular(path, text_file_max_bytes, refusal) : nullptr;
    if (!f) {
        if (path && refusal != file_cannot_open)
            std::fprintf(stderr, "The subject file %s %s.\n", path, file_refusal_text(refusal));
        return 0;
    }
    const int refused = sim_subject_read_ini(o, f);
    std::fclose(f);
    return refused;
}

void sim_subject_apply_environment(subject_options& o) {
    if (const char* p = environment_value("EVOKA_SUBJECT")) sim_subject_set(o, "preset", p);
    auto apply = [&o](const char* key) {
        std::string name = "EVOKA_SUBJECT_";
        for (const char* c = key; *c; ++c)
            name += static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
        if (const char* v = environment_value(name.c_str())) sim_subject_set(o, key, v);
    };
    apply("montage");
    for (const number_key& k : number_keys)
        apply(k.name);
}

// [SECTION] The subject at work

struct subject_state {
    subject_options given{};  // the options of the last start, as given
    subject_options options;  // the subject they made
    int rate = 0;
    probe_state probe{};
    eeg_source eeg{};
    subject_hearing hearing{};
    int derivations = 1;             // EEG channels made: ipsilateral, then contralateral
    std::vector<double> pa[2];       // canal pressure from outputs 1 and 2, per frame
    std::vector<float> eeg_uv[2];    // EEG of the segment, µV
    std::vector<float> pickup;       // the stimulus as the electrodes pick it up, µV
    std::vector<float> response[2];  // current response from its onset, µV
    std::vector<float> pending[2];   // response still due in the following segments
    bool idle[2] = {true, true};     // pending holds only zeros
    bool response_sounds = false;
    stimulus_analysis last{};  // the stimulus the response was drawn for
    bool have_last = false;
};

namespace {

bool same_stimulus(const stimulus_analysis& a, const stimulus_analysis& b) {
    return a.kind == b.kind && std::fabs(a.level - b.level) < 0.01 &&
           std::fabs(a.frequency - b.frequency) < 0.5 &&
           std::fabs(a.masker_spl - b.masker_spl) < 0.01;
}

void draw_response(subject_state& s, const stimulus_analysis& a) {
    s.response_sounds = false;
    for (int d = 0; d < s.derivations; ++d) {
        const abr_waves w = model_waves(a, s.hearing, d == 1);
        std::vector<float>& r = s.response[d];
        for (size_t j = 0; j < r.size(); ++j) {
            r[j] = static_cast<float>(waves_value(w, 1000.0 * static_cast<double>(j) / s.rate));
            if (r[j] != 0.0f) s.response_sounds = true;
        }
    }
    s.last = a;
    s.have_last = true;
}

// Adds what is due in this segment to uv: the tail of earlier responses and the new one from
// its onset; what runs past the segment's end waits in pending. With nothing to add and nothing
// pending (idle: a subject without a response) all stays as it is.
void add_response(float* uv, int n, std::vector<float>& pending, bool& idle,
                  const std::vector<float>& r, int onset, bool sounds) {
    if (!sounds && idle) return;
    const int span = static_cast<int>(pending.size());
    for (int i = 0; i < std::min(n, span); ++i)
        uv[i] += pending[i];
    if (sounds)
        for (int j = 0; j < span && onset + j < n; ++j)
            uv[onset + j] += r[j];
    for (int k = 0; k < span; ++k) {
        const int64_t due = static_cast<int64_t>(n) + k;
        float v = due < span ? pending[due] : 0.0f;
        const int64_t j = due - onset;
        if (sounds && j >= 0 && j < span) v += r[j];
        pending[k] = v;
    }
    idle = !sounds && n >= span;  // otherwise something may still be due
}

// A 24-bit converter's sample in the 32-bit word: whole program counts, the low 8 bits zero,
// rounded to nearest. (Sub-count detail would meet the bridge's truncation toward zero, whose
// dead zone around 0 would shrink signals of a few counts.) Written without branches, so that
// the loops below vectorise.
inline int32_t to_sample(double v) {
    constexpr int32_t per_count = static_cast<int32_t>(card_input_sample_per_count);
    double counts = std::nearbyint(v / card_input_sample_per_count);
    counts = counts < 8388607.0 ? counts : 8388607.0;
    counts = counts > -8388608.0 ? counts : -8388608.0;
    return static_cast<int32_t>(counts) * per_count;
}

// Two inputs' samples, interleaved.
EVOKA_VECTOR_CLONES void store_pairs(const double* first, const double* second, int n,
                                     int32_t* in) {
    for (int i = 0; i < n; ++i) {
        in[2 * i] = to_sample(first[i]);
        in[2 * i + 1] = to_sample(second[i]);
    }
}

}  // namespace

subject_state* sim_subject_create() {
    return new subject_state;
}

void sim_subject_destroy(subject_state* s) {
    delete s;
}

namespace {

// A subject of the population: one subject_seed stands for one person, whose figures scatter
// around the options' own as adults do (docs/simulated-subject.md).
void draw_individual(subject_options& o, subject_hearing& h) {
    subject_rng person;
    rng_seed(person, static_cast<uint64_t>(o.subject_seed), 30);
    h.threshold_nhl = std::clamp(o.threshold_nhl + 5.0 * rng_gauss(person), -10.0, 25.0);
    h.latency_shift_ms = 0.2 * rng_gauss(person);
    h.size = std::exp(0.3 * rng_gauss(person));
    o.eeg_uv *= std::pow(10.0, 3.0 * rng_gauss(person) / 20.0);
    o.artifacts_per_minute *= std::exp(0.7 * rng_gauss(person));
    o.drift_db *= std::exp(0.4 * rng_gauss(person));
}

}  // namespace

void sim_subject_individual(const subject_options& options, subject_options& drawn,
                            subject_hearing& hearing) {
    drawn = options;
    hearing = {options.responds, options.threshold_nhl, options.physics.nhl_reference};
    hearing.loss_slope = options.loss_slope;
    hearing.pam_uv = options.pam_uv;
    if (options.preset == PRESET_POPULATION) draw_individual(drawn, hearing);
}

void sim_subject_start(subject_state* s, const subject_options& options, int rate, uint64_t seed,
                       bool continuing) {
    const bool same = continuing && s->rate == rate && s->given == options;
    s->given = options;
    subject_options o;
    sim_subject_individual(options, o, s->hearing);
    s->rate = rate > 0 ? rate : 1;
    s->options = o;
    probe_start(s->probe, o.physics, o.canal, o.mic_noise_db, s->rate, seed);
    // This run's noise level, drawn apart from everything else the seed decides.
    subject_rng run;
    rng_seed(run, seed, 31);
    eeg_setup e{};
    e.noise_uv = o.eeg_uv;
    e.band_low_hz = o.band_low_hz;
    e.band_high_hz = o.band_high_hz;
    e.band_low_order = o.band_low_order >= 1.5 ? 2 : 1;
    e.spectrum = default_eeg_spectrum();
    e.correlation = o.correlation;
    e.level_db = o.run_spread_db * rng_gauss(run);
    e.drift_db = o.drift_db;
    e.drift_s = o.drift_s;
    e.hum_uv = o.hum_uv;
    e.hum_harmonics = o.hum_harmonics;
    e.mains_hz = o.mains_hz;
    e.artifacts_per_minute = o.artifacts_per_minute;
    e.artifact_uv = o.artifact_uv;
    e.artifact_ms = o.artifact_ms;
    e.movements_per_minute = o.movements_per_minute;
    e.movement_uv = o.movement_uv;
    eeg_start(s->eeg, e, s->rate, seed, same);
    s->derivations = o.montage == MONTAGE_EEG_EEG ? 2 : 1;
    const size_t span = static_cast<size_t>(std::ceil(response_span_ms * 0.001 * s->rate));
    for (int d = 0; d < 2; ++d) {
        s->pending[d].assign(span, 0.0f);
        s->idle[d] = true;
    }
    if (same) return;  // the same ear: the response to the same stimulus is the same
    for (int d = 0; d < 2; ++d)
        s->response[d].assign(span, 0.0f);
    s->response_sounds = false;
    s->have_last = false;
}

void sim_subject_process(subject_state* s, const sim_segment& seg) {
    const int n = seg.frames;
    if (n <= 0) return;
    // Buffers grow only when a segment is longer than any before in the run.
    for (int c = 0; c < 2; ++c) {
        if (s->pa[c].size() < static_cast<size_t>(n)) s->pa[c].resize(n);
        if (s->eeg_uv[c].size() < static_cast<size_t>(n)) s->eeg_uv[c].resize(n);
    }
    if (s->pickup.size() < static_cast<size_t>(n)) s->pickup.resize(n);
    double* pa1 = s->pa[0].data();
    double* pa2 = s->pa[1].data();
    probe_pressure(s->probe, seg, 0, pa1);
    probe_pressure(s->probe, seg, 1, pa2);

    const stimulus_analysis a = analyse_stimulus(seg, pa1, pa2);
    const bool onset = a.kind != STIMULUS_SILENCE && a.kind != STIMULUS_CONTINUOUS;
    if (onset && (!s->have_last || !same_stimulus(a, s->last))) draw_response(*s, a);

    // The electrodes pick up the earphone's drive in proportion to its volts, whatever the ear
    // hears (output counts are the sample / card_output_sample_per_count).
    const float* pickup = nullptr;
    if (s->options.stimulus_pickup > 0.0 && seg.output_channels > 0) {
        const double per_sample =
            s->options.stimulus_pickup /
            (card_output_sample_per_count * s->options.physics.da_counts_per_volt[0]);
        for (int i = 0; i < n; ++i)
            s->pickup[i] = static_cast<float>(
                per_sample * seg.output[static_cast<int64_t>(i) * seg.output_channels]);
        pickup = s->pickup.data();
    }
    float* uv[2] = {s->eeg_uv[0].data(), s->eeg_uv[1].data()};
    eeg_generate(s->eeg, s->derivations, uv, n, seg.first_frame, pickup);
    for (int d = 0; d < s->derivations; ++d)
        add_response(uv[d], n, s->pending[d], s->idle[d], s->response[d], a.onset,
                     onset && s->response_sounds);

    // The inputs in sample units, made in place of the canal pressures.
    const double k = s->probe.eeg_sample_per_uv;
    const bool mic = s->options.montage == MONTAGE_MIC_EEG;
    double* first = pa1;
    double* second = pa2;
    if (mic) probe_mic(s->probe, pa1, pa2, first, n);
    const float* ipsi = uv[0];
    const float* second_eeg = mic ? uv[0] : uv[1];
    for (int i = 0; i < n; ++i) {
        if (!mic) first[i] = ipsi[i] * k;
        second[i] = second_eeg[i] * k;
    }
    if (seg.input_channels == 2) {
        store_pairs(first, second, n, seg.input);
        return;
    }
    for (int i = 0; i < n; ++i) {
        int32_t* in = seg.input + static_cast<int64_t>(i) * seg.input_channels;
        if (seg.input_channels > 0) in[0] = to_sample(first[i]);
        if (seg.input_channels > 1) in[1] = to_sample(second[i]);
        for (int c = 2; c < seg.input_channels; ++c)
            in[c] = 0;
    }
}

namespace {

subject_state world_state;

// The program's options, refined by the [subject] section of the simulator's INI file and then
// by the environment.
void world_start(void* context, const sim_run& run) {
    subject_options o = sim_subject_options;
    if (run.settings_file) sim_subject_read_ini_file(o, run.settings_file);
    sim_subject_apply_environment(o);
    sim_subject_start(static_cast<subject_state*>(context), o, run.rate, run.seed,
                      run.test_run > 0);
}

void world_process(void* context, const sim_segment& segment) {
    sim_subject_process(static_cast<subject_state*>(context), segment);
}

}  // namespace

const sim_world sim_subject_world = {"subject", &world_state, world_start, world_process};
