// Fuzz target: the simulated subject's [subject] INI section reader on arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "sim/sim_subject.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static char empty = 0;
    std::FILE* f =
        size ? fmemopen(const_cast<uint8_t*>(data), size, "rb") : fmemopen(&empty, 1, "rb");
    if (!f) return 0;
    subject_options o = sim_subject_default_options();
    sim_subject_read_ini(o, f);
    std::fclose(f);
    // Whatever was accepted lies within the ranges the keys allow.
    if (o.eeg_uv < 0.0 || o.threshold_nhl > 130.0 || o.canal.q < 0.1) __builtin_trap();
    return 0;
}
