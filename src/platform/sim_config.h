// Settings of the simulated card: pacing, the world it is wired to and the seed of its runs.
// Read from a small INI file and environment variables each time the card is opened.
#pragma once

#include <cstdint>
#include <cstdio>

enum sim_pacing { sim_real_time = 0, sim_fast = 1 };

struct sim_config {
    sim_pacing pacing;  // real time: a segment completes when its time has passed
    char world[32];     // name of the world (empty: the default world)
    uint64_t seed;      // runs with the same seed record the same samples
};

inline constexpr uint64_t sim_default_seed = 1;

// The defaults, then the [SIMULATOR] section of the file named by EVOKA_SIM_INI (else
// "simulator.ini" in the working directory, when present), then EVOKA_SIM_PACING ("fast" or
// "real-time"), EVOKA_SIM_WORLD and EVOKA_SIM_SEED. Values that do not parse change nothing.
sim_config sim_read_config();

// The simulator's INI file: the one EVOKA_SIM_INI names, else "simulator.ini" in the working
// directory when it exists; null when neither. Worlds read their own sections from it.
const char* sim_config_file();

// Applies one "key = value" pair (pacing, world, seed; case-insensitive); false when unknown or
// the value does not parse.
bool sim_config_value(sim_config& config, const char* key, const char* value);

// Applies the [SIMULATOR] section of an open INI file (any bytes: long lines arrive in pieces,
// unknown keys and bad values are ignored).
void sim_config_from_file(sim_config& config, std::FILE* file);
