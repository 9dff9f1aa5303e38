// Reads texts off a picture of the program's window, as the program draws them: each character
// one cell of its font, ink on an opaque background. For the end-to-end scripts.
//
//   screen_text FILE.xwd PATTERN...
//
// A "?" in a pattern stands for any printable character. For each pattern the first place that
// shows it (top to bottom, left to right) is printed as the text found, its "?" filled in, one
// line per pattern. Exit status 0 when every pattern was found, 1 when one was not ("not found:
// PATTERN" on standard error), 2 when the command line or the picture cannot be used.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/font.h"
#include "xwd_picture.h"

namespace {

int cell_height;

// Whether the cell at (x, top) is the glyph of c in ink on background.
bool cell_is(const xwd_picture& p, int x, int top, unsigned char c, uint32_t ink,
             uint32_t background) {
    const uint8_t* glyph = font_glyph(c);
    for (int r = 0; r < cell_height; ++r)
        for (int k = 0; k < font_advance; ++k)
            if (p.at(x + k, top + r) != (glyph[r * font_advance + k] ? ink : background))
                return false;
    return true;
}

// The pattern at (x, top): its text with every "?" read, or "" when it is not there.
std::string read_at(const xwd_picture& p, int x, int top, const std::string& pattern, int key) {
    // Ink and background from the first pattern character that has ink.
    const uint8_t* glyph = font_glyph(static_cast<unsigned char>(pattern[key]));
    const int left = x + key * font_advance;
    uint32_t ink = 0, background = 0;
    bool have_ink = false, have_background = false;
    for (int i = 0; i < cell_height * font_advance; ++i) {
        const uint32_t v = p.at(left + i % font_advance, top + i / font_advance);
        if (glyph[i] && !have_ink) ink = v, have_ink = true;
        if (!glyph[i] && !have_background) background = v, have_background = true;
    }
    if (ink == background ||
        !cell_is(p, left, top, static_cast<unsigned char>(pattern[key]), ink, background))
        return "";
    std::string text = pattern;
    for (std::size_t k = 0; k < pattern.size(); ++k) {
        const int cx = x + static_cast<int>(k) * font_advance;
        if (pattern[k] != '?') {
            if (!cell_is(p, cx, top, static_cast<unsigned char>(pattern[k]), ink, background))
                return "";
            continue;
        }
        char found = 0;
        for (int c = 32; c < 127 && !found; ++c)
            if (cell_is(p, cx, top, static_cast<unsigned char>(c), ink, background))
                found = static_cast<char>(c);
        if (!found) return "";
        text[k] = found;
    }
    return text;
}

std::string find(const xwd_picture& p, const std::string& pattern) {
    int key = -1;  // a character with ink fixes the colours
    for (std::size_t k = 0; k < pattern.size() && key < 0; ++k) {
        const unsigned char c = static_cast<unsigned char>(pattern[k]);
        if (c == '?') continue;
        const uint8_t* glyph = font_glyph(c);
        for (int i = 0; i < cell_height * font_advance; ++i)
            if (glyph[i]) key = static_cast<int>(k);
    }
    if (key < 0) return "";
    const int width = static_cast<int>(pattern.size()) * font_advance;
    for (int top = 0; top + cell_height <= p.height; ++top)
        for (int x = 0; x + width <= p.width; ++x) {
            const std::string text = read_at(p, x, top, pattern, key);
            if (!text.empty()) return text;
        }
    return "";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: screen_text FILE.xwd PATTERN...\n", stderr);
        return 2;
    }
    xwd_picture picture;
    if (!read_xwd(argv[1], picture)) {
        std::fprintf(stderr, "screen_text: %s is not a 32-bit XWD picture\n", argv[1]);
        return 2;
    }
    if (font_open(std::getenv("EVOKA_FONT")) != 0) {
        std::fprintf(stderr, "screen_text: %s\n", font_error());
        return 2;
    }
    cell_height = font_get_metrics().height;
    int status = 0;
    for (int i = 2; i < argc; ++i) {
        const std::string text = find(picture, argv[i]);
        if (text.empty()) {
            std::fprintf(stderr, "not found: %s\n", argv[i]);
            status = 1;
        } else {
            std::printf("%s\n", text.c_str());
        }
    }
    font_close();
    return status;
}
