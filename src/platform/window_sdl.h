// The SDL2 window's translation of SDL input events into window messages, exposed for tests.
#pragma once

#include "platform/window.h"

union SDL_Event;

// Translates one SDL event into at most capacity messages (two are enough for any event) and
// returns how many it wrote. A key press gives MSG_KEY_DOWN and, for the keys whose character
// the text input does not deliver (Enter, Backspace, Tab, Esc, Ctrl+letter), a MSG_CHARACTER;
// text input gives one MSG_CHARACTER per Latin-1 character; releases and the wheel give none.
// A size change gives MSG_RESIZED, exposure MSG_REPAINT of the whole client area, a close
// request or the platform's quit MSG_DESTROYED.
int sdl_translate_event(const SDL_Event* event, window_message* out, int capacity);
