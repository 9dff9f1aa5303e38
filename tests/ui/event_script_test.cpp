// Scripted headless input: each code comes back out of the mailbox; bad scripts queue nothing.
#include <vector>

#include "platform/window_headless.h"
#include "screen_fixture.h"
#include "ui/event_codes.h"
#include "ui/event_script.h"
#include "ui/events.h"

namespace {

using event_script = headless_screen;

TEST_F(event_script, EveryScriptedCodeIsDeliveredInOrder) {
    const std::vector<int> codes = {'a',      27,      13,       KEY_SHIFT_TAB, KEY_F1,    KEY_F10,
                                    KEY_HOME, 2167,    KEY_LEFT, 2163,          KEY_RIGHT, 2164,
                                    KEY_END,  2165,    KEY_UP,   KEY_DOWN,      2121,      2129,
                                    2130,     KEY_DEL, EV_CLICK, EV_RCLICK,     255};
    char error[80] = "";
    ASSERT_EQ(event_script_queue("97, 27 13,2063 2107 2116 2119 2167 2123 2163 2125 2164 2127 "
                                 "2165 2120 2128 2121 2129 2130 2131 @12:34 1025 1026 255",
                                 error, sizeof error),
              0)
        << error;
    for (int code : codes)
        EXPECT_EQ(event_wait(), code);
    EXPECT_EQ(mouse_position().x, 12);
    EXPECT_EQ(mouse_position().y, 34);
    EXPECT_EQ(event_wait(), EV_QUIT) << "the script is used up: the run ends";
}

TEST_F(event_script, BadTokensAreRefusedWhole) {
    const char* bad[] = {"97 x", "2161",     "0",   "256",   "97 -5", "123456",
                         "@1:",  "@1:70000", "@:5", "97;98", "1025x"};
    for (const char* script : bad) {
        char error[80] = "";
        EXPECT_EQ(event_script_queue(script, error, sizeof error), 1) << script;
        EXPECT_NE(error[0], 0) << script;
        EXPECT_EQ(headless_queued(), 0) << script;
    }
    EXPECT_EQ(event_script_queue("", nullptr, 0), 0);
    EXPECT_EQ(event_script_queue(nullptr, nullptr, 0), 0);
}

}  // namespace
