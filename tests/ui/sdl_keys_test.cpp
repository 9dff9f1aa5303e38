// SDL input events through the SDL window's translation and the mailbox, to event codes.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstring>

#include "platform/window.h"
#include "platform/window_sdl.h"
#include "ui/event_codes.h"
#include "ui/events.h"

namespace {

SDL_Event key_down(SDL_Keycode sym, Uint16 mod = KMOD_NONE) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = sym;
    e.key.keysym.mod = mod;
    return e;
}
SDL_Event key_up(SDL_Keycode sym) {
    SDL_Event e = key_down(sym);
    e.type = SDL_KEYUP;
    return e;
}
SDL_Event text(const char* utf8) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    std::strncat(e.text.text, utf8, sizeof e.text.text - 1);
    return e;
}
SDL_Event mouse_button(Uint8 button, Uint32 type = SDL_MOUSEBUTTONDOWN) {
    SDL_Event e{};
    e.type = type;
    e.button.button = button;
    return e;
}
SDL_Event window_event(Uint8 what) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = what;
    return e;
}
SDL_Event of_type(Uint32 type) {
    SDL_Event e{};
    e.type = type;
    return e;
}

// The code the mailbox holds after the event's messages; 0 when none.
int code_of(const SDL_Event& e) {
    events_reset();
    window_message m[4];
    const int n = sdl_translate_event(&e, m, 4);
    for (int i = 0; i < n; ++i)
        event_handle_message(m[i]);
    return event_pending();
}

TEST(sdl_keys, EventsGiveTheTableCodes) {
    struct key_case {
        const char* what;
        SDL_Event event;
        int code;
    };
    const key_case cases[] = {
        {"Home", key_down(SDLK_HOME), KEY_HOME},
        {"Ctrl-Home", key_down(SDLK_HOME, KMOD_LCTRL), KEY_CTRL_HOME},
        {"Up", key_down(SDLK_UP), KEY_UP},
        {"Page Up", key_down(SDLK_PAGEUP), 2121},
        {"Left", key_down(SDLK_LEFT), KEY_LEFT},
        {"Ctrl-Left", key_down(SDLK_LEFT, KMOD_RCTRL), 2163},
        {"Shift-Left", key_down(SDLK_LEFT, KMOD_LSHIFT), '4'},
        {"Right", key_down(SDLK_RIGHT), KEY_RIGHT},
        {"Ctrl-Right", key_down(SDLK_RIGHT, KMOD_LCTRL), 2164},
        {"Shift-Right", key_down(SDLK_RIGHT, KMOD_RSHIFT), '6'},
        {"End", key_down(SDLK_END), KEY_END},
        {"Ctrl-End", key_down(SDLK_END, KMOD_LCTRL), 2165},
        {"Down", key_down(SDLK_DOWN), KEY_DOWN},
        {"Page Down", key_down(SDLK_PAGEDOWN), 2129},
        {"Insert", key_down(SDLK_INSERT), 2130},
        {"Delete", key_down(SDLK_DELETE), KEY_DEL},
        {"F1", key_down(SDLK_F1), KEY_F1},
        {"F5", key_down(SDLK_F5), 2111},
        {"F10", key_down(SDLK_F10), 2116},
        {"F11 has no code", key_down(SDLK_F11), 0},
        {"keypad 7 without Num Lock", key_down(SDLK_KP_7), KEY_HOME},
        {"keypad 7 with Num Lock", key_down(SDLK_KP_7, KMOD_NUM), 0},
        {"keypad period", key_down(SDLK_KP_PERIOD), KEY_DEL},
        {"Enter", key_down(SDLK_RETURN), 13},
        {"keypad Enter", key_down(SDLK_KP_ENTER), 13},
        {"Backspace", key_down(SDLK_BACKSPACE), 8},
        {"Tab", key_down(SDLK_TAB), 9},
        {"Shift-Tab", key_down(SDLK_TAB, KMOD_LSHIFT), KEY_SHIFT_TAB},
        {"Esc", key_down(SDLK_ESCAPE), 27},
        {"Ctrl-A", key_down(SDLK_a, KMOD_LCTRL), 1},
        {"Ctrl-Shift-W", key_down(SDLK_w, KMOD_LCTRL | KMOD_LSHIFT), 23},
        {"Ctrl-Z", key_down(SDLK_z, KMOD_RCTRL), 26},
        {"a alone waits for its text", key_down(SDLK_a), 0},
        {"Ctrl-Alt-A is left to the text input", key_down(SDLK_a, KMOD_LCTRL | KMOD_LALT), 0},
        {"text", text("A"), 'A'},
        {"Latin-1 text", text("\xc3\xa9"), 0xE9},
        {"text beyond Latin-1", text("\xe2\x82\xac"), 0},
        {"two characters: the second stays", text("xy"), 'y'},
        {"key release", key_up(SDLK_F1), 0},
        {"left press", mouse_button(SDL_BUTTON_LEFT), EV_CLICK},
        {"right press", mouse_button(SDL_BUTTON_RIGHT), EV_RCLICK},
        {"middle press", mouse_button(SDL_BUTTON_MIDDLE), 0},
        {"left release", mouse_button(SDL_BUTTON_LEFT, SDL_MOUSEBUTTONUP), 0},
        {"wheel", of_type(SDL_MOUSEWHEEL), 0},
        {"close", window_event(SDL_WINDOWEVENT_CLOSE), EV_QUIT},
        {"quit", of_type(SDL_QUIT), EV_QUIT},
    };
    for (const key_case& c : cases)
        EXPECT_EQ(code_of(c.event), c.code) << c.what;
    events_reset();
}

TEST(sdl_keys, CtrlCSetsTheQuitFlag) {
    EXPECT_EQ(code_of(key_down(SDLK_c, KMOD_LCTRL)), EV_QUIT);
    EXPECT_EQ(quit_requested(), 1);
    events_reset();
}

TEST(sdl_keys, WindowEventsAndMotionBecomeMessages) {
    window_message m[4];
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.x = -1;
    motion.motion.y = 300;
    ASSERT_EQ(sdl_translate_event(&motion, m, 4), 1);
    EXPECT_EQ(m[0].type, MSG_MOUSE_MOVE);
    EXPECT_EQ(m[0].x, 0xFFFF);
    EXPECT_EQ(m[0].y, 300);
    SDL_Event resized = window_event(SDL_WINDOWEVENT_SIZE_CHANGED);
    ASSERT_EQ(sdl_translate_event(&resized, m, 4), 1);
    EXPECT_EQ(m[0].type, MSG_RESIZED);
    SDL_Event exposed = window_event(SDL_WINDOWEVENT_EXPOSED);
    ASSERT_EQ(sdl_translate_event(&exposed, m, 4), 1);
    EXPECT_EQ(m[0].type, MSG_REPAINT);
    SDL_Event tab = key_down(SDLK_TAB);
    EXPECT_EQ(sdl_translate_event(&tab, m, 1), 1) << "never more than the room given";
}

}  // namespace
