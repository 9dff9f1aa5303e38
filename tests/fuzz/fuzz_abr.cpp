// Feeds any bytes to the ABR reader: the checks of open_abr, then load_abr.
#include <cstdint>

#include "acquisition/result_settings.h"
#include "base/settings.h"
#include "datafiles/abr_file.h"
#include "fuzz_input_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string name = fuzz_input_file("abr", data, size);
    is_bin_file(name.c_str());
    token_file* f = open_abr(name.c_str(), 0);
    if (!f) return 0;
    settings_reset();
    int result = load_abr(*f);
    tclose(f);
    if (result != 0) return 0;
    restore_result_settings();
    // What the rest of the program indexes with must point inside its buffers and tables.
    if (abr.size < 1 || abr.size > token_max_words) __builtin_trap();
    if (settings.Wt_Av < 0 || settings.Wt_Av > 4) __builtin_trap();
    if (settings.AQM < 0 || settings.AQM > 4 || settings.PQM < 0 || settings.PQM > 4)
        __builtin_trap();
    for (int16_t mark : abr.params.peak_marks)
        if (mark < 0 || mark >= abr.size) __builtin_trap();
    if (abr.params.single_point < 0 || abr.params.single_point >= abr.size) __builtin_trap();
    if (abr.params.window_start < 0 || abr.params.window_end > abr.size) __builtin_trap();
    if (abr.header.rate <= 0) __builtin_trap();
    if (settings.sweeps < 1 || settings.sweeps > max_sweeps_per_set) __builtin_trap();
    return 0;
}
