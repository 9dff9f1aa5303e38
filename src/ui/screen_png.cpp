// The surface written as a PNG file.
#include "ui/screen_png.h"

#include "platform/png_file.h"
#include "ui/screen.h"

int screen_save_png(const char* file_name) {
    const screen_extent size = screen_size();
    return png_write_rgb(file_name, screen_pixels(), size.width, size.height);
}
