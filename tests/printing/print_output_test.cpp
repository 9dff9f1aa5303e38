// The EPS and PCL writers: the whole text of a small EPS, the PCL page layout of the usual screen
// sizes, and PCL jobs parsed back into the bitmap they describe.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "base/settings.h"
#include "ui/menus/print_output.h"

namespace {

// A 3 x 2 picture: row 0 is 1 9 15, row 1 is 8 0 12.
const uint8_t tiny[] = {1, 9, 15, 8, 0, 12};
const print_picture tiny_picture{tiny, 3, 2};
// The fields run creator, title, date, while the file prints the date before the title.
const eps_comments comments{"KORVA Orvo", "EVOKA", "Mon Dec 21 15:04:05 2026"};

// Landscape writes one line per screen column, each from the bottom row up, so the 3 x 2 picture
// becomes an image 2 samples wide and 3 high. Monochrome uses one hex digit a pixel: column 1
// holds 0 under 9, paper then ink, hence F0.
TEST(eps_output, BlackAndWhiteLandscapeIsTheWholeFile) {
    EXPECT_EQ(eps_output(tiny_picture, false, ORIENT_LANDSCAPE, comments),
              "%!PS-Adobe-2.0 EPSF-2.0\n"
              "%%Creator: KORVA Orvo\n"
              "%%CreationDate: Mon Dec 21 15:04:05 2026\n"
              "%%Title: EVOKA\n"
              "%%BoundingBox: 0 0 612 792\n"
              "%%Pages 1\n"
              "%%EndComments\n"
              "%%Page: 1 1\n"
              "/picstr 2 string def\n"
              "36 36 moveto currentpoint translate 540 720 scale\n"
              "2 3 4 [2 0 0 -3 0 3] {currentfile picstr readhexstring pop}\n"
              "image\n"
              "0F\n"  // column 0 from the bottom up: 8 (ink), 1 (paper)
              "F0\n"
              "00\n"
              "showpage\n");
}

// Portrait keeps the same column order and lets the page transform turn the picture upright.
// Column 2 from the bottom up is 12 then 15, so its line is 900333. The null title must still give
// a Title line, with nothing after it.
TEST(eps_output, ColourPortraitTurnsThePageAndWritesThreeDigits) {
    const std::string eps = eps_output(tiny_picture, true, ORIENT_PORTRAIT, {"c", nullptr, "d"});
    EXPECT_NE(eps.find("%%Title: \n"), std::string::npos);
    EXPECT_NE(eps.find("%%BoundingBox: 0 324 612 792\n"), std::string::npos);
    EXPECT_NE(eps.find("/picstr 2 string def\n"
                       "606 324 translate 90 rotate 0.75 0.75 scale\n"
                       "36 36 moveto currentpoint translate 540 720 scale\n"),
              std::string::npos);
    EXPECT_NE(eps.find("false 3 colorimage\n000FFF\nFFF009\n900333\nshowpage\n"),
              std::string::npos);
}

// Indices 0 to 7 all print as paper, and print_ink must draw its line at the same place, so that
// the monochrome and colour prints agree on which pixels are marked.
TEST(eps_output, ColourTableMapsDarkColoursToPaper) {
    const char* const expected[16] = {"FFF", "FFF", "FFF", "FFF", "FFF", "FFF", "FFF", "FFF",
                                      "000", "009", "080", "064", "900", "606", "840", "333"};
    for (int i = 0; i < 16; ++i) {
        EXPECT_STREQ(eps_colour_digits(i), expected[i]) << i;
        EXPECT_EQ(print_ink(i), i >= 8) << i;
    }
}

// [SECTION] PCL

struct pcl_job {
    // A whole job has two resets, one at each end.
    int resets = 0;
    bool top_margin_zero = false, raster_started = false;
    // Stays -1 when the job never sends the escape, which the comparison with the layout then
    // shows up.
    int vertical = -1, horizontal = -1;
    // Every resolution escape in order of arrival, because a Portrait job sends two.
    std::vector<int> resolutions;
    std::vector<std::string> rows;
    // Rewritten at each reset, so the last one decides: true only if no byte follows it.
    bool ends_with_reset = false;
};

// Reads the escapes the writer uses; false at anything else.
bool parse_pcl(const std::string& s, pcl_job& job) {
    std::size_t i = 0;
    // Reads a decimal number at i and moves i past it; with no digit or minus sign there it
    // returns false and leaves i alone.
    auto number = [&](int& out) {
        std::size_t end = i;
        while (end < s.size() &&
               (std::isdigit(static_cast<unsigned char>(s[end])) || s[end] == '-'))
            ++end;
        if (end == i) return false;
        out = std::stoi(s.substr(i, end - i));
        i = end;
        return true;
    };
    // Each turn must begin at an escape character. Raster bytes are skipped by their count further
    // down, so a data byte that happens to equal 0x1b is not taken for a new escape.
    while (i < s.size()) {
        if (s[i++] != '\x1b' || i >= s.size()) return false;
        const char group = s[i++];
        if (group == 'E') {
            ++job.resets;
            job.ends_with_reset = i == s.size();
            continue;
        }
        if (i >= s.size()) return false;
        const char kind = s[i++];
        int value = 0;
        if (!number(value) || i >= s.size()) return false;
        const char end = s[i++];
        // The number is left out of the code so that one comparison serves every value: ESC *b60W
        // gives the code *bW and the value 60.
        const std::string code = std::string{group, kind, end};
        if (code == "&lE" && value == 0) {
            job.top_margin_zero = true;
        } else if (code == "&aV") {
            job.vertical = value;
        } else if (code == "&aH") {
            job.horizontal = value;
        } else if (code == "*tR") {
            job.resolutions.push_back(value);
        } else if (code == "*rA" && value == 1) {
            job.raster_started = true;
        } else if (code == "*bW") {
            // The count comes from the job itself, so a row that claims more bytes than remain
            // fails the parse instead of being stored short.
            if (i + value > s.size()) return false;
            job.rows.push_back(s.substr(i, value));
            i += value;
        } else {
            return false;
        }
    }
    return true;
}

// The leftmost dot is the top bit of its byte: dot 10 is in byte 1, shifted down by 7 - 2 = 5. The
// caller must keep j below 8 times the row's size.
bool dot(const std::string& row, int j) {
    return (static_cast<unsigned char>(row[j / 8]) >> (7 - j % 8)) & 1;
}

struct layout_case {
    int width, height, orient;
    int resolution, vertical, horizontal, rows, row_bytes;
};

// Positions are in 720ths of an inch. Half the paper left over centres the picture, hence the
// factor 360: 640 dots at 75 dpi leave 11 - 8.533 inches, which gives 888. Fractions are cut off,
// not rounded, as in 1216.8 to 1216. The vertical position is 720 in both Portrait cases.
// Landscape swaps the axes, so 640 x 480 gives 640 rows of 480 / 8 = 60 bytes.
TEST(pcl_output, PageLayoutOfTheUsualScreens) {
    const layout_case cases[] = {
        // (8.5 - 480 / 75) x 360 comes out just below 756 in binary floating point.
        {640, 480, ORIENT_LANDSCAPE, 75, 888, 755, 640, 60},
        {1024, 768, ORIENT_PORTRAIT, 150, 720, 602, 768, 128},
        {640, 480, ORIENT_PORTRAIT, 150, 720, 1524, 480, 80},
        {1024, 768, ORIENT_LANDSCAPE, 150, 1502, 1216, 1024, 96},
        {1600, 1200, ORIENT_LANDSCAPE, 300, 2040, 1620, 1600, 150},
    };
    for (const layout_case& c : cases) {
        const pcl_layout l = pcl_layout_for(c.width, c.height, c.orient);
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " orient " << c.orient);
        EXPECT_EQ(l.resolution, c.resolution);
        EXPECT_EQ(l.vertical, c.vertical);
        EXPECT_EQ(l.horizontal, c.horizontal);
        EXPECT_EQ(l.rows, c.rows);
        EXPECT_EQ(l.row_bytes, c.row_bytes);
    }
}

// Each pair sits on either side of a step: 599 / 8 = 74.875 still gets 75 dpi, while 600 / 8 = 75
// already gets 150. Likewise 1199 stays at 150 and 1200 goes to 300.
TEST(pcl_output, ResolutionStepsAtDensities74And149) {
    // Landscape density is height / 8 here (the narrow width keeps width / 10.5 below it);
    // Portrait density is width / 8.
    const struct {
        int width, height, orient, resolution;
    } cases[] = {
        {100, 599, ORIENT_LANDSCAPE, 75},   {100, 600, ORIENT_LANDSCAPE, 150},
        {100, 1199, ORIENT_LANDSCAPE, 150}, {100, 1200, ORIENT_LANDSCAPE, 300},
        {599, 100, ORIENT_PORTRAIT, 75},    {600, 100, ORIENT_PORTRAIT, 150},
        {1199, 100, ORIENT_PORTRAIT, 150},  {1200, 100, ORIENT_PORTRAIT, 300},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pcl_layout_for(c.width, c.height, c.orient).resolution, c.resolution)
            << c.width << "x" << c.height << " orient " << c.orient;
}

// A picture of every index in a pattern that no row or column repeats, with odd sizes so that
// the last byte of a row is partly padding.
std::vector<uint8_t> pattern(int w, int h) {
    std::vector<uint8_t> p(std::size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p[std::size_t(y) * w + x] = static_cast<uint8_t>((x * 7 + y * 3 + x * y) % 16);
    return p;
}

// Checks every dot in both orientations. The positions are compared with pcl_layout_for, whose own
// numbers the layout tests pin down.
TEST(pcl_output, JobParsesBackIntoThePicture) {
    // Neither side is a multiple of 8: 13 dots fill 2 bytes and 21 dots fill 3, each with 3 bits
    // of padding.
    const int w = 21, h = 13;
    const std::vector<uint8_t> pixels = pattern(w, h);
    const print_picture picture{pixels.data(), w, h};
    for (int orient : {ORIENT_LANDSCAPE, ORIENT_PORTRAIT}) {
        SCOPED_TRACE(orient);
        pcl_job job;
        ASSERT_TRUE(parse_pcl(pcl_output(picture, orient), job));
        const pcl_layout l = pcl_layout_for(w, h, orient);
        EXPECT_EQ(job.resets, 2);
        EXPECT_TRUE(job.ends_with_reset);
        EXPECT_TRUE(job.top_margin_zero);
        EXPECT_TRUE(job.raster_started);
        EXPECT_EQ(job.vertical, l.vertical);
        EXPECT_EQ(job.horizontal, l.horizontal);
        if (orient == ORIENT_PORTRAIT)
            EXPECT_EQ(job.resolutions, (std::vector<int>{l.resolution, 150}));
        else
            EXPECT_EQ(job.resolutions, (std::vector<int>{l.resolution}));
        ASSERT_EQ(job.rows.size(), std::size_t(orient == ORIENT_PORTRAIT ? h : w));
        int wrong = 0, padding_set = 0;
        for (std::size_t k = 0; k < job.rows.size(); ++k) {
            const std::string& row = job.rows[k];
            // Stops the test on a row of the wrong size, since dot() below reads without a bounds
            // check.
            ASSERT_EQ(row.size(), std::size_t(l.row_bytes));
            const int dots = orient == ORIENT_PORTRAIT ? w : h;
            for (int j = 0; j < dots; ++j) {
                const int x = orient == ORIENT_PORTRAIT ? j : int(k);
                // In Landscape, job row k is screen column k and its first dot is the bottom of
                // the screen: j = 0 reads y = 12 and j = 12 reads y = 0.
                const int y = orient == ORIENT_PORTRAIT ? int(k) : h - 1 - j;
                // Mismatches are counted and checked once after the loops, so a fault gives one
                // failure rather than one for each dot.
                wrong += dot(row, j) != (pixels[std::size_t(y) * w + x] >= 8);
            }
            for (int j = dots; j < 8 * l.row_bytes; ++j)
                padding_set += dot(row, j);
        }
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(padding_set, 0);
    }
}

// Index 1 is a screen colour but counts as paper, so the PCL rows must be all zero bits and the
// EPS digits all F.
TEST(pcl_output, AllBackgroundPrintsNoDots) {
    const std::vector<uint8_t> blue(640 * 480, 1);
    pcl_job job;
    ASSERT_TRUE(parse_pcl(pcl_output({blue.data(), 640, 480}, ORIENT_LANDSCAPE), job));
    ASSERT_EQ(job.rows.size(), 640u);
    for (const std::string& row : job.rows)
        ASSERT_EQ(row, std::string(60, '\0'));
    const std::string eps = eps_output({blue.data(), 640, 480}, false, ORIENT_LANDSCAPE, comments);
    // The 6 skips "image" and its newline. From there the first character that is neither F nor a
    // newline must be the start of showpage.
    const std::size_t picture = eps.find("image\n") + 6;
    EXPECT_EQ(eps.find_first_not_of("F\n", picture), eps.find("showpage"));
}

}  // namespace
