// The list of worlds the simulated card can be wired to, the default first.
#include "sim/sim_worlds.h"

#include "platform/sim_world.h"
#include "sim/sim_loopback.h"
#include "sim/sim_subject.h"

namespace {

// Each world is defined in its own file; add it here.
const sim_world* const worlds[] = {
    &sim_subject_world,   // a patient with a probe in the ear
    &sim_loopback_world,  // output back to input
    nullptr,              // end of the list
};

}  // namespace

void sim_worlds_install() {
    sim_install_worlds(worlds);
}
