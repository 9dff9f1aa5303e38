// The worlds of this folder, installed as the simulated card's list at start-up.
#pragma once

// Installs the list: the simulated subject (the default), then the loopback. UI thread, while no
// simulated card is open.
void sim_worlds_install();
