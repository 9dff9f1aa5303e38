// Text metrics, opaque text cells and the cut-to-columns printf.
#include <string>

#include "platform/font.h"
#include "screen_fixture.h"

namespace {

using text = headless_screen;

TEST(text_metrics, DefaultsHoldUntilTheSurfaceOpens) {
    screen_reset();
    EXPECT_EQ(char_width, 8);
    EXPECT_EQ(line_height, 10);
    EXPECT_EQ(row_height, 13);
    EXPECT_EQ(text_columns, 34);
    EXPECT_EQ(get_text_colours().foreground, WHITE);
    EXPECT_EQ(get_text_colours().background, BLUE);
}

TEST_F(text, MetricsComeFromTheFixedPitchFont) {
    ASSERT_TRUE(font_is_open()) << font_error();
    EXPECT_EQ(char_width, 8);
    EXPECT_GT(font_height, 8);
    EXPECT_GT(font_ascent, 0);
    EXPECT_LT(font_ascent, font_height);
    EXPECT_EQ(line_height, font_height + 3);
    EXPECT_EQ(row_height, font_height + 6);
}

TEST_F(text, CellsAreOpaqueAndHoldOnlyTheTwoTextColours) {
    ASSERT_TRUE(font_is_open()) << font_error();
    fill_rect(0, 0, 199, 99, GREEN);
    set_text_colours(YELLOW, RED);
    const int x = 20, y = 50, top = y - (font_ascent + 3);
    draw_text(x, y, "M_g\xe9");  // Latin-1 e acute
    const int cells = 4 * char_width * font_height;
    const int ink = count_colour(x, top, x + 4 * char_width - 1, top + font_height - 1, YELLOW);
    const int paper = count_colour(x, top, x + 4 * char_width - 1, top + font_height - 1, RED);
    EXPECT_GT(ink, 20);
    EXPECT_EQ(ink + paper, cells);
    for (int c = 0; c < 4; ++c)  // every glyph leaves some ink
        EXPECT_GT(count_colour(x + c * char_width, top, x + (c + 1) * char_width - 1,
                               top + font_height - 1, YELLOW),
                  0)
            << "character " << c;
    // Nothing outside the cells changed.
    EXPECT_EQ(count_colour(0, 0, 199, 99, GREEN), 200 * 100 - cells);
}

TEST_F(text, PrintfCutsToTheColumnsWithAMarkAndClearsItOnExactFit) {
    set_text_colours(WHITE, BLUE);
    const int x = 16, y = 100;
    auto mark_pixels = [&](int columns, int colour) {
        const int last = x + (columns - 1) * char_width;
        return (pixel_colour(last + 2, y) == colour) + (pixel_colour(last + 4, y) == colour) +
               (pixel_colour(last + 6, y) == colour);
    };
    text_columns = 8;
    EXPECT_EQ(text_printf(x, y, "%s%d", "abcdefgh", 12), 8);
    EXPECT_EQ(mark_pixels(8, WHITE), 3);
    const int ninth = x + 8 * char_width, top = y - (font_ascent + 3);
    EXPECT_EQ(count_colour(ninth, top, ninth + char_width - 1, top + font_height - 1, BLACK),
              char_width * font_height)
        << "nothing past column 8";
    // Exactly eight characters in eight columns: the old mark is cleared to the background.
    EXPECT_EQ(text_printf(x, y, "%s", "ABCDEFGH"), 8);
    EXPECT_EQ(mark_pixels(8, BLUE), 3);
    const int last = x + 7 * char_width;
    EXPECT_EQ(count_colour(last, y, last + char_width - 1, y, BLUE), char_width);
    // Ten characters in ten columns: all drawn, no mark.
    text_columns = 10;
    EXPECT_EQ(text_printf(x, y + 40, "%s", "0123456789"), 10);
    EXPECT_EQ(count_colour(x + 9 * char_width, y + 40, x + 10 * char_width - 1, y + 40, WHITE), 0);
    // Shorter text leaves the rest of the line as it was.
    EXPECT_EQ(text_printf(x, y, "%s", "ab"), 2);
    EXPECT_EQ(mark_pixels(8, BLUE), 3);
}

TEST_F(text, PrintfKeepsItsBufferBounded) {
    text_columns = 1000;
    std::string long_text(1000, 'x');
    EXPECT_EQ(text_printf(0, 100, "%s", long_text.c_str()), 259);
    text_columns = 0;
    EXPECT_EQ(text_printf(0, 100, "%s", "abc"), 0);
}

}  // namespace
