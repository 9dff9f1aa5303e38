// The fixed-pitch font through fontconfig and FreeType, pre-rendered into 256 monochrome cells.
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>
#include <cstring>
#include <vector>

#include "base/text_field.h"
#include "platform/font.h"

namespace {

struct font_state {
    int open = 0;
    font_metrics metrics{font_advance, 0, 0};
    std::vector<uint8_t> cells;  // 256 cells of advance x height
    char error[256] = "";
};
font_state fnt;  // UI thread only

// The font asked for first when no pattern is given: its metrics are the ones the screen layout
// is drawn for, whatever "monospace" means on this machine.
constexpr const char* preferred_family = "DejaVu Sans Mono";

// The font file and face index fontconfig prefers for the pattern; 0 or 1. With a family given,
// only a font of that family counts (fontconfig otherwise offers its nearest font).
int match_font_file(const char* pattern, const char* family, char* file, int file_size,
                    int* index) {
    FcPattern* want = FcNameParse(reinterpret_cast<const FcChar8*>(pattern));
    if (!want) return 1;
    FcPatternAddInteger(want, FC_SPACING, FC_MONO);
    FcPatternAddBool(want, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, want, FcMatchPattern);
    FcDefaultSubstitute(want);
    FcResult result = FcResultNoMatch;
    FcPattern* found = FcFontMatch(nullptr, want, &result);
    FcPatternDestroy(want);
    if (!found) return 1;
    FcChar8* name = nullptr;
    FcChar8* found_family = nullptr;
    int status = 1;
    const bool family_ok =
        !family ||
        (FcPatternGetString(found, FC_FAMILY, 0, &found_family) == FcResultMatch && found_family &&
         same_text_nocase(reinterpret_cast<const char*>(found_family), family));
    if (family_ok && FcPatternGetString(found, FC_FILE, 0, &name) == FcResultMatch && name) {
        copy_text(file, static_cast<std::size_t>(file_size), reinterpret_cast<const char*>(name));
        if (FcPatternGetInteger(found, FC_INDEX, 0, index) != FcResultMatch) *index = 0;
        status = 0;
    }
    FcPatternDestroy(found);
    return status;
}

int find_font_file(const char* pattern, char* file, int file_size, int* index) {
    if (!FcInit()) return 1;
    int status = 1;
    if (pattern)
        status = match_font_file(pattern, nullptr, file, file_size, index);
    else if ((status =
                  match_font_file(preferred_family, preferred_family, file, file_size, index)) != 0)
        status = match_font_file("monospace", nullptr, file, file_size, index);
    FcFini();  // the font is looked up once per run; nothing of fontconfig need stay loaded
    return status;
}

constexpr FT_Int32 mono_load = FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME;

// Picks the smallest pixel size (6 to 24) whose rounded advance of "M" is the cell's width,
// which keeps the cell height near the classic 8-pixel fixed font; failing that, the largest
// size whose advance still fits the cell.
int choose_size(FT_Face face) {
    const FT_UInt m = FT_Get_Char_Index(face, 'M');
    int fitting = 0;
    for (int size = 6; size <= 24; ++size) {
        if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(size)) != 0) continue;
        if (FT_Load_Glyph(face, m, mono_load) != 0) continue;
        const long advance = (face->glyph->advance.x + 32) >> 6;
        if (advance == font_advance) return 0;
        if (advance < font_advance) fitting = size;
    }
    if (fitting == 0) return 1;
    return FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(fitting)) == 0 ? 0 : 1;
}

void render_cell(FT_Face face, unsigned code, uint8_t* cell, const font_metrics& fm) {
    if (code < 32 || (code >= 127 && code < 160)) return;
    const FT_UInt glyph = FT_Get_Char_Index(face, code);
    if (glyph == 0 || FT_Load_Glyph(face, glyph, FT_LOAD_RENDER | mono_load) != 0) return;
    const FT_GlyphSlot g = face->glyph;
    const FT_Bitmap& b = g->bitmap;
    if (b.pixel_mode != FT_PIXEL_MODE_MONO) return;
    const int left = g->bitmap_left;
    const int top = fm.ascent - g->bitmap_top;
    for (unsigned row = 0; row < b.rows; ++row) {
        const int y = top + static_cast<int>(row);
        if (y < 0 || y >= fm.height) continue;
        const unsigned char* bits = b.buffer + static_cast<long>(row) * b.pitch;
        for (unsigned col = 0; col < b.width; ++col) {
            const int x = left + static_cast<int>(col);
            if (x < 0 || x >= fm.advance) continue;
            if (bits[col >> 3] & (0x80 >> (col & 7))) cell[y * fm.advance + x] = 1;
        }
    }
}

}  // namespace

int font_open(const char* pattern) {
    auto& f = fnt;
    font_close();
    if (pattern && !pattern[0]) pattern = nullptr;
    char file[512];
    int index = 0;
    if (find_font_file(pattern, file, sizeof file, &index) != 0) {
        std::snprintf(f.error, sizeof f.error, "no font matches \"%.200s\"",
                      pattern ? pattern : "monospace");
        return 1;
    }
    FT_Library lib = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&lib) != 0) {
        copy_text(f.error, "FreeType cannot start");
        return 1;
    }
    int status = 1;
    if (FT_New_Face(lib, file, index, &face) != 0) {
        std::snprintf(f.error, sizeof f.error, "cannot load the font file %.200s", file);
    } else if (choose_size(face) != 0) {
        std::snprintf(f.error, sizeof f.error, "the font %.200s has no usable size", file);
    } else {
        font_metrics fm;
        fm.advance = font_advance;
        // The design's ascent and descent rounded to the nearest pixel; the size metrics round
        // outwards, which would add up to two empty rows to every text line.
        const FT_Fixed scale = face->size->metrics.y_scale;
        fm.ascent = static_cast<int>((FT_MulFix(face->ascender, scale) + 32) >> 6);
        const int descent = static_cast<int>((FT_MulFix(-face->descender, scale) + 32) >> 6);
        fm.height = fm.ascent + (descent > 0 ? descent : 0);
        if (fm.height < 1 || fm.ascent < 1) {
            std::snprintf(f.error, sizeof f.error, "the font %.200s has no height", file);
        } else {
            f.cells.assign(static_cast<std::size_t>(256 * fm.advance * fm.height), 0);
            for (unsigned c = 0; c < 256; ++c)
                render_cell(face, c, &f.cells[c * static_cast<unsigned>(fm.advance * fm.height)],
                            fm);
            f.metrics = fm;
            f.open = 1;
            status = 0;
        }
    }
    if (face) FT_Done_Face(face);
    FT_Done_FreeType(lib);
    return status;
}

void font_close() {
    auto& f = fnt;
    f.open = 0;
    f.metrics = font_metrics{font_advance, 0, 0};
    f.cells.clear();
    f.cells.shrink_to_fit();
}

int font_is_open() {
    return fnt.open;
}
const char* font_error() {
    return fnt.error;
}
font_metrics font_get_metrics() {
    return fnt.metrics;
}

const uint8_t* font_glyph(unsigned char character) {
    if (!fnt.open) return nullptr;
    const auto cell = static_cast<std::size_t>(fnt.metrics.advance * fnt.metrics.height);
    return &fnt.cells[character * cell];
}
