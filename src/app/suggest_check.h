// How well the suggested wave V finds the simulated subject's own: whole ABR tests on the
// simulated subject through the validation run's chain, the suggestion made from each result's
// EEG channel, and its distance from the latency the subject was built with.
#pragma once

#include <cstdint>

#include "review/latency_norms.h"

struct suggest_row {
    double level_nhl;
    int tests;      // tests run whole
    int suggested;  // tests with a wave V proposed
    int within;     // of those, within the tolerance of the subject's wave V
    double tolerance_ms;
    double truth_ms;       // the subject's wave V latency at this level (0 when it has none)
    double bias_ms;        // mean signed error (suggested less the subject's)
    double mean_error_ms;  // mean and largest |error| over the suggested tests
    double max_error_ms;
};

// Runs `tests` tests of the preset at the click level (validation_open must have been called),
// seeded from seed as the validation run seeds its rows, and scores the suggestions against the
// subject's wave V. 0, or 1 when the row could not be prepared or a test could not run.
int suggest_check_row(const char* preset, double nhl, int tests, uint64_t seed,
                      const norm_tables& norms, double tolerance_ms, suggest_row& out);

// The subject's own wave V latency from onset for a click at nhl dB nHL (0 when it does not
// respond), as the simulator draws it for the options in force.
double simulated_wave_v_ms(double nhl);
