// The process clock in milliseconds, and a manual clock that tests step instead of waiting.
// UI thread only.
#pragma once

// Milliseconds since an arbitrary start, never going back (the steady clock, or the manual
// clock while it is in use).
long long clock_ms();

// Switches to the manual clock, which starts at 0 (for tests).
void clock_use_manual();
// Moves the manual clock forward (nothing on the process clock).
void clock_advance(long long milliseconds);
// Back to the process clock.
void clock_use_process();
