// The run-time flags and names of the run.
#include "base/run_state.h"

run_state run;

void run_state_reset() {
    run = run_state{};
}
