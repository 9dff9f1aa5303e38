// The EPS and PCL writers of a printed screen.
#include "ui/menus/print_output.h"

#include <cstdio>

#include "base/settings.h"

namespace {

// Builds a complete print job in memory as a string. eps_output writes a text header, then the
// pixels as hex digits; pcl_output takes its offsets and row sizes from pcl_layout_for, then packs
// eight pixels to a byte. Both read pixels through at, and neither keeps state between calls.
constexpr const char* colour_digits[16] = {
    "FFF", "FFF", "FFF", "FFF", "FFF", "FFF", "FFF", "FFF",
    "000", "009", "080", "064", "900", "606", "840", "333",
};

void add_format(std::string& out, const char* format, auto... values) {
    char line[160];
    const int n = std::snprintf(line, sizeof line, format, values...);
    // snprintf returns the length the whole text needs, so at 160 or more only the 159 characters
    // stored are appended.
    if (n > 0) out.append(line, static_cast<std::size_t>(n) < sizeof line ? n : sizeof line - 1);
}

int at(const print_picture& p, int x, int y) {
    return p.index[static_cast<std::size_t>(y) * p.width + x] & 15;
}

}  // namespace

const char* eps_colour_digits(int index) {
    return colour_digits[index & 15];
}

std::string eps_output(const print_picture& p, bool colour, int orient, const eps_comments& c) {
    const int w = p.width, h = p.height;
    std::string out;
    out.reserve(static_cast<std::size_t>(w) * (h * (colour ? 3 : 1) + 1) + 512);
    out += "%!PS-Adobe-2.0 EPSF-2.0\n";
    add_format(out, "%%%%Creator: %s\n", c.creator ? c.creator : "");
    add_format(out, "%%%%CreationDate: %.24s\n", c.date ? c.date : "");
    add_format(out, "%%%%Title: %s\n", c.title ? c.title : "");
    add_format(out, "%%%%BoundingBox: %s\n",
               orient == ORIENT_PORTRAIT ? "0 324 612 792" : "0 0 612 792");
    out += "%%Pages 1\n%%EndComments\n%%Page: 1 1\n";
    add_format(out, "/picstr %d string def\n", h);
    // The pixel data lies a quarter turn round, which suits Landscape; Portrait rotates the page
    // back and shrinks the 720 point side to 540 so that it fits across.
    if (orient == ORIENT_PORTRAIT) out += "606 324 translate 90 rotate 0.75 0.75 scale\n";
    out += "36 36 moveto currentpoint translate 540 720 scale\n";
    add_format(out, "%d %d 4 ", h, w);
    // The negative term puts the first data row, screen column 0, at the top of the unit square.
    add_format(out, "[%d 0 0 %d 0 %d] ", h, -w, w);
    out += "{currentfile picstr readhexstring pop}\n";
    out += colour ? "false 3 colorimage\n" : "image\n";
    for (int x = 0; x < w; ++x) {
        for (int y = h - 1; y >= 0; --y) {
            const int i = at(p, x, y);
            if (colour)
                out += colour_digits[i];
            else
                out += print_ink(i) ? '0' : 'F';
        }
        // readhexstring skips the newline, so it only breaks up the text.
        out += '\n';
    }
    out += "showpage\n";
    return out;
}

pcl_layout pcl_layout_for(int width, int height, int orient) {
    const double w = width, h = height;
    const bool landscape = orient != ORIENT_PORTRAIT;
    const double a = landscape ? h / 8 : w / 8, b = landscape ? w / 10.5 : h / 10.5;
    const int density = static_cast<int>(a > b ? a : b);
    pcl_layout l{};
    // Picks the lowest resolution that fits 8 by 10.5 inches: 1024 x 768 in Landscape needs 97
    // dots per inch and gets 150. Above 300 the picture exceeds that area.
    l.resolution = density <= 74 ? 75 : density < 150 ? 150 : 300;
    const double r = l.resolution;
    if (landscape) {
        // Half the unused paper, at 720 decipoints per inch: 1024 dots at 150 leave 4.17 inches,
        // giving 1502.
        l.vertical = static_cast<int>((11 - w / r) * 0.5 * 720);
        l.horizontal = static_cast<int>((8.5 - h / r) * 0.5 * 720);
        l.rows = width;
        l.row_bytes = (height + 7) / 8;
    } else {
        l.vertical = 720;
        l.horizontal = static_cast<int>((8.5 - w / r) * 0.5 * 720);
        l.rows = height;
        l.row_bytes = (width + 7) / 8;
    }
    return l;
}

std::string pcl_output(const print_picture& p, int orient) {
    const pcl_layout l = pcl_layout_for(p.width, p.height, orient);
    const bool landscape = orient != ORIENT_PORTRAIT;
    // The literal is split because "\x1bE" would read E as another hex digit.
    std::string out =
        "\x1b"
        "E\x1b&l0E";
    add_format(out, "\x1b&a%dV", l.vertical);
    add_format(out, "\x1b&a%dH", l.horizontal);
    add_format(out, "\x1b*t%dR", l.resolution);
    if (!landscape) out += "\x1b*t150R";
    out += "\x1b*r1A";
    std::string row(static_cast<std::size_t>(l.row_bytes), '\0');
    for (int k = 0; k < l.rows; ++k) {
        // Dots are only ever OR-ed in, so the previous row must be cleared.
        row.assign(row.size(), '\0');
        // Landscape: row k is screen column k from the bottom up; Portrait: screen row k.
        const int dots = landscape ? p.height : p.width;
        for (int j = 0; j < dots; ++j) {
            const int i = landscape ? at(p, k, p.height - 1 - j) : at(p, j, k);
            // The leftmost dot is the high bit: dot 10 sets 0x20 in byte 1.
            if (print_ink(i)) row[j / 8] = static_cast<char>(row[j / 8] | (0x80 >> (j % 8)));
        }
        // The count must equal the raw bytes that follow, zeros included.
        add_format(out, "\x1b*b%dW", l.row_bytes);
        out += row;
    }
    out +=
        "\x1b"
        "E";
    return out;
}
