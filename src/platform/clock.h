// The process clock in milliseconds, a manual clock that tests step instead of waiting, and the
// local date. UI thread only.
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

// The local calendar date now.
struct local_date {
    int year;   // e.g. 2026
    int month;  // 1 to 12
    int day;    // 1 to 31
};
local_date clock_local_date();

// The local time now as 24 characters "Www Mmm dd hh:mm:ss yyyy" (the day padded with a space,
// English names), terminated.
void clock_local_stamp(char (&out)[25]);
