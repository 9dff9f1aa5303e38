// The menu bar: cells, accelerators, clicks, Enter/Down, Left/Right with the neighbour opening
// while a menu is open, printing keys, Ctrl-C and menu_bar_close.
#include <string>
#include <vector>

#include "menu_fixture.h"

namespace {

using bar = menu_screen;

std::vector<std::string> calls;

menu_item file_rows[] = {
    action_row("&Open"),
    action_row("E&xit", [](void**, int) { return 27; }),
    end_row(),
};

const menu_bar_item five[] = {
    {"&File",
     [] {
         calls.push_back("file");
         return menu_run(0, row_height, file_rows);
     }},
    {"&Info",
     [] {
         calls.push_back("info@" + std::to_string(menu_x()));
         return 0;
     }},
    {"&Options",
     [] {
         calls.push_back("options");
         return 0;
     }},
    {"&Edit", nullptr},
    {"&Test",
     [] {
         calls.push_back("test");
         return 0;
     }},
    {nullptr, nullptr},
};

class bar_run : public menu_screen {
  protected:
    void SetUp() override {
        menu_screen::SetUp();
        calls.clear();
        menu_bar_set(five);
    }
};

TEST_F(bar_run, RightInTheFileMenuOpensTheNextBarMenu) {
    press('f');
    key(SCAN_RIGHT);
    menu_bar_run();
    EXPECT_EQ(calls, (std::vector<std::string>{"file", "info@72"}));
    EXPECT_EQ(save_depth(), 0);
    EXPECT_TRUE(shows_text(72 + 4, line_height, "Info", WHITE, GREEN)) << "Info is current";
    EXPECT_EQ(pixel_colour(3, row_height + 4), BLUE) << "the File box is gone";
}

TEST_F(bar_run, LeftRightMoveWithoutOpeningAndWrap) {
    key(SCAN_LEFT);  // from File to the last item
    press(13);
    key(SCAN_RIGHT);  // wraps to File; nothing opens
    key(SCAN_RIGHT);
    key(SCAN_DOWN);
    menu_bar_run();
    EXPECT_EQ(calls, (std::vector<std::string>{"test", "info@72"}));
}

TEST_F(bar_run, HandlerReturningLeftOpensTheNeighbour) {
    static const menu_bar_item two[] = {
        {"&One",
         [] {
             calls.push_back("one");
             return 0;
         }},
        {"&Two",
         [] {
             calls.push_back("two");
             return KEY_LEFT;
         }},
        {nullptr, nullptr},
    };
    menu_bar_set(two);
    press('t');
    menu_bar_run();
    EXPECT_EQ(calls, (std::vector<std::string>{"two", "one"}));
}

TEST_F(bar_run, ClicksOnTheBarRowOpenTheCellUnderTheMouse) {
    click_at(4 * 72 + 5, 3);
    click_at(4 * 72 + 5, row_height + 1);  // below the bar: ignored
    click_at(71, row_height);              // (x + 1) / cell width: the second cell
    click_at(5 * 72 + 20, 3);              // right of the last cell: nothing
    menu_bar_run();
    EXPECT_EQ(calls, (std::vector<std::string>{"test", "info@72"}));
}

TEST_F(bar_run, PrintKeysCtrlCAndClose) {
    static int printed;
    printed = 0;
    menu_set_print_routine([] { ++printed; });
    press(16);
    press(23);
    press(3);
    press('o');  // never read: Ctrl-C ended the bar
    menu_bar_run();
    EXPECT_EQ(printed, 2);
    EXPECT_EQ(quit_requested(), 1);
    EXPECT_EQ(calls, std::vector<std::string>{});

    static const menu_bar_item closing[] = {
        {"&New",
         [] {
             calls.push_back("new");
             menu_bar_close();
             return 27;
         }},
        {nullptr, nullptr},
    };
    headless_reset();
    clear_quit();
    menu_bar_set(closing);
    press('n');
    press('n');
    menu_bar_run();
    EXPECT_EQ(calls, (std::vector<std::string>{"new"}));
    EXPECT_EQ(quit_requested(), 0) << "menu_bar_close returned before the input ran out";
    EXPECT_EQ(headless_queued(), 1);
}

TEST_F(bar, CellsLabelsAndAccelerators) {
    menu_bar_set(five);
    int accelerators[bar_item_limit] = {};
    EXPECT_EQ(menu_bar_draw(accelerators), 5);
    const int expected[] = {'F', 'I', 'O', 'E', 'T'};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(accelerators[i], expected[i]);
    // "&Options" is 8 characters: 8 * 8 + 8 = 72 is narrower than 640 / 5.
    EXPECT_EQ(bar_cell_x(2), 144);
    EXPECT_TRUE(shows_text(4, line_height, "File", WHITE, GREEN));
    EXPECT_TRUE(shows_text(144 + 4, line_height, "Options", BLACK, WHITE));
    EXPECT_EQ(pixel_colour(72 * 5 - 1, 4), DARKGRAY) << "the last cell's right edge";
    EXPECT_EQ(pixel_colour(72 * 5, 4), BLUE);
    EXPECT_EQ(pixel_colour(144 + 4, line_height + 1), BLACK) << "the accelerator is underlined";

    menu_bar_clear();
    EXPECT_EQ(count_colour(0, 0, 72 * 5, row_height, BLUE), (72 * 5 + 1) * (row_height + 1));

    static const menu_bar_item narrow[] = {
        {"a&b", nullptr}, {"plain", nullptr}, {nullptr, nullptr}};
    menu_bar_set(narrow);
    EXPECT_EQ(menu_bar_draw(accelerators), 2);
    EXPECT_EQ(bar_cell_x(1), 48) << "\"plain\" is 5 characters: 5 * 8 + 8";
    EXPECT_EQ(accelerators[0], 'b') << "as written, not upper-cased";
    EXPECT_EQ(accelerators[1], 0) << "none without \"&\"";
}

}  // namespace
