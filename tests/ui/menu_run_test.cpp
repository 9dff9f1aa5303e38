// Pull-down boxes driven by scripted input: selection, accelerators, disabled rows, choice rows,
// clicks, the handler protocol, the deferred action, nesting and the restored picture.
#include <string>
#include <vector>

#include "menu_fixture.h"

namespace {

using menus = menu_screen;

constexpr int box_x = 100, box_y = 50;

int row_top(int i) {
    return box_y + 1 + i * row_height;
}
int row_middle(int i) {
    return row_top(i) + row_height / 2;
}
// The row's fill colour, read beside its text.
int row_colour(int i) {
    return pixel_colour(box_x + 2, row_top(i) + 2);
}

// What the handlers saw, in order.
std::vector<std::string> calls;
int record(const char* what, int result) {
    calls.push_back(what);
    return result;
}

TEST_F(menus, DisabledRowIsSkippedByDownAndItsAcceleratorFallsToTheMenuHandler) {
    calls.clear();
    menu_item rows[] = {
        action_row("&Alpha", [](void**, int) { return record("alpha", 0); }),
        action_row("&Beta", [](void**, int) { return record("beta", 0); }),
        action_row(
            "&Gamma", [](void**, int) { return record("gamma", 0); }, 0),
        action_row("&Delta", [](void**, int) { return record("delta", 0); }),
        end_row([](void**, int event) { return record(event == 'G' ? "menu G" : "menu ?", 0); }),
    };
    const std::vector<uint32_t> before = snapshot();
    key(SCAN_DOWN);
    key(SCAN_DOWN);
    press('g');
    press(13);
    press(27);
    EXPECT_EQ(menu_run(box_x, box_y, rows), 0);
    EXPECT_EQ(calls, (std::vector<std::string>{"menu G", "delta"}));
    EXPECT_EQ(snapshot(), before) << "the box's pixels are restored";
    EXPECT_EQ(save_depth(), 0);

    // While the box is up: the selection on the fourth row, the disabled row greyed.
    calls.clear();
    headless_reset();
    key(SCAN_DOWN);
    key(SCAN_DOWN);
    press('z');
    rows[4].handler = [](void**, int) {
        if (row_colour(1) == WHITE && row_colour(3) == GREEN) calls.push_back("fourth selected");
        if (shows_text(box_x + 4, row_top(2) + line_height, "Gamma", LIGHTGRAY, WHITE))
            calls.push_back("third greyed");
        return 27;
    };
    EXPECT_EQ(menu_run(box_x, box_y, rows), 0);
    EXPECT_EQ(calls, (std::vector<std::string>{"fourth selected", "third greyed"}));
}

TEST_F(menus, UpWrapsToTheLastEnabledRowAndTabMovesLikeDown) {
    calls.clear();
    menu_item rows[] = {
        action_row("&One", [](void**, int) { return record("one", 27); }),
        action_row("&Two", [](void**, int) { return record("two", 27); }),
        action_row(
            "T&hree", [](void**, int) { return record("three", 27); }, 0),
        end_row(),
    };
    key(SCAN_UP);
    press(13);
    EXPECT_EQ(menu_run(box_x, box_y, rows), 0);
    headless_reset();
    clear_quit();
    press(9);
    press(9);
    press(13);
    EXPECT_EQ(menu_run(box_x, box_y, rows), 0);
    EXPECT_EQ(calls, (std::vector<std::string>{"two", "one"}));
}

TEST_F(menus, ChoiceRowAdvancesOnEnterAndWraps) {
    choice_list reject{2, {"NONE", "MEAN", "RAW"}};
    calls.clear();
    menu_item rows[] = {
        {"&Reject Mode =", &reject, KIND_CHOICE, 4, 0, 1,
         [](void** value, int) {
             const auto* list = static_cast<choice_list*>(*value);
             return record(list->choices[list->index], 0);
         }},
        end_row(),
    };
    press(13);
    press(13);
    press(27);
    EXPECT_EQ(menu_run(box_x, box_y, rows), 0);
    EXPECT_EQ(reject.index, 1);
    EXPECT_EQ(calls, (std::vector<std::string>{"NONE", "MEAN"}));

    // The row shows the current choice after its label.
    headless_reset();
    press(13);
    rows[1].handler = [](void**, int) { return 27; };
    rows[0].handler = [](void**, int) {
        const int y = row_top(0) + line_height;
        const int x = box_x + 4 + static_cast<int>(std::strlen("Reject Mode = ")) * char_width;
        return record(shows_text(x, y, "RAW", WHITE, GREEN) ? "shows RAW" : "wrong text", 0);
    };
    press('x');
    EXPECT_EQ(menu_run(box_x, box_y, rows), 0);
    EXPECT_EQ(reject.index, 2);
    EXPECT_EQ(calls.back(), "shows RAW");
}

TEST_F(menus, ClickOnAnUnselectedChoiceRowKeepsItsChoiceASecondClickAdvances) {
    choice_list polarity{0, {"ORIGINAL", "REVERSED"}};
    int handled = 0;
    static int* counter;
    counter = &handled;
    menu_item rows[] = {
        action_row("&Start"),
        {"&Polarity =", &polarity, KIND_CHOICE, 8, 0, 1,
         [](void**, int) {
             ++*counter;
             return 0;
         }},
        end_row(),
    };
    click_at(box_x + 10, row_middle(1));
    press(27);
    EXPECT_EQ(menu_run(box_x, box_y, rows), 0);
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(polarity.index, 0) << "the first click selects and calls the handler only";

    headless_reset();
    click_at(box_x + 10, row_middle(1));
    click_at(box_x + 10, row_middle(1));
    press(27);
    EXPECT_EQ(menu_run(box_x, box_y, rows), 0);
    EXPECT_EQ(handled, 3);
    EXPECT_EQ(polarity.index, 1) << "the second click on the selected row advances";
}

TEST_F(menus, ClicksOutsideOrBelowTheRowsAndOnDisabledRows) {
    calls.clear();
    menu_item rows[] = {
        action_row("&Open", [](void**, int) { return record("open", 0); }),
        action_row(
            "&Locked", [](void**, int) { return record("locked", 0); }, 0),
        end_row(),
    };
    click_at(box_x + 5, row_middle(1));  // disabled: nothing
    click_at(box_x + 5, row_middle(0));  // the selected row: activated
    click_at(box_x - 1, row_middle(0));  // outside: closes
    EXPECT_EQ(menu_run(box_x, box_y, rows), 0);
    EXPECT_EQ(calls, (std::vector<std::string>{"open"}));
    EXPECT_EQ(save_depth(), 0);
}

TEST_F(menus, HandlerReturning27ClosesTheBoxAndTheDeferredActionRunsAfterIt) {
    static std::vector<uint32_t> before;
    static bool restored_when_run;
    static int depth_when_run;
    before = snapshot();
    restored_when_run = false;
    depth_when_run = -1;
    menu_item rows[] = {
        action_row("&Run test",
                   [](void**, int) {
                       menu_defer([] {
                           restored_when_run = snapshot() == before;
                           depth_when_run = save_depth();
                       });
                       return 27;
                   }),
        end_row(),
    };
    press('r');
    EXPECT_EQ(menu_run(box_x, box_y, rows), 0);
    EXPECT_TRUE(restored_when_run) << "the action runs after the box has vanished";
    EXPECT_EQ(depth_when_run, 0);
    EXPECT_EQ(quit_requested(), 0) << "the box closed by 27, not by the end of the input";
}

TEST_F(menus, CodesFromNestedBoxesTravelOutwards) {
    static int inner_x, inner_y, outer_bottom;
    menu_item inner[] = {
        action_row("&Close both", [](void**, int) { return MENU_CLOSE_TWO; }),
        end_row(),
    };
    static menu_item* inner_rows;
    inner_rows = inner;
    menu_item outer[] = {
        action_row("&Dialog",
                   [](void**, int) {
                       inner_x = menu_x();
                       inner_y = menu_y();
                       return menu_run(menu_x(), menu_y(), inner_rows);
                   }),
        action_row("&Next", [](void**, int) { return KEY_RIGHT; }),
        end_row(),
    };
    outer_bottom = box_y + 2 * row_height + 1;
    EXPECT_EQ(menu_y(), row_height) << "no box open";
    EXPECT_EQ(menu_x(), 320) << "no bar item opened yet";
    press('d');
    press('c');  // the inner box's row posts 2161: the inner box returns 1 to the handler,
                 // which posts 1 into the outer box (nothing), so close it with Esc
    press(27);
    EXPECT_EQ(menu_run(box_x, box_y, outer), 0);
    EXPECT_EQ(inner_x, 320);
    EXPECT_EQ(inner_y, outer_bottom) << "a dialog hangs below the box that opened it";

    headless_reset();
    press('n');
    EXPECT_EQ(menu_run(box_x, box_y, outer), KEY_RIGHT) << "a handler's KEY_RIGHT closes the box";
    headless_reset();
    key(SCAN_LEFT);
    EXPECT_EQ(menu_run(box_x, box_y, outer), KEY_LEFT);
    headless_reset();
    event_post(0);
    press('x');
    outer[2].handler = [](void**, int) { return MENU_CLOSE_TWO; };
    EXPECT_EQ(menu_run(box_x, box_y, outer), 1) << "2161 closes with 1";
    EXPECT_EQ(save_depth(), 0);
}

TEST_F(menus, QuitEndsTheBoxAndAQuitFlagRefusesToOpen) {
    menu_item rows[] = {action_row("&Item"), end_row()};
    EXPECT_EQ(menu_run(box_x, box_y, rows), 0) << "the end of the input closes the window";
    EXPECT_EQ(quit_requested(), 1);
    EXPECT_EQ(menu_run(box_x, box_y, rows), 3);
}

TEST_F(menus, BoxGeometryAndRowTextsByKind) {
    char name[16] = "Smith";
    int16_t sweeps = 500;
    int32_t rate = 48000;
    char ear = 'L';
    long serial = 123456;
    float level = 60.5f;
    double hz = 1000.25;
    choice_list units{1, {"V", "Pa"}};
    menu_item rows[] = {
        {"&Name :=", name, KIND_TEXT, 14, 0, 1, nullptr},
        {"S&weeps =", &sweeps, KIND_SHORT, 6, 0, 1, nullptr},
        {"&Rate =", &rate, KIND_INT, 6, 0, 1, nullptr},
        {"&Ear =", &ear, KIND_CHAR, 1, 0, 1, nullptr},
        {"Se&rial =", &serial, KIND_LONG, 8, 0, 1, nullptr},
        {"&Level =", &level, KIND_FLOAT, 6, 1, 1, nullptr},
        {"&Freq =", &hz, KIND_DOUBLE, 9, 2, 1, nullptr},
        {"&Units =", &units, KIND_CHOICE, 2, 0, 1, nullptr},
        {"No amp", nullptr, KIND_ACTION, 0, 0, 1, nullptr},
        end_row([](void**, int) {
            struct expected {
                const char* text;
            };
            static const expected texts[] = {
                {"Name := Smith"},    {"Sweeps = 500   "},   {"Rate = 48000 "},
                {"Ear = L"},          {"Serial = 123456  "}, {"Level = 60.5  "},
                {"Freq = 1000.25  "}, {"Units = Pa"},        {"No amp"},
            };
            for (int i = 0; i < 9; ++i) {
                const int fg = i == 0 ? WHITE : BLACK, bg = i == 0 ? GREEN : WHITE;
                if (!shows_text(box_x + 4, row_top(i) + line_height, texts[i].text, fg, bg))
                    calls.push_back(std::string("row ") + texts[i].text);
            }
            return 27;
        }),
    };
    calls.clear();
    press('#');
    EXPECT_EQ(menu_run(box_x, box_y, rows), 0);
    EXPECT_EQ(calls, std::vector<std::string>{}) << "rows drawn in their formats";

    // The widest row is "&Name :=" (8, the "&" counted) + the larger of 14 and the text's 5.
    const int right = box_x + char_width * (22 + 1);
    const int bottom = box_y + 9 * row_height + 1;
    headless_reset();
    clear_quit();
    static int frame_right, frame_bottom, beyond;
    static int r_, b_;
    r_ = right;
    b_ = bottom;
    rows[9].handler = [](void**, int) {
        frame_right = pixel_colour(r_, box_y + 3);
        frame_bottom = pixel_colour(box_x + 3, b_);
        beyond = pixel_colour(r_ + 1, box_y + 3);
        return 27;
    };
    press('#');
    menu_run(box_x, box_y, rows);
    EXPECT_EQ(frame_right, DARKGRAY);
    EXPECT_EQ(frame_bottom, DARKGRAY);
    EXPECT_EQ(beyond, BLUE) << "nothing drawn right of the box";
}

TEST_F(menus, AcceleratorIsTheCharacterAfterTheAmpersandOrTheFirstOne) {
    calls.clear();
    menu_item rows[] = {
        action_row("E&xit", [](void**, int) { return record("exit", 0); }),
        action_row("about", [](void**, int) { return record("about", 0); }),
        action_row("Mark &5", [](void**, int) { return record("five", 0); }),
        end_row(),
    };
    type("eXA5");
    press(27);
    EXPECT_EQ(menu_run(box_x, box_y, rows), 0);
    EXPECT_EQ(calls, (std::vector<std::string>{"exit", "about", "five"}));
}

TEST_F(menus, BoxDrawFillsOutlinesAndSetsTheTextRoom) {
    text_columns = 3;
    const int x = box_draw(screen_box{10, 20, 90, 40, YELLOW, RED});
    EXPECT_EQ(x, 14);
    EXPECT_EQ(text_columns, (90 - 10 - 7) / char_width);
    EXPECT_EQ(get_text_colours().foreground, YELLOW);
    EXPECT_EQ(get_text_colours().background, RED);
    EXPECT_EQ(count_colour(11, 21, 89, 39, RED), 79 * 19) << "filled inside";
    EXPECT_EQ(count_colour(10, 20, 90, 40, DARKGRAY), 2 * 81 + 2 * 19) << "outlined";
    EXPECT_EQ(pixel_colour(91, 30), BLUE);
}

TEST_F(menus, AFullSaveStackDrawsTheBoxWithoutRemovingIt) {
    for (int i = 0; i < save_stack_depth; ++i)
        ASSERT_EQ(save_under(0, 0, 1, 1), 1);
    menu_item rows[] = {action_row("&Item"), end_row()};
    press(27);
    EXPECT_EQ(menu_run(box_x, box_y, rows), 0);
    EXPECT_EQ(save_depth(), save_stack_depth);
    EXPECT_EQ(pixel_colour(box_x, row_top(0)), DARKGRAY)
        << "the box stays until the screen is redrawn";
}

}  // namespace
