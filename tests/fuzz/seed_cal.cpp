// Writes the seeds of fuzz_cal with the calibration's own writer into the folder given: an
// in-ear file of two records and a cavity file of one, at two sizes and rates.
#include <cmath>
#include <filesystem>
#include <string>

#include "base/settings.h"
#include "base/text_field.h"
#include "datafiles/abr_file.h"
#include "entry/calibration.h"
#include "entry/check_fit.h"
#include "reset_all.h"
#include "stimulus/stimulus.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    reset_all();
    const std::string dir = argv[1];
    int failed = 0;
    struct seed {
        const char* name;
        int count, size, rate;
    } seeds[] = {{"inear.cal", 2, 1024, 32000}, {"cavity.cal", 1, 512, 48000}};
    for (const seed& s : seeds) {
        settings.work.size = s.size;
        settings.work.rate = s.rate;
        probe_check.pairs = 1;
        probe_check.sweeps = 20;
        copy_text(stim_name, s.count == 2 ? stim_chirp_name : "Click:0.1ms");
        for (int i = 0; i < s.size; ++i) {
            abr.A1[i] = static_cast<float>(40000 * std::sin(i * 0.05));
            abr.A2[i] = static_cast<float>(-300 * std::cos(i * 0.3));
            probe_check.saved[i] = static_cast<float>(i % 17 == 0 ? 90000 : i - 200);
        }
        // A CAL file is never saved over another: the seeds of the last run go first.
        const std::string path = dir + "/" + s.name;
        std::filesystem::remove(path);
        failed |= write_cal_file(path.c_str(), s.count);
    }
    return failed;
}
