// Feeds any bytes to the stimulus-list reader as a list file.
#include <cmath>
#include <cstdint>

#include "base/settings.h"
#include "entry/stim_list.h"
#include "fuzz_input_file.h"
#include "stimulus/stimulus.h"

namespace {

int quiet_box(int, int n, const char* const* lines) {
    for (int i = 0; i < n; ++i)
        if (!lines[i]) __builtin_trap();
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string name = fuzz_input_file("list", data, size);
    stim_set_dialogs({quiet_box, nullptr});
    settings.work.rate = 32000;
    const int result = read_list_file(name.c_str());
    const stim_list_state& l = stim_list;
    if (l.count < 0 || l.count > list_capacity) __builtin_trap();
    if ((result == 1) != (l.count > 0) || l.list_items != l.count) __builtin_trap();
    // Every item read is one the run can play.
    for (int i = 0; i < l.count; ++i) {
        const list_item& it = l.items[i];
        if (it.number != i + 1 || it.sweeps < 1) __builtin_trap();
        if (!(it.signal_level <= list_max_level) || !(it.masker_level <= list_max_level))
            __builtin_trap();
        if (!(it.signal_duration >= 0) || !(it.signal_freq < 16000) || !(it.masker_freq < 16000))
            __builtin_trap();
    }
    if (l.size < 0 || l.size > stim_slot_words) __builtin_trap();
    if (l.sweeps_per_set < 0 || l.sweeps_per_set > max_sweeps_per_set) __builtin_trap();
    if (l.window < -1 || l.window > 1 || !std::isfinite(l.phase) || !std::isfinite(l.masker_ramp))
        __builtin_trap();
    stim_list_reset();
    return 0;
}
