// Writes the seeds of fuzz_sweep_file into the folder given: a file of each version built byte by
// byte from its table, and one recorded by the program's own writer.
#include <string>

#include "../acquisition/sweep_bytes.h"
#include "acquisition/abr_run.h"
#include "acquisition/averaging.h"
#include "acquisition/sweep_file.h"
#include "base/settings.h"
#include "base/text_field.h"
#include "platform/file_io.h"
#include "reset_all.h"

namespace {

int write_image(const std::string& name, const std::string& bytes) {
    const int handle = file_create(name.c_str());
    if (handle < 0) return 1;
    const bool whole = file_write(handle, bytes.data(), bytes.size()) == bytes.size();
    return file_close(handle) != 0 || !whole;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    reset_all();
    const std::string dir = argv[1];
    int failed = 0;
    for (int v = 0; v <= 6; ++v) {
        // Small sizes from version 2 on; versions 0 and 1 always hold 2048 points.
        const sweep_fields f{v,     60.0f + v,      10 + v,    24, 3 + v,
                             16000, v == 3 ? 2 : 0, 1 + v % 3, v,  -1500.0f};
        failed |= write_image(dir + "/v" + std::to_string(v) + ".swp",
                              sweep_file_image(f, v < 2 ? 1 : 3));
    }
    // Recorded by the program.
    settings.work.size = 16;
    settings.work.sweeps = 4;
    settings.work.rate = 32000;
    settings.EP_channel = 3;
    if (averaging_begin() != 0) return 1;
    copy_text(settings.Record_File, dir + "/recorded.swp");
    test_set_question([](int, const char* const*) { return 1; });  // overwrite
    if (sweep_open(RUN_RECORD) != 0) return 1;
    for (int s = 0; s < 3; ++s) {
        for (int i = 0; i < 32; ++i)
            avg.set[i] = fixture_sum(s, i / 16, i % 16);
        for (int k = 0; k < 4; ++k)
            avg.peaks[k] = fixture_peak(s, k);
        if (sweep_write_set() == 0) failed = 1;
    }
    sweep_close();
    return failed;
}
