// The acquisition buffer of the current set.
#include "acquisition/buffers.h"

#include <new>

acquisition_buffers acq;

int allocate_acquisition_buffers() {
    if (acq.set) return 0;
    acq.set = new (std::nothrow) unsigned char[set_bytes]();
    return acq.set ? 0 : 1;
}
