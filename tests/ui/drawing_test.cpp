// Lines, the line batch, XOR, frames, rectangles and pixels on a headless surface.
#include <cstdint>
#include <utility>
#include <vector>

#include "screen_fixture.h"

namespace {

using drawing = headless_screen;

TEST_F(drawing, ConnectedSegmentsOfOneColourFormOnePolyline) {
    draw_line(0, 0, 10, 0, WHITE);
    draw_line(10, 0, 10, 10, WHITE);
    line_batch_view b = line_batch();
    ASSERT_EQ(b.count, 3);
    EXPECT_EQ(b.polylines_flushed, 0);
    EXPECT_EQ(pixel_colour(5, 0), BLACK) << "nothing is drawn before the flush";
    flush_lines();
    EXPECT_EQ(line_batch().polylines_flushed, 1);
    EXPECT_EQ(count_colour(0, 0, 10, 0, WHITE), 11);   // the corner is drawn once, by segment 2
    EXPECT_EQ(count_colour(10, 1, 10, 10, WHITE), 9);  // the last point stays undrawn
}

TEST_F(drawing, ColourChangeOrDisconnectedStartFlushesTheBatch) {
    draw_line(0, 0, 10, 0, WHITE);
    draw_line(10, 0, 10, 10, RED);
    EXPECT_EQ(line_batch().polylines_flushed, 1);
    EXPECT_EQ(line_batch().count, 2);
    draw_line(20, 20, 30, 20, RED);  // same colour, not connected
    EXPECT_EQ(line_batch().polylines_flushed, 2);
    flush_lines();
    EXPECT_EQ(line_batch().polylines_flushed, 3);
    EXPECT_EQ(pixel_colour(10, 0), RED);
    EXPECT_EQ(pixel_colour(9, 0), WHITE);
}

TEST_F(drawing, ThreeHundredSegmentsContinueFromThe256thPointWithoutGap) {
    // In XOR mode a point drawn twice or not at all would show as a hole.
    for (bool xor_mode : {false, true}) {
        fill_rect(0, 0, width - 1, height - 1, BLACK);
        set_xor(xor_mode);
        const long before = line_batch().polylines_flushed;
        for (int i = 0; i < 300; ++i)
            draw_line(i, 40 + i % 2, i + 1, 40 + (i + 1) % 2, WHITE);
        EXPECT_EQ(line_batch().polylines_flushed - before, 1);
        line_batch_view b = line_batch();
        ASSERT_EQ(b.count, 46);
        EXPECT_EQ(b.xy[0], 255);  // the new batch starts at the 256th point
        flush_lines();
        EXPECT_EQ(line_batch().polylines_flushed - before, 2);
        for (int i = 0; i < 300; ++i)
            ASSERT_EQ(pixel_colour(i, 40 + i % 2), WHITE) << "x " << i << " xor " << xor_mode;
        EXPECT_EQ(pixel_colour(300, 40), BLACK);
        set_xor(0);
    }
}

TEST_F(drawing, LinesArePixelExactAndClipped) {
    struct line_case {
        int x1, y1, x2, y2;
        std::vector<std::pair<int, int>> pixels;
    };
    const line_case cases[] = {
        {0, 0, 5, 3, {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}}},
        {5, 3, 0, 0, {{5, 3}, {4, 2}, {3, 2}, {2, 1}, {1, 1}}},
        {2, 0, 0, 4, {{2, 0}, {1, 1}, {1, 2}, {0, 3}}},
        {3, 3, 3, 3, {}},
        {-2, 1, 2, 1, {{0, 1}, {1, 1}}},
    };
    for (const line_case& c : cases) {
        fill_rect(0, 0, 20, 20, BLACK);
        draw_line(c.x1, c.y1, c.x2, c.y2, YELLOW);
        flush_lines();
        EXPECT_EQ(count_colour(0, 0, 20, 20, YELLOW), static_cast<int>(c.pixels.size()))
            << c.x1 << "," << c.y1 << " to " << c.x2 << "," << c.y2;
        for (auto [x, y] : c.pixels)
            EXPECT_EQ(pixel_colour(x, y), YELLOW) << x << "," << y;
    }
}

TEST_F(drawing, SegmentsFarBeyondTheSurfaceDrawOnlyTheirVisiblePart) {
    draw_line(-2000000000, 100, 2000000000, 100, GREEN);
    draw_line(2000000000, 100, 2000000000, -2000000000, GREEN);  // wholly off the surface
    draw_line(320, -2000000000, 320, 2000000000, GREEN);
    flush_lines();
    EXPECT_EQ(count_colour(0, 100, width - 1, 100, GREEN), width);
    EXPECT_EQ(count_colour(320, 0, 320, height - 1, GREEN), height);
    EXPECT_EQ(count_colour(0, 99, width - 1, 99, GREEN), 1);
}

// Slanted segments from the ends of the coordinate range enter the surface after about 2^31
// steps, where 2 x step x minor span reaches 2^64: the pixels are still those of the rule,
// y = x on the diagonal (either way along it) and y = floor((x + 1) / 2) at half the slope.
TEST_F(drawing, SlantedSegmentsFromTheEndsOfTheRangeKeepTheirPixels) {
    struct slanted {
        int x1, y1, x2, y2;
        int (*y_of)(int x);
    };
    const slanted cases[] = {
        {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, [](int x) { return x; }},
        {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN, [](int x) { return x; }},
        {INT32_MIN, -1073741824, 2147483646, 1073741823, [](int x) { return (x + 1) / 2; }},
    };
    for (const slanted& c : cases) {
        fill_rect(0, 0, width - 1, height - 1, BLACK);
        draw_line(c.x1, c.y1, c.x2, c.y2, GREEN);
        flush_lines();
        int expected = 0;
        for (int x = 0; x < width; ++x)
            if (c.y_of(x) < height) {
                ++expected;
                EXPECT_EQ(pixel_colour(x, c.y_of(x)), GREEN) << x << " from " << c.x1;
            }
        EXPECT_EQ(count_colour(0, 0, width - 1, height - 1, GREEN), expected) << c.x1;
    }
}

TEST_F(drawing, XorLineTwiceLeavesTheSurfaceAsItWas) {
    fill_rect(0, 0, 99, 99, CYAN);
    fill_rect(50, 0, 99, 99, BROWN);
    draw_line(0, 10, 99, 60, BROWN);  // the pen already has the colour of the XOR lines
    flush_lines();
    const std::vector<uint32_t> before = snapshot();
    set_xor(1);
    draw_line(0, 50, 99, 20, BROWN);
    flush_lines();
    EXPECT_NE(snapshot(), before);
    draw_line(0, 50, 99, 20, BROWN);
    flush_lines();
    EXPECT_EQ(snapshot(), before);
    draw_frame(10, 10, 40, 30, LIGHTGREEN);
    draw_frame(10, 10, 40, 30, LIGHTGREEN);
    EXPECT_EQ(snapshot(), before);
}

TEST_F(drawing, FrameCoversItsOutlineOnce) {
    set_xor(1);
    draw_frame(30, 20, 10, 5, WHITE);  // corners in either order
    set_xor(0);
    EXPECT_EQ(count_colour(0, 0, 50, 50, WHITE), 2 * 21 + 2 * 16 - 4);
    EXPECT_EQ(count_colour(11, 6, 29, 19, WHITE), 0);
}

TEST_F(drawing, FillRectIsInclusiveInEitherOrderAndClipped) {
    fill_rect(10, 20, 5, 15, RED);
    EXPECT_EQ(count_colour(0, 0, 30, 30, RED), 6 * 6);
    EXPECT_EQ(pixel_colour(5, 15), RED);
    EXPECT_EQ(pixel_colour(10, 20), RED);
    fill_rect(-5, height + 5, 2, height - 3, GREEN);
    EXPECT_EQ(count_colour(0, height - 10, 10, height - 1, GREEN), 3 * 3);
    fill_rect(width, 0, width + 10, 10, GREEN);  // wholly off the surface: nothing, no crash
}

TEST_F(drawing, PixelColourReadsPaletteIndicesAndZeroOtherwise) {
    for (int c = 0; c < 16; ++c) {
        put_pixel(c, 0, c);
        EXPECT_EQ(pixel_colour(c, 0), c);
        EXPECT_EQ(raw(c, 0), screen_palette[c]);
    }
    put_pixel(0, 1, BROWN);
    set_xor(1);
    draw_line(0, 1, 1, 1, BLUE);  // brown ^ blue = 170,85,170: no palette colour
    set_xor(0);
    EXPECT_EQ(raw(0, 1), 0xAA55AAu);
    EXPECT_EQ(pixel_colour(0, 1), 0);
    put_pixel(-1, 0, WHITE);
    put_pixel(width, height, WHITE);
    EXPECT_EQ(pixel_colour(-1, 0), 0);
    EXPECT_EQ(pixel_colour(width, 0), 0);
    put_pixel(2, 2, 16 + RED);  // out-of-range colours wrap into the palette
    EXPECT_EQ(pixel_colour(2, 2), RED);
}

TEST_F(drawing, SaveStackRefusesThe33rdBoxAndRestoresInReverse) {
    auto box = [](int i) { return std::pair{(i % 16) * 40, (i / 16) * 40}; };
    const std::vector<uint32_t> clean = snapshot();
    for (int i = 0; i < 33; ++i) {
        auto [x, y] = box(i);
        EXPECT_EQ(save_under(x, y, x + 29, y + 29), i < 32 ? 1 : 0) << "box " << i;
        fill_rect(x, y, x + 29, y + 29, 1 + i % 15);
    }
    EXPECT_EQ(save_depth(), 32);
    restore_under();  // the 32nd box comes back, the unsaved 33rd stays
    auto [x31, y31] = box(31);
    auto [x32, y32] = box(32);
    EXPECT_EQ(count_colour(x31, y31, x31 + 29, y31 + 29, BLACK), 900);
    EXPECT_EQ(count_colour(x32, y32, x32 + 29, y32 + 29, 1 + 32 % 15), 900);
    while (save_depth() > 0)
        restore_under();
    restore_under();  // empty: nothing
    fill_rect(x32, y32, x32 + 29, y32 + 29, BLACK);
    EXPECT_EQ(snapshot(), clean);
}

TEST_F(drawing, OverlappingBoxesRestoreExactlyAndOffSurfaceBoxesStayPaired) {
    fill_rect(0, 0, 99, 99, CYAN);
    put_pixel(50, 50, RED);
    const std::vector<uint32_t> clean = snapshot();
    ASSERT_EQ(save_under(40, 40, 80, 80), 1);
    fill_rect(40, 40, 80, 80, WHITE);
    ASSERT_EQ(save_under(60, 60, width + 100, height + 100), 1);  // clipped
    fill_rect(60, 60, width - 1, height - 1, YELLOW);
    ASSERT_EQ(save_under(-50, -50, -10, -10), 1);  // nothing to keep, still one entry
    restore_under();
    restore_under();
    restore_under();
    EXPECT_EQ(snapshot(), clean);
}

TEST_F(drawing, ScreenClearFillsWithBlueAndFlushesTheBatch) {
    draw_line(0, 0, 100, 0, WHITE);
    screen_clear();
    EXPECT_EQ(line_batch().count, 0);
    EXPECT_EQ(count_colour(0, 0, width - 1, height - 1, BLUE), width * height);
}

TEST_F(drawing, OnlyChangedAreasAreShown) {
    screen_update();
    const long shown = headless_presented();
    screen_update();
    EXPECT_EQ(headless_presented(), shown) << "nothing changed, nothing shown";
    put_pixel(1, 1, WHITE);
    fill_rect(0, 0, 3, 3, RED);
    put_pixel(2, 2, WHITE);  // inside an area already marked: adds none
    screen_update();
    EXPECT_EQ(headless_presented() - shown, 2);
}

}  // namespace
