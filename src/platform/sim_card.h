// The simulated sound card "Simulated Subject": 2 inputs and 2 outputs of 32-bit samples at any
// rate from 4000 to 200000 Hz, whose recording is computed by a world from what it plays.
#pragma once

#include "platform/sim_config.h"
#include "platform/sim_world.h"
#include "platform/wave_device.h"

inline constexpr char sim_card_name[] = "Simulated Subject";
inline constexpr int sim_channels = 2;
inline constexpr int sim_min_rate = 4000;
inline constexpr int sim_max_rate = 200000;

struct sim_card;

// The card listed by the wave layer (one per process). Test doubles make cards of their own.
sim_card* sim_main_card();
sim_card* sim_new_card();
void sim_delete_card(sim_card* card);  // only while closed

// A wave list entry for the card.
wave_card sim_card_entry(sim_card* card);
extern const wave_device_ops sim_card_ops;  // context: the sim_card

// Counters of the card, kept across runs until sim_card_reset; read them only while the card is
// closed or from the thread that queues buffers in fast mode.
struct sim_card_counters {
    int runs;           // runs started (each gets its own seed)
    int tests;          // tests begun (sim_card_begin_test)
    int test_runs;      // runs started since the last test began (or since the reset)
    int64_t underruns;  // frames played as silence because no output buffer was queued
    int64_t overruns;   // frames recorded into nothing because no input buffer was queued
    int64_t frames;     // frames of the current or last run
};
sim_card_counters sim_counters(sim_card* card);

// Zeroes a card's counters, so its next run is run 0 again (only while the card is closed).
void sim_card_reset(sim_card* card);

// A test begins: the runs that start from now on are numbered from 0 again, in the stream of the
// test's place (0 for the first test since the reset), so that a test's recording depends only
// on the seed and its place, never on how often the card ran before it. A run under way keeps
// its seed. UI thread.
void sim_card_begin_test(sim_card* card);

// Run number r of a card configured with seed S gets sim_run_seed(sim_test_seed(S, place), r):
// place is that of the last test begun, -1 before the first; place 0 is S itself.
uint64_t sim_test_seed(uint64_t seed, int place);
uint64_t sim_run_seed(uint64_t seed, int run);

// The settings that the next open of a card uses instead of sim_read_config (tests); null to
// read them again at each open.
void sim_override_config(sim_card* card, const sim_config* config);

// The world that the next open of a card uses instead of the one its settings name (tests of a
// world through the card); null to go back to the settings.
void sim_override_world(sim_card* card, const sim_world* world);
