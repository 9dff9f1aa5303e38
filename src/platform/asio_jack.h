// ASIO-type drivers over JACK: each JACK server that answers is a driver, its physical playback
// ports are the output channels and its physical capture ports the input channels; the buffer
// size is the server's period, the rate its rate. Samples are 32-bit integers in the buffers
// (JACK's floats are converted at the edge, rounded and saturated); the switch runs on JACK's
// process thread.
#pragma once

#include "platform/asio_driver.h"

// Fills at most max entries with the servers that answer: the default one (JACK_DEFAULT_SERVER,
// else "default"), then the names listed in EVOKA_JACK_SERVERS (separated by commas). Starts no
// server.
int asio_jack_drivers(asio_driver_entry* drivers, int max);

// Closes the client that stays with its server between loads (the host's reset calls it).
void asio_jack_release();

// Loopback: output channel c of our own client is connected to its input channel c inside the
// server instead of to the physical ports (tests; a JACK connection in place of a cable). Set
// before the buffers are created. EVOKA_JACK_LOOPBACK=1 switches it on at the first use.
void asio_jack_set_loopback(bool on);

// True when a server of that name answers a client now (starts none).
bool asio_jack_server_answers(const char* server);

// The 32-bit sample of a JACK float (full scale 1.0), rounded and saturated; and back.
int32_t asio_jack_to_int(float x);
float asio_jack_to_float(int32_t v);
