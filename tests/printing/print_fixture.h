// A headless screen with the printer set up to write into a scratch directory, the failures the
// printing reports collected, and readers of what it wrote.
#pragma once

#include <png.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/settings.h"
#include "base/text_field.h"
#include "ui/menu.h"
#include "ui/menus/print_screen.h"
#include "ui/screen_fixture.h"
#include "ui/screen_png.h"

// An RGB picture read from a file: 0x00RRGGBB, row after row.
struct rgb_picture {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    uint32_t at(int x, int y) const { return pixels[std::size_t(y) * width + x]; }
};

inline bool read_png(const std::string& file, rgb_picture& out) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, file.c_str())) return false;
    image.format = PNG_FORMAT_RGB;
    std::vector<png_byte> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return false;
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    out.pixels.resize(std::size_t(out.width) * out.height);
    for (std::size_t i = 0; i < out.pixels.size(); ++i)
        out.pixels[i] = uint32_t{rgb[3 * i]} << 16 | uint32_t{rgb[3 * i + 1]} << 8 | rgb[3 * i + 2];
    return true;
}

inline std::string read_file(const std::filesystem::path& name) {
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs a shell command line; its exit status.
inline int shell(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class print_test : public headless_screen {
  protected:
    void SetUp() override {
        headless_screen::SetUp();
        settings_reset();
        menu_reset();
        menu_appearance_defaults();
        char pattern[] = "/tmp/evoka-print-test-XXXXXX";
        dir_ = mkdtemp(pattern);
        old_tmpdir_ = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
        setenv("TMPDIR", (dir_ / "tmp").c_str(), 1);
        std::filesystem::create_directory(dir_ / "tmp");
        lines_.clear();
        print_set_reporter([](const char* line) { lines_.emplace_back(line); });
        set_port((dir_ / "screen.ps").string());
        printer.Label[0] = 0;
    }
    void TearDown() override {
        print_set_reporter(nullptr);
        if (old_tmpdir_.empty())
            unsetenv("TMPDIR");
        else
            setenv("TMPDIR", old_tmpdir_.c_str(), 1);
        std::filesystem::remove_all(dir_);
        settings_reset();
        menu_reset();
        headless_screen::TearDown();
    }

    static void set_port(const std::string& port) { copy_text(printer.Port, port); }
    // The files left in the temporary directory that print commands get their files in.
    int temp_files() const {
        int n = 0;
        for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir_ / "tmp"))
            ++n;
        return n;
    }
    // A screen with every colour: sixteen bands, a frame, text and a diagonal.
    static void draw_test_screen() {
        screen_clear();
        for (int c = 0; c < 16; ++c)
            fill_rect(20 + 30 * c, 40, 20 + 30 * c + 24, 200, c);
        draw_frame(5, 220, 630, 470, YELLOW);
        set_text_colours(WHITE, BLUE);
        draw_text(40, 260, "Printed screen 0123456789");
        draw_line(0, 479, 639, 230, LIGHTGREEN);
        flush_lines();
        put_pixel(0, 0, WHITE);
        put_pixel(639, 479, LIGHTRED);
    }

    // The test screen, drawn, and the program's own PNG dump of it read back.
    rgb_picture dumped_test_screen() const {
        draw_test_screen();
        const std::filesystem::path dump = dir_ / "dump.png";
        rgb_picture screen;
        if (screen_save_png(dump.c_str()) != 0 || !read_png(dump, screen))
            ADD_FAILURE() << "no dump";
        return screen;
    }

    std::filesystem::path dir_;
    std::string old_tmpdir_;
    static inline std::vector<std::string> lines_;
};
