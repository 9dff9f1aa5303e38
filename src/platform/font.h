// The program's one fixed-pitch font: monochrome glyph cells of a fixed advance, with the
// font's height and ascent. Found through fontconfig, rendered by FreeType without
// antialiasing, so every text pixel is either ink or background. UI thread only.
#pragma once

#include <cstdint>

inline constexpr int font_advance = 8;  // pixels per character cell, whatever the font

struct font_metrics {
    int advance;  // cell width in pixels (font_advance)
    int height;   // cell height: ascent + descent, pixels
    int ascent;   // baseline's distance from the cell's top, pixels
};

// Finds the font for a fontconfig pattern (when pattern is null or empty: DejaVu Sans Mono if
// installed, so every machine draws the same screen, else "monospace"), picks
// the smallest pixel size whose advance is font_advance (else the largest that fits) and
// renders the 256 Latin-1 cells.
// Returns 0, or 1 when no font could be loaded (font_error() says why; the old font, if any,
// is gone either way).
int font_open(const char* pattern);
void font_close();
int font_is_open();
const char* font_error();

// Metrics of the open font; {font_advance, 0, 0} when none is open.
font_metrics font_get_metrics();

// The cell of a character: advance x height bytes, row after row, 1 for ink and 0 for
// background. Control characters are blank. nullptr when no font is open. Valid until the
// next font_open or font_close.
const uint8_t* font_glyph(unsigned char character);
