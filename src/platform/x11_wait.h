// Waiting on the X connection under an SDL window, so that the window's owner blocks without
// SDL's wake-up: SDL's own blocking wait wakes itself through a second X connection that sends
// the window a message for every event taken during the wait. The window's owner runs on one
// thread and needs no wake-up, and the last such message, still on its way when the window is
// destroyed at exit, comes back as a BadWindow error that Xlib's default handler turns into
// exit status 1.
#pragma once

struct SDL_Window;

// The X display connection of the window; null when the window is not on X11.
void* x11_display_of(SDL_Window* window);

// Sends the requests Xlib holds for display and, when no event has come in, blocks until the
// connection has input or timeout_ms have passed (forever when negative). 1 when input may be
// there (or a signal ended the wait), 0 when the time passed, -1 when the connection cannot be
// waited on.
int x11_wait_input(void* display, int timeout_ms);
