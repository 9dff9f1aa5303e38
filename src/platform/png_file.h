// PNG pictures written from 32-bit pixels (0x00RRGGBB), for screen dumps.
#pragma once

#include <cstdint>

// Writes width x height pixels, row after row, as an 8-bit RGB PNG file. 0, or 1 when the file
// cannot be written (a partly written file is removed).
int png_write_rgb(const char* file_name, const uint32_t* pixels, int width, int height);
