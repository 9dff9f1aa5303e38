// The simulated card under a product name of the test's choosing, installed as the only card and
// selected. Under another name it stands for a real card: it records the same, but is not the
// simulated card, so nothing it records may be marked simulated.
#pragma once

#include "base/text_field.h"
#include "dsp/bridge.h"
#include "platform/sim_card.h"
#include "platform/wave_device.h"

// 0, or 1 when the bridge could not select it.
inline int select_card_named(const char* product) {
    dsp_run(1);
    wave_card card = sim_card_entry(sim_main_card());
    copy_text(card.product, product);
    wave_install_cards(&card, 1);  // the list is copied
    return dsp_set_mode(1) != 0 || dsp_select(product) != 0 ? 1 : 0;
}
