// A headless window with the screen layer open on it, reset before and after every test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/window.h"
#include "platform/window_headless.h"
#include "ui/screen.h"

class headless_screen : public ::testing::Test {
  protected:
    static constexpr int width = 640;
    static constexpr int height = 480;

    void SetUp() override {
        screen_reset();
        headless_reset();
        ASSERT_EQ(window_start(WINDOW_HEADLESS), 0);
        ASSERT_EQ(window_open(width, height, "wmenu"), 0);
        ASSERT_EQ(screen_open(), 0);
    }
    void TearDown() override {
        screen_reset();
        window_close();
        headless_reset();
    }

    static std::vector<uint32_t> snapshot() {
        const uint32_t* p = screen_pixels();
        return std::vector<uint32_t>(p, p + static_cast<std::size_t>(width) * height);
    }
    static uint32_t raw(int x, int y) { return screen_pixels()[y * width + x]; }
    // Pixels of one colour inside the rectangle (inclusive).
    static int count_colour(int x1, int y1, int x2, int y2, int colour) {
        int n = 0;
        for (int y = y1; y <= y2; ++y)
            for (int x = x1; x <= x2; ++x)
                n += pixel_colour(x, y) == colour;
        return n;
    }
};
