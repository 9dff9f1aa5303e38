// The test parameters of a loaded result restored into the settings.
#include "acquisition/result_settings.h"

#include "base/settings.h"
#include "datafiles/abr_file.h"

namespace {

// Table indices restored into the settings; a value no table has becomes the first entry.
int choice_index(int v, int count) {
    return v >= 0 && v < count ? v : 0;
}

}  // namespace

void restore_result_settings() {
    settings.rate = abr.header.rate;
    settings.Target = abr.Target;
    settings.size = static_cast<int16_t>(abr.size);
    // The settings hold only sweep counts a set can have; the file's own count stays in abr.
    if (abr.sweeps >= 1 && abr.sweeps <= max_sweeps_per_set)
        settings.sweeps = static_cast<int16_t>(abr.sweeps);
    settings.Wt_Av = choice_index(abr.header.Wt_Av, WT_SPRMS + 1);
    settings.AQM = choice_index(abr.header.AQM, QM_FMP + 1);
    settings.PQM = choice_index(abr.header.PQM, QM_FMP + 1);
    settings.Min_Sets = abr.params.Min_Sets;
    settings.repr1 = abr.params.repr1;
    settings.repr2 = abr.params.repr2;
    settings.VR1 = abr.params.VR1;
    settings.VR2 = abr.params.VR2;
}
