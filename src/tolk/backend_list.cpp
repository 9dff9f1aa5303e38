// The backends this build registers, in preference order. A backend whose system is absent
// reports no devices at initialisation and is then not registered.
#include "tolk/io_backend.h"

const io_bootstrap* const io_bootstrap_list[] = {
    &winmm_bootstrap,  // the wave backend (first: its devices get the lowest numbers)
    &asio_bootstrap,   // the ASIO-type backend over the host's drivers (JACK servers)
    nullptr,
};
