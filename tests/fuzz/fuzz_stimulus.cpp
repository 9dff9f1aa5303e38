// Feeds any bytes to the stimulus file reader for several sweep lengths, each into a buffer of
// exactly that length, and through the loader with every question answered Yes.
#include <cstdint>
#include <vector>

#include "base/settings.h"
#include "fuzz_input_file.h"
#include "stimulus/stimulus.h"
#include "stimulus/stimulus_file.h"

namespace {

int answer_yes(int, int, const char* const*) {
    return 1;
}
void give_up(const char*, char* name, int) {
    name[0] = 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string name = fuzz_input_file("stimulus", data, size);
    for (int n : {0, 255, 256, 500, 1024, 16384}) {
        std::vector<int16_t> out(static_cast<std::size_t>(n));
        stim_file_info info{};
        const int result = stim_file_read(name.c_str(), n, out.data(), &info);
        if (result == SFILE_OK && (info.samples_read > n || info.samples_read % 256 != 0))
            __builtin_trap();
        if (result == SFILE_OK)
            for (int t = info.samples_read; t < n; ++t)
                if (out[static_cast<std::size_t>(t)] != 0) __builtin_trap();
    }
    stim_set_dialogs({answer_yes, give_up});
    stim_memo = stimulus_memo{};
    settings.Stim_Polarity = size % 2;
    const int n = static_cast<int>(size % 3 == 0 ? 1024 : 300);
    const int got = stim_load_file(name.c_str(), n);
    if (got != 0 && got != n) __builtin_trap();
    return 0;
}
