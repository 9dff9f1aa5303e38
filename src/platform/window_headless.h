// The headless window: no display, messages come from a queue that tests and scripted runs
// fill. Any wait on an empty queue, with or without a time limit, reports the window
// destroyed; in a scripted run (headless_end_when_empty) a look for a waiting message does too,
// so the run ends when its input is used up wherever it waits or polls. UI thread only.
#pragma once

#include "platform/window.h"

// Appends one message to the queue (up to 4096 are kept; further ones are dropped).
void headless_push(const window_message& message);
void headless_push_character(int character);
void headless_push_key(int scan_code, int ctrl, int shift);
void headless_push_mouse_move(int x, int y);
void headless_push_button(int button);
void headless_push_destroy();

// From now on an empty queue has the window-destroyed message waiting (the program's own
// headless window; tests that poll an empty queue leave this off).
void headless_end_when_empty();

// Empties the queue and the clipboard, forgets the title and the present count, and leaves
// scripted-run mode.
void headless_reset();
// Messages still queued.
int headless_queued();
// The caption last set on the headless window.
const char* headless_title();
// How many rectangles the window has been asked to show since the last reset.
long headless_presented();
