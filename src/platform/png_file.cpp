// PNG files through libpng.
#include "platform/png_file.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <vector>

#include "platform/path.h"

namespace {

// libpng reports errors by longjmp; everything that needs freeing lives outside this frame.
int write_png(std::FILE* f, const uint32_t* pixels, int width, int height,
              std::vector<png_byte>& row) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return 1;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return 1;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        const uint32_t* p = pixels + static_cast<std::size_t>(y) * width;
        for (int x = 0; x < width; ++x) {
            row[3 * x] = static_cast<png_byte>(p[x] >> 16);
            row[3 * x + 1] = static_cast<png_byte>(p[x] >> 8);
            row[3 * x + 2] = static_cast<png_byte>(p[x]);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return 0;
}

}  // namespace

int png_write_rgb(const char* file_name, const uint32_t* pixels, int width, int height) {
    if (!pixels || !file_name || !file_name[0] || width <= 0 || height <= 0) return 1;
    std::FILE* f = std::fopen(file_name, "wb");
    if (!f) return 1;
    std::vector<png_byte> row(static_cast<std::size_t>(width) * 3);
    int status = write_png(f, pixels, width, height, row);
    if (std::fclose(f) != 0) status = 1;
    if (status != 0) path_remove(file_name);
    return status;
}
