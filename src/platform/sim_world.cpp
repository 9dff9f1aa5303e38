// The list of worlds the simulated card can be wired to, the default first.
#include "platform/sim_world.h"

#include <strings.h>

#include "platform/sim_loopback.h"
#include "platform/sim_subject.h"

namespace {

// Each world is defined in its own file; add it here.
const sim_world* const worlds[] = {
    &sim_subject_world,   // a patient with a probe in the ear
    &sim_loopback_world,  // output back to input
    nullptr,              // end of the list
};

}  // namespace

const sim_world* sim_find_world(const char* name) {
    for (const sim_world* const* w = worlds; *w; ++w)
        if (name && strcasecmp((*w)->name, name) == 0) return *w;
    return nullptr;
}

const sim_world* sim_default_world() {
    return worlds[0];
}
