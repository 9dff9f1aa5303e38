// The acquisition buffer of the current set.
#include "acquisition/buffers.h"

#include <cstring>
#include <new>

acquisition_buffers acq;

int allocate_acquisition_buffers() {
    if (acq.set) return 0;
    acq.set = new (std::nothrow) unsigned char[set_bytes]();
    return acq.set ? 0 : 1;
}

void acq_reset() {
    if (acq.set) std::memset(acq.set, 0, set_bytes);
}
