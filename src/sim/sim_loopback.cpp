// The loopback world: a cable from each output to the input of the same number, through a
// divider of 2, with uniform seeded noise of at most one count (256 sample units) added.
#include "sim/sim_loopback.h"

#include <algorithm>

namespace {

struct loopback_state {
    uint64_t noise_state;  // xorshift64* state; never 0
};
loopback_state loopback;  // touched only by the card's completing thread during a run

int32_t next_noise(loopback_state& s) {
    s.noise_state ^= s.noise_state >> 12;
    s.noise_state ^= s.noise_state << 25;
    s.noise_state ^= s.noise_state >> 27;
    const uint64_t r = s.noise_state * 0x2545f4914f6cdd1dull;
    return int32_t(r >> 32) % (sim_loopback_noise + 1);  // -256..256
}

void loopback_start(void* context, const sim_run& run) {
    static_cast<loopback_state*>(context)->noise_state =
        run.seed ? run.seed : 0x853c49e6748fea9bull;
}

void loopback_process(void* context, const sim_segment& s) {
    auto& state = *static_cast<loopback_state*>(context);
    for (int i = 0; i < s.frames; ++i) {
        const int32_t* out = s.output + size_t(i) * s.output_channels;
        int32_t* in = s.input + size_t(i) * s.input_channels;
        for (int c = 0; c < s.input_channels; ++c) {
            const int64_t heard = s.output_channels ? out[std::min(c, s.output_channels - 1)] : 0;
            const int64_t v = heard / sim_loopback_gain_divisor + next_noise(state);
            in[c] = int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
        }
    }
}

}  // namespace

const sim_world sim_loopback_world = {"loopback", &loopback, loopback_start, loopback_process};
