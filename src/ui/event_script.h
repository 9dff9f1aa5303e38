// Scripted input for the headless window: a text of event codes turned into the window messages
// that produce them, so that a run without a display can be driven (EVOKA_HEADLESS_EVENTS).
#pragma once

// Tokens are separated by spaces or commas. A decimal number is an event code: 1 to 255 a
// character (3 is Ctrl-C), 1025 and 1026 the mouse buttons, 2063 Shift-Tab, and the extended
// key codes; "@X:Y" moves the mouse to (X, Y) with X and Y from 0 to 65535. Returns 0 with the
// messages queued on the headless window, or 1 with nothing queued and the reason in error
// (up to error_size bytes) when a token is not understood.
int event_script_queue(const char* script, char* error, int error_size);
