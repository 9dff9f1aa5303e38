// The PNG dump holds exactly the surface's pixels.
#include <png.h>

#include <cstdio>
#include <string>

#include "screen_fixture.h"
#include "ui/screen_png.h"

namespace {

using screen_png = headless_screen;

TEST_F(screen_png, DumpReadsBackAsTheSurface) {
    fill_rect(0, 0, width - 1, height - 1, BLUE);
    fill_rect(10, 10, 200, 100, LIGHTRED);
    draw_line(0, 0, width - 1, height - 1, YELLOW);
    flush_lines();
    const std::string file = ::testing::TempDir() + "screen_png_test.png";
    ASSERT_EQ(screen_save_png(file.c_str()), 0);

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, file.c_str()));
    ASSERT_EQ(image.width, static_cast<png_uint_32>(width));
    ASSERT_EQ(image.height, static_cast<png_uint_32>(height));
    image.format = PNG_FORMAT_RGB;
    std::vector<png_byte> rgb(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
    int differing = 0;
    for (int i = 0; i < width * height; ++i) {
        const uint32_t p = screen_pixels()[i];
        differing += rgb[3 * i] != (p >> 16 & 0xFF) || rgb[3 * i + 1] != (p >> 8 & 0xFF) ||
                     rgb[3 * i + 2] != (p & 0xFF);
    }
    EXPECT_EQ(differing, 0);
    std::remove(file.c_str());
}

TEST_F(screen_png, UnwritableFileIsRefused) {
    EXPECT_EQ(screen_save_png("/nonexistent-dir/x.png"), 1);
    EXPECT_EQ(screen_save_png(""), 1);
    screen_close();
    EXPECT_EQ(screen_save_png((::testing::TempDir() + "closed.png").c_str()), 1);
}

}  // namespace
