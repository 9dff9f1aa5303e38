// The simulated card's INI reader on any bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/sim_config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::FILE* f = fmemopen(const_cast<uint8_t*>(data), size, "r");
    if (!f) return 0;
    sim_config config{sim_real_time, "", sim_default_seed};
    sim_config_from_file(config, f);
    std::fclose(f);
    if (config.world[sizeof config.world - 1] != 0) __builtin_trap();  // always terminated
    if (config.pacing != sim_real_time && config.pacing != sim_fast) __builtin_trap();
    return 0;
}
