// Reads the simulated card's settings from its INI file and the environment.
#include "platform/sim_config.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "base/ini_tokenizer.h"
#include "base/text_field.h"
#include "platform/file_io.h"
#include "platform/path.h"

namespace {

// Decimal, or hexadecimal after 0x; a leading zero is not read as octal.
bool parse_seed(const char* text, uint64_t& seed) {
    if (!text) return false;
    const bool hex = text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const char* digits = hex ? text + 2 : text;
    const unsigned char first = static_cast<unsigned char>(*digits);
    if (hex ? !std::isxdigit(first) : !std::isdigit(first)) return false;
    char* end = nullptr;
    errno = 0;
    unsigned long long v = std::strtoull(digits, &end, hex ? 16 : 10);
    if (errno || *end) return false;
    seed = v;
    return true;
}

void read_file(sim_config& config, const char* name) {
    file_refusal refusal;
    std::FILE* f = text_open_regular(name, text_file_max_bytes, refusal);
    if (!f) {
        if (refusal != file_cannot_open)
            std::fprintf(stderr, "The simulator file %s %s.\n", name, file_refusal_text(refusal));
        return;
    }
    sim_config_from_file(config, f);
    std::fclose(f);
}

}  // namespace

void sim_config_from_file(sim_config& config, std::FILE* f) {
    ini_tokenizer t{};
    bool in_section = false;
    skip_byte_order_mark(f);
    while (ini_read_line(t, f)) {
        const char* first = ini_first_word(t);
        if (*first == '[') {
            in_section = same_text_nocase(first, "[SIMULATOR]");
            continue;
        }
        if (!in_section || *first == ';' || *first == '#' || !*first) continue;
        char key[ini_word_size];
        copy_text(key, first);
        sim_config_value(config, key, ini_next_word(t));
    }
}

bool sim_config_value(sim_config& config, const char* key, const char* value) {
    if (!key || !value) return false;
    if (same_text_nocase(key, "pacing")) {
        if (same_text_nocase(value, "fast"))
            config.pacing = sim_fast;
        else if (same_text_nocase(value, "real-time") || same_text_nocase(value, "realtime"))
            config.pacing = sim_real_time;
        else
            return false;
        return true;
    }
    if (same_text_nocase(key, "world")) {
        copy_text(config.world, value);
        return true;
    }
    if (same_text_nocase(key, "seed")) return parse_seed(value, config.seed);
    return false;
}

const char* sim_config_file() {
    const char* file = environment_value("EVOKA_SIM_INI");
    if (file && *file) return file;
    return path_exists("simulator.ini") ? "simulator.ini" : nullptr;
}

sim_config sim_read_config() {
    sim_config config{sim_real_time, "", sim_default_seed};
    if (const char* file = sim_config_file()) read_file(config, file);
    static const char* const keys[][2] = {
        {"EVOKA_SIM_PACING", "pacing"}, {"EVOKA_SIM_WORLD", "world"}, {"EVOKA_SIM_SEED", "seed"}};
    for (auto& k : keys)
        if (const char* v = environment_value(k[0])) sim_config_value(config, k[1], v);
    return config;
}
