// The installed list of worlds and the look-ups the simulated card makes in it.
#include "platform/sim_world.h"

#include "base/text_field.h"

namespace {

const sim_world* const no_worlds[] = {nullptr};
const sim_world* const* installed = no_worlds;

}  // namespace

void sim_install_worlds(const sim_world* const* list) {
    installed = list ? list : no_worlds;
}

const sim_world* sim_find_world(const char* name) {
    if (!name) return nullptr;
    for (const sim_world* const* w = installed; *w; ++w)
        if (same_text_nocase((*w)->name, name)) return *w;
    return nullptr;
}

const sim_world* sim_default_world() {
    return installed[0];
}
