// Feeds any values to the simulator's environment readers (EVOKA_SIM_*, EVOKA_SUBJECT_*): the
// input's lines are values for the variables in turn. Whatever they hold, the options stay in
// their documented ranges and the world name stays a terminated text.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/sim_config.h"
#include "sim/sim_subject.h"

namespace {

const char* const variables[] = {
    "EVOKA_SIM_PACING",
    "EVOKA_SIM_WORLD",
    "EVOKA_SIM_SEED",
    "EVOKA_SUBJECT",
    "EVOKA_SUBJECT_MONTAGE",
    "EVOKA_SUBJECT_THRESHOLD",
    "EVOKA_SUBJECT_EEG_NOISE",
    "EVOKA_SUBJECT_BAND_LOW",
    "EVOKA_SUBJECT_BAND_HIGH",
    "EVOKA_SUBJECT_HUM",
    "EVOKA_SUBJECT_MAINS",
    "EVOKA_SUBJECT_ARTIFACT_RATE",
    "EVOKA_SUBJECT_ARTIFACT_LEVEL",
    "EVOKA_SUBJECT_ARTIFACT_LENGTH",
    "EVOKA_SUBJECT_MIC_NOISE",
    "EVOKA_SUBJECT_CANAL_FREQUENCY",
    "EVOKA_SUBJECT_CANAL_GAIN",
    "EVOKA_SUBJECT_CANAL_Q",
};

bool inside(double v, double low, double high) {
    return std::isfinite(v) && v >= low && v <= high;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    unsetenv("EVOKA_SIM_INI");  // the file reader has its own target
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    for (const char* variable : variables) {
        const std::size_t cut = rest.find('\n');
        std::string value(rest.substr(0, cut));
        value = value.substr(0, value.find('\0'));
        rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
        if (value == "-")
            unsetenv(variable);
        else
            setenv(variable, value.c_str(), 1);
    }
    const sim_config config = sim_read_config();
    if (std::memchr(config.world, 0, sizeof config.world) == nullptr) __builtin_trap();
    if (config.pacing != sim_fast && config.pacing != sim_real_time) __builtin_trap();

    subject_options o = sim_subject_default_options();
    sim_subject_apply_environment(o);
    if (!inside(o.threshold_nhl, -10, 130) || !inside(o.eeg_uv, 0, 1000) ||
        !inside(o.band_low_hz, 1, 2000) || !inside(o.band_high_hz, 100, 50000) ||
        !inside(o.hum_uv, 0, 10000) || !inside(o.mains_hz, 1, 1000) ||
        !inside(o.artifacts_per_minute, 0, 6000) || !inside(o.artifact_uv, 0, 100000) ||
        !inside(o.artifact_ms, 1, 10000) || !inside(o.mic_noise_db, -60, 140) ||
        !inside(o.canal.resonance_hz, 100, 20000) || !inside(o.canal.gain_db, -40, 40) ||
        !inside(o.canal.q, 0.1, 20))
        __builtin_trap();
    for (const char* variable : variables)
        unsetenv(variable);
    return 0;
}
