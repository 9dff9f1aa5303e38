// The bridge's device choice: a number, a name, the preferred cards, never the simulated card
// unless it is named.
#include "dsp/device_choice.h"

#include <algorithm>
#include <cstdio>

#include "base/text_field.h"
#include "platform/sim_card.h"
#include "tolk/tolk.h"

namespace {

constexpr char default_device[] = "CardDeluxe Analog";

// The value of the text's leading digits, -1 when it starts with none (large values saturate).
int leading_number(const char* text) {
    if (*text < '0' || *text > '9') return -1;
    long long v = 0;
    for (; *text >= '0' && *text <= '9'; ++text)
        v = std::min(v * 10 + (*text - '0'), 1000000LL);
    return int(v);
}

struct device_name {
    char text[81];
};

device_name name_of(int device) {
    device_name n{};
    if (io_dev_name(device, n.text, int(sizeof n.text)) != 0) n.text[0] = 0;
    return n;
}

bool is_simulated(int device) {
    return device >= 0 && device < io_num_dev() &&
           same_text_nocase(name_of(device).text, sim_card_name);
}

// A card of 24 bits or more (of the ASIO kind first), never the simulated card; -1 when none.
int preferred_card() {
    int d = io_find_dev(2);
    if (d <= 0) d = io_find_dev(1);
    return d > 0 && !is_simulated(d) ? d : -1;
}

int first_real_device() {
    for (int d = 0; d < io_num_dev(); ++d)
        if (!is_simulated(d)) return d;
    return -1;
}

// The device to use for text; found gets the device the text itself finds (-1: none).
int choose(const char* text, int& found) {
    found = -1;
    if (io_num_dev() <= 0) return -1;
    int d = leading_number(text);
    d = d < 0 ? -1 : d - 1;
    const bool by_number = d >= 0;
    if (!by_number) d = io_find_name(text);
    if (is_simulated(d) && by_number) d = -1;
    found = d;
    if (d > 0 || is_simulated(d)) return d;
    const int preferred = preferred_card();
    return preferred >= 0 ? preferred : d == 0 ? 0 : first_real_device();
}

}  // namespace

dsp_device_choice dsp_choose_device(const char* text) {
    if (!text || !text[0]) text = default_device;
    int found = -1;
    dsp_device_choice c{choose(text, found), ""};
    if (c.device < 0)
        std::snprintf(c.note, sizeof c.note, "%s not found.", text);
    else if (found < 0)
        std::snprintf(c.note, sizeof c.note, "%s not found: using %s", text,
                      name_of(c.device).text);
    else if (c.device != found)
        std::snprintf(c.note, sizeof c.note, "%s: using %s in place of %s", text,
                      name_of(c.device).text, name_of(found).text);
    return c;
}
