// The line editor: its key table, the scrolling window with its cut mark, clicks, and the
// conversions that store the edit by kind.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "menu_fixture.h"

namespace {

using editor = menu_screen;

constexpr int edit_x = 40, edit_y = 100;

// Pushes one event code as the window would deliver it.
void push_event(int code) {
    struct scan {
        int code, scan_code, ctrl;
    };
    static const scan keys[] = {
        {KEY_HOME, SCAN_HOME, 0},   {KEY_END, SCAN_END, 0},        {KEY_LEFT, SCAN_LEFT, 0},
        {KEY_RIGHT, SCAN_RIGHT, 0}, {KEY_CTRL_LEFT, SCAN_LEFT, 1}, {KEY_CTRL_RIGHT, SCAN_RIGHT, 1},
        {KEY_DEL, SCAN_DELETE, 0},  {KEY_INS, SCAN_INSERT, 0},     {KEY_DOWN, SCAN_DOWN, 0},
    };
    if (code < 256) {
        headless_push_character(code);
        return;
    }
    for (const scan& k : keys)
        if (k.code == code) headless_push_key(k.scan_code, k.ctrl, 0);
}
void push_events(const std::vector<int>& codes) {
    for (int c : codes)
        push_event(c);
}

TEST_F(editor, KeyTableOnATextField) {
    struct edit_case {
        const char* what;
        std::vector<int> keys;
        const char* stored;
        int result;
    };
    const int R = KEY_RIGHT, L = KEY_LEFT;
    const edit_case cases[] = {
        {"Enter keeps the text", {13}, "hello world", 20},
        {"typing inserts at the cursor", {'X', 13}, "Xhello world", 20},
        {"End, then type", {KEY_END, 'X', 13}, "hello worldX", 20},
        {"Ctrl-E, then type", {5, 'X', 13}, "hello worldX", 20},
        {"Home after End", {KEY_END, KEY_HOME, 'X', 13}, "Xhello world", 20},
        {"Ctrl-A after Ctrl-E", {5, 1, 'X', 13}, "Xhello world", 20},
        {"Right, Ctrl-F, Ctrl-Right", {R, 6, KEY_CTRL_RIGHT, 'X', 13}, "helXlo world", 20},
        {"Left, Ctrl-B, Ctrl-Left", {5, L, 2, KEY_CTRL_LEFT, 'X', 13}, "hello woXrld", 20},
        {"Backspace deletes left", {R, R, R, L, 8, 13}, "hllo world", 20},
        {"Backspace at the start", {8, 13}, "hello world", 20},
        {"Ctrl-D deletes under the cursor", {4, 13}, "ello world", 20},
        {"Delete deletes under the cursor", {R, KEY_DEL, 13}, "hllo world", 20},
        {"Delete at the end", {KEY_END, KEY_DEL, 13}, "hello world", 20},
        {"Ctrl-K cuts to the end", {R, R, 11, 13}, "he", 20},
        {"Ctrl-U cuts to the start", {R, R, R, R, R, 21, 'X', 13}, "X world", 20},
        {"Right stops at the end", {5, R, R, 'X', 13}, "hello worldX", 20},
        {"other keys are ignored", {KEY_DOWN, KEY_INS, 7, 13}, "hello world", 20},
        {"Esc cancels", {'X', 27}, "hello world", -1},
        {"cut to the width on accept",
         {KEY_END, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 13},
         "hello worldabcdefghi",
         20},
    };
    for (const edit_case& c : cases) {
        SCOPED_TRACE(c.what);
        headless_reset();
        clear_quit();
        char text[21] = "hello world";
        push_events(c.keys);
        text_columns = 30;
        const text_colour_pair colours = get_text_colours();
        EXPECT_EQ(field_edit(edit_x, edit_y, 20, 0, KIND_TEXT, text), c.result);
        EXPECT_STREQ(text, c.stored);
        EXPECT_EQ(get_text_colours().foreground, colours.foreground);
        EXPECT_EQ(get_text_colours().background, colours.background);
        EXPECT_EQ(quit_requested(), 0);
    }
}

TEST_F(editor, AcceptConvertsTheLeadingNumberByKind) {
    struct convert_case {
        int kind;
        int width;
        const char* typed;
        double expected;
    };
    const convert_case cases[] = {
        {KIND_SHORT, 6, "12abc", 12},
        {KIND_SHORT, 6, "abc", 0},
        {KIND_SHORT, 6, "  7", 7},
        {KIND_SHORT, 6, "70000", 32767},
        {KIND_SHORT, 6, "-70000", -32768},
        {KIND_SHORT, 2, "123", 12},
        {KIND_INT, 10, "2147483648", 2147483647.0},
        {KIND_INT, 10, "-42", -42},
        {KIND_LONG, 8, "-5 x", -5},
        {KIND_FLOAT, 8, "1.25x", 1.25},
        {KIND_FLOAT, 8, "1e39", 0},
        {KIND_FLOAT, 8, "nan", 0},
        {KIND_DOUBLE, 8, "3.5", 3.5},
        {KIND_DOUBLE, 8, "-inf", 0},
        {KIND_CHAR, 1, "xyz", 'x'},
    };
    for (const convert_case& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + " as kind " + std::to_string(c.kind));
        headless_reset();
        int16_t s = 99;
        int32_t i = 99;
        long l = 99;
        float f = 99;
        double d = 99;
        char ch = '?';
        void* value = c.kind == KIND_SHORT    ? static_cast<void*>(&s)
                      : c.kind == KIND_INT    ? static_cast<void*>(&i)
                      : c.kind == KIND_LONG   ? static_cast<void*>(&l)
                      : c.kind == KIND_FLOAT  ? static_cast<void*>(&f)
                      : c.kind == KIND_DOUBLE ? static_cast<void*>(&d)
                                              : static_cast<void*>(&ch);
        press(11);  // Ctrl-K: the old value goes
        type(c.typed);
        press(13);
        ASSERT_EQ(field_edit(edit_x, edit_y, c.width, 2, c.kind, value), c.width);
        double got = 0;
        switch (c.kind) {
            case KIND_SHORT: got = s; break;
            case KIND_INT: got = i; break;
            case KIND_LONG: got = static_cast<double>(l); break;
            case KIND_FLOAT: got = f; break;
            case KIND_DOUBLE: got = d; break;
            default: got = ch; break;
        }
        EXPECT_EQ(got, c.expected);
    }
}

TEST_F(editor, TextKeepsAtMostWidthCharactersInItsStorage) {
    char storage[8];
    std::memset(storage, '#', sizeof storage);
    std::memcpy(storage, "ab", 3);
    press(5);
    type("cdefgh");
    press(13);
    EXPECT_EQ(field_edit(edit_x, edit_y, 5, 0, KIND_TEXT, storage), 5);
    EXPECT_STREQ(storage, "abcde");
    EXPECT_EQ(storage[6], '#') << "the storage holds width + 1 characters and no more is written";
    EXPECT_EQ(storage[7], '#');
}

TEST_F(editor, NothingToEditLeavesTheInputAlone) {
    int32_t v = 5;
    choice_list list{0, {"A", "B"}};
    press('1');
    EXPECT_EQ(field_edit(edit_x, edit_y, 0, 0, KIND_INT, &v), 0);
    EXPECT_EQ(field_edit(edit_x, edit_y, 4, 0, KIND_INT, nullptr), 0);
    EXPECT_EQ(field_edit(edit_x, edit_y, 4, 0, KIND_ACTION, &v), 0);
    EXPECT_EQ(field_edit(edit_x, edit_y, 4, 0, KIND_CHOICE, &list), 0);
    EXPECT_EQ(field_edit(edit_x, edit_y, 4, 0, 9, &v), 0);
    EXPECT_EQ(headless_queued(), 1) << "no event was read";
    headless_reset();
    press('1');
    EXPECT_EQ(field_edit(edit_x, edit_y, 4, 0, KIND_INT, &v), 0) << "the window closed";
    EXPECT_EQ(v, 5);
}

TEST_F(editor, TypingPastTheRightEdgeScrollsTheWindow) {
    char text[21] = "";
    static int cursor_column, cut_mark, visible_ok;
    cursor_column = -1;
    cut_mark = visible_ok = 0;
    type("abcdefghij");
    key(SCAN_INSERT);  // ignored by the editor: the hook looks at the window before it
    set_event_hook([](int code) {
        if (code != KEY_INS) return;
        for (int c = 9; c >= 0; --c)  // the outline's right edge is the next column's left
            if (pixel_colour(edit_x + c * char_width, edit_y) == LIGHTRED) cursor_column = c;
        cut_mark = pixel_colour(edit_x + 2, edit_y) == YELLOW &&
                   pixel_colour(edit_x + 4, edit_y) == YELLOW &&
                   pixel_colour(edit_x + 6, edit_y) == YELLOW;
        visible_ok = shows_text(edit_x + char_width, edit_y, "hij", YELLOW, BLUE);
    });
    press(13);
    text_columns = 10;
    EXPECT_EQ(field_edit(edit_x, edit_y, 20, 0, KIND_TEXT, text), 20);
    EXPECT_EQ(cursor_column, 4) << "the cursor went back to column 10 / 2 - 1";
    EXPECT_TRUE(cut_mark) << "text lies left of the window";
    EXPECT_TRUE(visible_ok) << "the window shows the buffer from position 6";
    EXPECT_STREQ(text, "abcdefghij");
}

// A dialog row of kind 3, width 4, showing 3 followed by three spaces.
class sweeps_dialog : public menu_screen {
  protected:
    static inline int32_t sweeps;
    static inline int handled;
    menu_item rows[2] = {
        {"&Sweeps :=", &sweeps, KIND_INT, 4, 0, 1,
         [](void**, int) {
             ++handled;
             return 0;
         }},
        end_row(),
    };
    void SetUp() override {
        menu_screen::SetUp();
        sweeps = 3;
        handled = 0;
    }
    int run() { return menu_run(100, 50, rows); }
    // The x where the value starts: the row's text position plus the label, "&" included.
    static int value_x() { return 100 + 4 + 10 * char_width; }
    static int row_y() { return 50 + 1 + row_height / 2; }
};

TEST_F(sweeps_dialog, EndBackspaceFourTimesAndTypingStoresTheNewNumber) {
    press('s');
    push_events({KEY_END, 8, 8, 8, 8, '1', '2', 13, 27});
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(sweeps, 12);
    EXPECT_EQ(handled, 1);
}

TEST_F(sweeps_dialog, EscKeepsTheOldValueAndSkipsTheHandler) {
    push_events({'s', '9', 27, 27});
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(sweeps, 3);
    EXPECT_EQ(handled, 0);
}

TEST_F(sweeps_dialog, TypingAtTheStartShiftsTheDigits) {
    push_events({'s', '1', 13, 27});
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(sweeps, 13);
}

TEST_F(sweeps_dialog, ClickInsideTheRowMovesTheCursorAClickOutsideCancels) {
    sweeps = 1234;
    press(13);
    click_at(value_x() + 2 * char_width + 3, row_y());
    push_events({'9', 13, 27});
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(sweeps, 1293) << "typed at column 2, cut to 4 on accept";

    headless_reset();
    press(13);
    press('7');
    click_at(10, 300);
    press(27);
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(sweeps, 1293);
    EXPECT_EQ(handled, 1) << "the cancelled edit called no handler";
}

TEST_F(sweeps_dialog, ClickLeftOfTheFieldPutsTheCursorAtTheWindowStart) {
    sweeps = 56;
    press(13);
    push_events({KEY_RIGHT});
    click_at(value_x() - 3, row_y());
    push_events({'1', 13, 27});
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(sweeps, 156);
}

}  // namespace
