// The event mailbox over the headless window: translation, overwrite, quit, waits and the hook.
#include <vector>

#include "platform/window.h"
#include "platform/window_headless.h"
#include "screen_fixture.h"
#include "ui/event_codes.h"
#include "ui/events.h"

namespace {

using events = headless_screen;

window_message key(int scan_code, int ctrl = 0, int shift = 0) {
    return key_down_message(scan_code, ctrl, shift);
}
window_message character(int c) {
    return character_message(c);
}
window_message button(int b) {
    return button_message(b);
}

TEST_F(events, MessagesTranslateToTheEventCodes) {
    struct message_case {
        const char* what;
        std::vector<window_message> messages;
        int code;
    };
    const message_case cases[] = {
        {"Home", {key(SCAN_HOME)}, KEY_HOME},
        {"Ctrl-Home", {key(SCAN_HOME, 1)}, KEY_CTRL_HOME},
        {"Shift-Home", {key(SCAN_HOME, 0, 1)}, KEY_HOME},
        {"Up", {key(SCAN_UP)}, KEY_UP},
        {"Page Up", {key(SCAN_PAGE_UP)}, 2121},
        {"Left", {key(SCAN_LEFT)}, KEY_LEFT},
        {"Ctrl-Left", {key(SCAN_LEFT, 1)}, 2163},
        {"Shift-Left", {key(SCAN_LEFT, 0, 1)}, '4'},
        {"Right", {key(SCAN_RIGHT)}, KEY_RIGHT},
        {"Ctrl-Right", {key(SCAN_RIGHT, 1)}, 2164},
        {"Shift-Right", {key(SCAN_RIGHT, 0, 1)}, '6'},
        {"End", {key(SCAN_END)}, KEY_END},
        {"Ctrl-End", {key(SCAN_END, 1)}, 2165},
        {"Down", {key(SCAN_DOWN)}, KEY_DOWN},
        {"Page Down", {key(SCAN_PAGE_DOWN)}, 2129},
        {"Insert", {key(SCAN_INSERT)}, 2130},
        {"Delete", {key(SCAN_DELETE)}, KEY_DEL},
        {"F1", {key(SCAN_F1)}, KEY_F1},
        {"F9", {key(SCAN_F1 + 8)}, 2115},
        {"F10", {key(SCAN_F1 + 9)}, 2116},
        {"a key without an extended code", {key(0)}, 0},
        {"character", {character('a')}, 'a'},
        {"Latin-1 character", {character(0xE9)}, 0xE9},
        {"Tab", {key(SCAN_TAB), character(9)}, 9},
        {"Shift-Tab", {key(SCAN_TAB, 0, 1), character(9)}, KEY_SHIFT_TAB},
        {"Ctrl-A", {key(0, 1), character(1)}, 1},
        {"left button", {button(1)}, EV_CLICK},
        {"right button", {button(2)}, EV_RCLICK},
        {"middle button", {button(3)}, 0},
    };
    for (const message_case& c : cases) {
        events_reset();
        for (const window_message& m : c.messages)
            event_handle_message(m);
        EXPECT_EQ(event_pending(), c.code) << c.what;
        EXPECT_EQ(quit_requested(), 0) << c.what;
    }
}

TEST_F(events, TheNewestEventOverwritesAnUnreadOne) {
    event_handle_message(character('a'));
    event_handle_message(character('b'));
    EXPECT_EQ(event_wait(), 'b');
    event_post(KEY_F1);
    event_handle_message(key(SCAN_UP));
    EXPECT_EQ(event_pending(), KEY_UP);
    event_post(0);
    EXPECT_EQ(event_pending(), 0);
}

TEST_F(events, PollHandlesOneMessageOnlyWhileTheMailboxIsEmpty) {
    headless_push_character('x');
    headless_push_character('y');
    EXPECT_EQ(event_poll(), 'x');
    EXPECT_EQ(event_poll(), 'x') << "polling does not empty the mailbox";
    EXPECT_EQ(headless_queued(), 1);
    EXPECT_EQ(event_wait(), 'x');
    EXPECT_EQ(event_wait(), 'y');
}

TEST_F(events, CtrlCSetsQuitAndEveryWaitThenReturns3) {
    headless_push_character(3);
    headless_push_character('x');
    EXPECT_EQ(event_wait(), EV_QUIT);
    EXPECT_EQ(quit_requested(), 1);
    EXPECT_EQ(event_wait(), EV_QUIT);
    EXPECT_EQ(event_wait_for(10000), EV_QUIT);
    EXPECT_EQ(headless_queued(), 1) << "waits with quit set handle no message";
    event_post('z');
    EXPECT_EQ(event_wait(), EV_QUIT);
    EXPECT_EQ(event_pending(), 0) << "the wait empties the mailbox";
}

TEST_F(events, DestroyedWindowAndEmptyHeadlessQueueEndTheWait) {
    headless_push_destroy();
    EXPECT_EQ(event_wait(), EV_QUIT);
    EXPECT_EQ(quit_requested(), 1);
    clear_quit();
    EXPECT_EQ(event_wait(), EV_QUIT) << "a wait on an empty queue acts as a closed window";
    EXPECT_EQ(quit_requested(), 1);
    clear_quit();
    request_quit();
    EXPECT_EQ(event_wait(), EV_QUIT);
}

TEST_F(events, TimedWait) {
    event_post('a');
    EXPECT_EQ(event_wait_for(0), 0);
    EXPECT_EQ(event_wait_for(-5), 0);
    EXPECT_EQ(event_pending(), 'a') << "a zero limit does not look at the mailbox";
    EXPECT_EQ(event_wait_for(50), 'a');
    headless_push_key(SCAN_F1 + 8, 0, 0);
    EXPECT_EQ(event_wait_for(1000), KEY_F9);
    EXPECT_EQ(quit_requested(), 0);
    EXPECT_EQ(event_wait_for(1000), EV_QUIT) << "an empty headless queue ends timed waits too";
    EXPECT_EQ(quit_requested(), 1);
}

TEST_F(events, ClickCarriesTheLastMousePosition) {
    headless_push_mouse_move(120, 45);
    headless_push_button(1);
    EXPECT_EQ(event_wait(), EV_CLICK);
    EXPECT_EQ(mouse_position().x, 120);
    EXPECT_EQ(mouse_position().y, 45);
    headless_push_mouse_move(-1, 70000);  // kept as the 16-bit values the platform reports
    event_poll();
    EXPECT_EQ(mouse_position().x, 0xFFFF);
    EXPECT_EQ(mouse_position().y, 70000 & 0xFFFF);
}

std::vector<int> hook_calls;
void recording_hook(int code) {
    hook_calls.push_back(code);
    if (code == KEY_F9) event_post(0);  // a hot key consumes its event
}
void other_hook(int) {
    hook_calls.push_back(-1);
}

TEST_F(events, HookSeesTheMailboxAfterEveryHandledMessageUntilQuit) {
    hook_calls.clear();
    set_event_hook(recording_hook);
    headless_push_mouse_move(1, 1);
    headless_push_key(SCAN_F1 + 8, 0, 0);
    headless_push_character('q');
    EXPECT_EQ(event_wait(), 'q');
    EXPECT_EQ(hook_calls, (std::vector<int>{0, KEY_F9, 'q'}));
    set_event_hook(other_hook);
    headless_push_character('r');
    headless_push_character(3);
    EXPECT_EQ(event_wait(), 'r');
    EXPECT_EQ(event_wait(), EV_QUIT);
    EXPECT_EQ(hook_calls.back(), -1);
    EXPECT_EQ(hook_calls.size(), 4u) << "not called once Ctrl-C set the quit flag";
    set_event_hook(nullptr);
}

// A hook that draws (a pause box closing, say) and consumes its event: the wait shows what it
// drew before it blocks for the next message, for the window has no other way to catch up.
long shown_at_hook[2];
void drawing_hook(int code) {
    if (code == 'd') {
        fill_rect(0, 0, 9, 9, RED);
        event_post(0);
        shown_at_hook[0] = headless_presented();
    } else if (code == 0) {
        shown_at_hook[1] = headless_presented();
    }
}

TEST_F(events, WhatAHookDrewIsShownBeforeTheWaitTakesTheNextMessage) {
    for (bool timed : {false, true}) {
        SCOPED_TRACE(timed ? "event_wait_for" : "event_wait");
        shown_at_hook[0] = shown_at_hook[1] = -1;
        set_event_hook(drawing_hook);
        headless_push_character('d');
        headless_push_mouse_move(5, 5);
        headless_push_character('q');
        EXPECT_EQ(timed ? event_wait_for(1000) : event_wait(), 'q');
        EXPECT_GT(shown_at_hook[1], shown_at_hook[0]);
        set_event_hook(nullptr);
    }
}

TEST_F(events, SizeChangeIsUndoneAndRepaintShowsTheSurface) {
    window_set_client_size(300, 200);
    window_message m{};
    m.type = MSG_RESIZED;
    headless_push(m);
    event_poll();
    int w = 0, h = 0;
    window_client_size(&w, &h);
    EXPECT_EQ(w, width);
    EXPECT_EQ(h, height);
    const long shown = headless_presented();
    m.type = MSG_REPAINT;
    m.area = {0, 0, 10, 10};
    headless_push(m);
    event_poll();
    EXPECT_EQ(headless_presented() - shown, 1);
}

}  // namespace
