// A PNG picture of the surface, for tests and for looking at what the program shows.
#pragma once

// Writes the surface as an 8-bit RGB PNG; 0, or 1 when the layer is closed or the file cannot
// be written (a partly written file is removed).
int screen_save_png(const char* file_name);
