// The main screen's panels at two screen sizes, read back from the surface, and the
// display-range indicator.
#include <gtest/gtest.h>

#include <string>

#include "platform/window.h"
#include "platform/window_headless.h"
#include "plot_fixture.h"
#include "ui/display_layout.h"
#include "ui/menu.h"
#include "ui/plot.h"
#include "ui/screen.h"

namespace {

struct rect {
    int left, top, right, bottom, foreground, background;
};
bool operator==(const screen_box& b, const rect& r) {
    return b.left == r.left && b.top == r.top && b.right == r.right && b.bottom == r.bottom &&
           b.foreground == r.foreground && b.background == r.background;
}

struct layout_case {
    int width, height;
    rect message, parameter, stimulus, info, main, side_text, side_plot, artifact;
};

// With rows of 13 and lines of 10 pixels.
const layout_case layout_cases[] = {
    {640,
     480,
     {100, 397, 540, 467, 5, 15},
     {0, 27, 160, 98, 14, 3},
     {161, 27, 280, 98, 14, 3},
     {281, 14, 639, 98, 9, 7},
     {0, 99, 519, 479, 15, 7},
     {520, 99, 639, 203, 11, 1},
     {520, 204, 639, 443, 15, 2},
     {520, 444, 639, 479, 14, 6}},
    {1024,
     768,
     {100, 685, 924, 755, 5, 15},
     {0, 27, 256, 98, 14, 3},
     {257, 27, 448, 98, 14, 3},
     {449, 14, 1023, 98, 9, 7},
     {0, 99, 831, 767, 15, 7},
     {832, 99, 1023, 203, 11, 1},
     {832, 204, 1023, 731, 15, 2},
     {832, 732, 1023, 767, 14, 6}},
};

class display_layout : public ::testing::TestWithParam<layout_case> {
  protected:
    void SetUp() override {
        screen_reset();
        headless_reset();
        menu_reset();
        display_layout_reset();
        plot_reset();
        ASSERT_EQ(window_start(WINDOW_HEADLESS), 0);
        ASSERT_EQ(window_open(GetParam().width, GetParam().height, "layout"), 0);
        ASSERT_EQ(screen_open(), 0);
        row_height = 13;
        line_height = 10;
        screen_clear();
    }
    void TearDown() override {
        screen_reset();
        window_close();
        headless_reset();
        display_layout_reset();
        plot_reset();
    }
};

TEST_P(display_layout, PanelsTakeTheirPlacesAndColours) {
    const layout_case& c = GetParam();
    ASSERT_EQ(screen_width, c.width);
    set_text_colours(RED, GREEN);
    text_columns = 21;
    screen_layout();
    EXPECT_TRUE(message_panel == c.message);
    EXPECT_TRUE(parameter_panel == c.parameter);
    EXPECT_TRUE(stimulus_panel == c.stimulus);
    EXPECT_TRUE(info_panel == c.info);
    EXPECT_TRUE(main_plot == c.main);
    EXPECT_TRUE(side_text_panel == c.side_text);
    EXPECT_TRUE(side_plot_panel == c.side_plot);
    EXPECT_TRUE(artifact_panel == c.artifact);
    EXPECT_EQ(plot.panel, &main_plot);
    EXPECT_EQ(get_text_colours().foreground, RED);
    EXPECT_EQ(get_text_colours().background, GREEN);
    EXPECT_EQ(text_columns, 21);

    // Each drawn panel: framed corners and its background inside.
    for (const rect& r :
         {c.parameter, c.stimulus, c.info, c.main, c.side_text, c.side_plot, c.artifact}) {
        EXPECT_EQ(pixel_colour(r.left, r.top), appearance.frame) << r.left << "," << r.top;
        EXPECT_EQ(pixel_colour(r.right, r.bottom), appearance.frame) << r.right << "," << r.bottom;
        EXPECT_EQ(pixel_colour(r.left + 1, r.top + 1), r.background) << r.left << "," << r.top;
        EXPECT_EQ(pixel_colour(r.right - 1, r.bottom - 1), r.background)
            << r.right << "," << r.bottom;
    }
    // The message panel is not drawn: the main plot shows through it.
    EXPECT_EQ(pixel_colour(c.message.left + 1, c.message.top + 1), c.main.background);
    EXPECT_EQ(pixel_colour(c.message.left + 1, c.message.bottom), c.main.background);
    // The menu-bar row left of the info panel keeps the screen colour.
    EXPECT_EQ(pixel_colour(10, 5), BLUE);
    EXPECT_EQ(pixel_colour(c.info.left - 1, c.info.top + 2), BLUE);
}

INSTANTIATE_TEST_SUITE_P(sizes, display_layout, ::testing::ValuesIn(layout_cases),
                         [](const ::testing::TestParamInfo<layout_case>& info) {
                             return std::to_string(info.param.width) + "x" +
                                    std::to_string(info.param.height);
                         });

using display_range = plot_screen;

TEST_F(display_range, TheIndicatorShowsThePointsDisplayedChoice) {
    const char* const shown[] = {"ALL ", "128 ", "256 ", "512 "};
    for (int i = 0; i < 4; ++i) {
        settings.Points_Displayed = i;
        display_range_draw();
        EXPECT_TRUE(shows_text(490, line_height, shown[i], LIGHTCYAN, BLUE)) << shown[i];
    }
}

}  // namespace
