// The main screen's panels at two screen sizes, read back from the surface, and the
// display-range indicator.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/font.h"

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

// With the font the program picks by itself, on a machine whose "monospace" means another font:
// the screen is drawn with DejaVu Sans Mono where it is installed, and every panel keeps room
// for what it shows at the smallest screen.
TEST(display_layout_font, EveryPanelKeepsAUsableHeightAt640x480) {
    const std::string config = ::testing::TempDir() + "evoka-fonts.conf";
    std::FILE* f = std::fopen(config.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs(
        "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
        "<match target=\"pattern\"><test qual=\"first\" name=\"family\"><string>monospace"
        "</string></test><edit name=\"family\" mode=\"prepend\" binding=\"strong\"><string>"
        "DejaVu Serif</string></edit></match>\n"
        "<include ignore_missing=\"yes\">/etc/fonts/fonts.conf</include>\n</fontconfig>\n",
        f);
    std::fclose(f);
    const char* old_config = std::getenv("FONTCONFIG_FILE");
    const std::string kept = old_config ? old_config : "";
    setenv("FONTCONFIG_FILE", config.c_str(), 1);
    unsetenv("EVOKA_FONT");

    // DejaVu Sans Mono's cells, when it is installed.
    std::vector<uint8_t> wanted;
    font_metrics wanted_metrics{};
    if (font_open("DejaVu Sans Mono") == 0) {
        wanted_metrics = font_get_metrics();
        const uint8_t* a = font_glyph('a');
        wanted.assign(a, a + wanted_metrics.advance * wanted_metrics.height);
    }
    font_close();

    screen_reset();
    headless_reset();
    display_layout_reset();
    ASSERT_EQ(window_start(WINDOW_HEADLESS), 0);
    ASSERT_EQ(window_open(640, 480, "layout"), 0);
    const bool opened = screen_open() == 0 && font_is_open();
    if (opened) {
        if (!wanted.empty()) {
            const font_metrics m = font_get_metrics();
            EXPECT_EQ(m.height, wanted_metrics.height);
            EXPECT_EQ(m.ascent, wanted_metrics.ascent);
            const uint8_t* a = font_glyph('a');
            EXPECT_TRUE(std::equal(wanted.begin(), wanted.end(), a)) << "not DejaVu Sans Mono";
        }
        screen_layout();
        struct need {
            const char* name;
            const screen_box& box;
            int height;
        };
        // Text panels hold their lines; the plots keep at least three text rows of height.
        const need needs[] = {
            {"parameter", parameter_panel, 7 * line_height},
            {"stimulus", stimulus_panel, 7 * line_height},
            {"info", info_panel, 7 * line_height},
            {"side text", side_text_panel, 8 * row_height},
            {"side plot", side_plot_panel, 3 * row_height},
            {"artifact", artifact_panel, 2 * row_height},
            {"main plot", main_plot, 12 * row_height},
        };
        for (const need& n : needs)
            EXPECT_GE(n.box.bottom - n.box.top + 1, n.height) << n.name;
    }
    screen_reset();
    window_close();
    headless_reset();
    display_layout_reset();
    if (old_config)
        setenv("FONTCONFIG_FILE", kept.c_str(), 1);
    else
        unsetenv("FONTCONFIG_FILE");
    std::remove(config.c_str());
    if (!opened) GTEST_SKIP() << "no font could be opened";
}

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
