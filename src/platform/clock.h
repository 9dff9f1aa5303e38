// The process clock in milliseconds, and a manual clock that tests step instead of sleeping.
// UI thread only.
#pragma once

// Milliseconds since an arbitrary start, never going back (the steady clock, or the manual
// clock while it is in use).
long long clock_ms();
// Waits the given milliseconds (nothing for 0 or less). On the manual clock it does not wait
// but advances the clock by that much, so code that sleeps out a limit runs at once in tests.
void clock_sleep(int milliseconds);

// Switches to the manual clock, which starts at 0 (for tests).
void clock_use_manual();
// Moves the manual clock forward (nothing on the process clock).
void clock_advance(long long milliseconds);
// Back to the process clock.
void clock_use_process();
