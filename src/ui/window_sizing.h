// The size of the window's client area, chosen by the entry point before the window exists.
#pragma once

struct window_size {
    int width, height;
};

inline constexpr int largest_window_width = 8192;  // "-r N" beyond this is ignored

// From the desktop width: 1024 x 768 when wider than 1024, 800 x 600 when wider than 800,
// else 640 x 480. Then every argument that begins with "-r" followed by a number N from 640
// to largest_window_width makes it N x N*3/4 (the last such argument wins). argv[0] is the
// program and is not looked at.
window_size choose_window_size(int desktop_width, int argc, const char* const* argv);

// The entry point's window: starts the implementation EVOKA_WINDOW asks for (by default SDL,
// or headless when no display can be reached), chooses the size from the desktop width and
// the arguments, creates the window titled "wmenu" and clears the quit flag. A headless window
// gets the input scripted in EVOKA_HEADLESS_EVENTS (ui/event_script.h) and reports itself
// closed once that is used up, to waits and polls alike. Returns 0, or 1 with a
// message on stderr when the window that was asked for cannot be made or the script is bad.
int open_program_window(int argc, const char* const* argv);
