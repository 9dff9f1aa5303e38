// Loading a stimulus file into the master: the search, the memo, the operator's questions, the
// polarity and the retype prompt after an open error.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/settings.h"
#include "base/text_field.h"
#include "platform/find_on_path.h"
#include "stimulus/stimulus.h"
#include "stimulus/stimulus_file.h"

namespace {

constexpr int retype_width = 42;

bool ask(const char* first, const char* second) {
    const char* lines[] = {first, second};
    return stim_box(1, 2, lines) == 1;
}

}  // namespace

int stim_load_file(const char* name, int n) {
    if (!name || n < 1 || n > stim_master_capacity) return 0;
    char path[sizeof stim_memo.name];
    copy_text(path, name);
    find_on_path(path, sizeof path);
    // The memo holds the path after search or retyping, so the comparison must follow the search;
    // a match returns 0 without reading or asking.
    if (n == stim_memo.length && std::strcmp(path, stim_memo.name) == 0) return 0;

    stim_file_info info{};
    bool retyped_name = false;
    // Any refusal, bad magic or damaged data included, brings the same prompt until a file reads
    // or the answer is empty; a retyped name is used without another search.
    while (stim_file_read(path, n, stim_buffer, &info) != SFILE_OK) {
        char line[sizeof path + 48];
        std::snprintf(line, sizeof line, "stimulus file '%s' not found or open error.", path);
        char retyped[retype_width + 1];
        copy_text(retyped, path);
        stim_retype(line, retyped, retype_width);
        if (!retyped[0]) return 0;
        copy_text(path, retyped);
        retyped_name = true;
    }

    if (info.rate != settings.work.rate &&
        !ask("Stimulus uses a different sampling rate", "Do you still wish to use this stimulus?"))
        return 0;
    // With n = 1000 and 4 blocks, 1024 > 1000 asks; the read has already stopped at 3 whole
    // blocks, 768 samples, and zeroed the other 232.
    if (static_cast<long>(info.blocks) * stim_file_block_samples > n &&
        !ask("The stimulus is longer than the token.", "Do you want to truncate the stimulus?"))
        return 0;
    if (settings.Stim_Polarity == 1)
        for (int t = 0; t < info.samples_read; ++t)
            stim_buffer[t] = stim_negated(stim_buffer[t]);
    // The corrected name is the stimulus from now on.
    if (retyped_name) {
        copy_text(settings.stimulus, path);
        copy_text(stim_name, path);
    }
    // Master and memo change together, after the last question, so a refusal leaves them matching
    // although stim_buffer is already overwritten.
    std::copy(stim_buffer, stim_buffer + n, stim_master);
    copy_text(stim_memo.name, path);
    stim_memo.length = n;
    return n;
}
