// The acquisition buffers.
#include "acquisition/buffers.h"

#include <new>

acquisition_buffers acq;

int allocate_acquisition_buffers() {
    if (acq.sums) return 0;
    auto* sums = new (std::nothrow) unsigned char[sums_bytes]();
    auto* set = new (std::nothrow) unsigned char[set_bytes]();
    auto* stimulus = new (std::nothrow) unsigned char[stimulus_bytes]();
    auto* history = new (std::nothrow) unsigned char[history_bytes]();
    if (!sums || !set || !stimulus || !history) {
        delete[] sums;
        delete[] set;
        delete[] stimulus;
        delete[] history;
        return 1;
    }
    acq = {sums, set, stimulus, history};
    return 0;
}
