// The screen layer's event mailbox: one slot fed by the window's input, polled and waited on by
// the program, and the quit flag that ends every wait. UI thread only.
//
// The mailbox holds the newest event only: an unread event is overwritten by the next one.
// Codes are those of ui/event_codes.h. Once the quit flag is set, every wait returns 3 at once.
#pragma once

#include "platform/window.h"

// Called after every window message the layer handles, with the mailbox's content (0 when
// empty), unless the quit flag is set. It may read, change or empty the mailbox.
using event_hook = void (*)(int code);

// Flushes the line batch and shows the changed areas; then, when the mailbox is empty and the
// window has a message waiting, handles that one message. Never blocks. Returns the mailbox's
// content without emptying it.
int event_poll();
// Flushes and shows like event_poll, then handles window messages (blocking on the window,
// never spinning) until the mailbox holds an event; empties the mailbox and returns the event.
// Returns 3, emptying the mailbox, as soon as the quit flag is or becomes set.
int event_wait();
// Returns 0 at once for milliseconds <= 0, without looking at the mailbox. Otherwise like
// event_wait, but returns 0 when the limit has passed since the call (clock_ms of
// platform/clock.h, so tests can run it on the manual clock).
int event_wait_for(int milliseconds);
// Puts code into the mailbox (0 empties it).
void event_post(int code);
// The mailbox's content, without handling messages.
int event_pending();

struct mouse_point {
    int x, y;
};
// The last mouse position over the window (each the unsigned 16-bit value the window reported).
mouse_point mouse_position();

int quit_requested();
void request_quit();
void clear_quit();

// Installs the hook (nullptr puts event_hook_none back); one hook, a new one replaces the old.
void set_event_hook(event_hook hook);
// The hook while none is installed: does nothing.
void event_hook_none(int code);

// The event code a key press gives (the Ctrl or Shift variant where there is one); 0 for keys
// whose events come as characters or that give none.
int key_event_code(int scan_code, int ctrl, int shift);

// Handles one window message as the layer does inside the event operations: translation into
// the mailbox, the quit flag, size keeping and repaint, then the hook. Exposed for tests.
void event_handle_message(const window_message& message);

// Empties the mailbox, clears the quit flag, the mouse position, the modifier states and the
// hook (for tests).
void events_reset();
