// The printer languages: a picture of palette indices written as Encapsulated PostScript
// (black-and-white or colour) or as a PCL raster job. Functions of their arguments only.
#pragma once

#include <cstdint>
#include <string>

// A picture to print: width x height palette indices 0 to 15, row after row from the top.
struct print_picture {
    const uint8_t* index;
    int width, height;
};

// What the EPS comments carry.
struct eps_comments {
    const char* creator;
    const char* title;  // nullptr: empty
    const char* date;   // 24 characters "Www Mmm dd hh:mm:ss yyyy"
};

// Indices 0 to 7 print as paper, 8 to 15 as ink.
inline bool print_ink(int index) {
    return (index & 15) >= 8;
}

// The EPS file of the picture: colour selects three hex digits per pixel from the colour table
// (else one, "F" paper, "0" ink); orient is printer_orient. The picture is turned a quarter turn:
// one text line per screen column, its pixels from the bottom row up.
std::string eps_output(const print_picture& picture, bool colour, int orient,
                       const eps_comments& comments);
// The three hex digits R, G, B a palette index prints as in colour EPS.
const char* eps_colour_digits(int index);

// The PCL raster resolution (75, 150 or 300 dots per inch) and the page offsets in decipoints for
// a picture of width x height in the orientation.
struct pcl_layout {
    int resolution;
    int vertical, horizontal;  // "&a...V" and "&a...H"
    int rows, row_bytes;
};
pcl_layout pcl_layout_for(int width, int height, int orient);
// The PCL job of the picture: reset, top margin, offsets, resolution, one raster row per screen
// column (Landscape, the bottom pixel first) or per screen row (Portrait), reset.
std::string pcl_output(const print_picture& picture, int orient);
