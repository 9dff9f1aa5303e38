// The screen layer: the off-screen surface that is the only picture of the window, its sixteen
// colours, the drawing primitives, fixed-pitch text, and the save stack for pop-up boxes.
// UI thread only; the audio callbacks never draw.
//
// Coordinates are pixels, origin top-left, x right, y down; every primitive clips to the
// surface. Colours are palette indices 0 to 15 (other values are taken modulo 16). Drawing marks
// the rectangles it changed; the window shows them at the next event_poll, event_wait or
// screen_update.
#pragma once

#include <cstdint>

// Colour indices of the fixed palette.
enum screen_colour {
    BLACK = 0,
    BLUE = 1,
    GREEN = 2,
    CYAN = 3,
    RED = 4,
    MAGENTA = 5,
    BROWN = 6,
    LIGHTGRAY = 7,
    DARKGRAY = 8,
    LIGHTBLUE = 9,
    LIGHTGREEN = 10,
    LIGHTCYAN = 11,
    LIGHTRED = 12,
    LIGHTMAGENTA = 13,
    YELLOW = 14,
    WHITE = 15,
};

// The palette as 0x00RRGGBB.
extern const uint32_t screen_palette[16];

// Text metrics, shared with every part of the program that places text. Set from the font by
// screen_open; the initial values hold until then. Relations: line_height = font height + 3,
// row_height = font height + 6. UI thread only.
extern int char_width;    // width of one text column [8]
extern int line_height;   // distance between text lines; a box row's top to its text y [10]
extern int row_height;    // height of a menu row, a message-box line and the menu bar [13]
extern int text_columns;  // columns text_printf may use before it cuts the text [34]
extern int font_ascent;   // the font's ascent; text at y has its top at y - (font_ascent + 3)
extern int font_height;   // the font's cell height

// [SECTION] Surface

// Creates the surface at the size of the open window (640 x 480 when none is open), loads the
// font (the fontconfig pattern in EVOKA_FONT, else "monospace") into the metrics, builds the
// device colour table and fills the surface with colour 0. A second call does nothing.
// Returns 0, or 1 when the surface cannot be made. A missing font is not fatal: the metrics
// keep their defaults, text draws as background cells, and the reason goes to stderr.
int screen_open();
// Flushes the line batch and releases the surface and the save stack; with EVOKA_SCREEN_DUMP
// set, first writes the surface to that PNG file. Closing a closed layer does nothing.
void screen_close();
int screen_is_open();

struct screen_extent {
    int width, height;
};
// The surface size (0 x 0 while closed).
screen_extent screen_size();
extern int screen_width;  // the same, as globals for the display code
extern int screen_height;

// Sets the window caption, if there is a window.
void set_title(const char* text);
// Flushes the line batch and fills the whole surface with the screen background (1, blue).
void screen_clear();
// Shows every changed area in the window now.
void screen_update();

// Read-only view of the surface pixels (0x00RRGGBB, row after row), for printing, PNG dumps and
// tests; nullptr while closed. Valid until screen_close.
const uint32_t* screen_pixels();

// [SECTION] Lines

// Adds the segment to the line batch: consecutive connected segments of one colour form one
// polyline of up to 256 points. The batch is flushed first when the colour changes or (x1, y1)
// is not its last point; at 256 points it is flushed and a new one starts at (x2, y2). Nothing
// need be visible before a flush.
void draw_line(int x1, int y1, int x2, int y2, int colour);
// Draws the pending polyline, one pixel wide (Bresenham), by copy or, with the XOR flag set, by
// exclusive-or of the colour with the surface. Each segment leaves out its end point, so every
// pixel of a polyline is drawn once and a closed outline covers all of its corners; the last
// point of an open polyline stays undrawn. Fewer than two points just empty the batch.
void flush_lines();
// Flushes the batch, then sets the raster operation for the polylines flushed from now on.
void set_xor(int flag);
// The outline of the rectangle as four connected segments from (x1,y1) around, then a flush.
void draw_frame(int x1, int y1, int x2, int y2, int colour);

// The line batch, for tests: the points not yet drawn, its colour, and how many polylines have
// been flushed since screen_open.
struct line_batch_view {
    int count;
    int colour;
    const int* xy;  // count pairs
    long polylines_flushed;
};
line_batch_view line_batch();

// [SECTION] Areas and pixels

// Fills the rectangle between the two corners, in either order, both inclusive.
void fill_rect(int x1, int y1, int x2, int y2, int colour);
void put_pixel(int x, int y, int colour);
// The palette index whose device colour equals the pixel; 0 when none does or off the surface.
int pixel_colour(int x, int y);

// [SECTION] Text

void set_text_colours(int foreground, int background);
struct text_colour_pair {
    int foreground, background;
};
text_colour_pair get_text_colours();  // [15, 1]
// Draws text in the current colours on an opaque background; the cells' top edge is at
// y - (font_ascent + 3), each cell char_width by font_height (the area marked changed reaches
// 3 rows further). Characters are Latin-1.
void draw_text(int x, int y, const char* text);
// Formats into a 260-character buffer and draws at most text_columns characters with
// draw_text. When the text is longer it is cut and a cut mark is drawn in the last column:
// three foreground pixels on row y at x + (text_columns-1)*char_width + 2, + 4 and + 6. When it
// fits exactly, row y of the last column is cleared to the background (removing an old mark).
// Returns the number of characters drawn.
int text_printf(int x, int y, const char* format, ...) __attribute__((format(printf, 3, 4)));

// Keeps the text colours and text_columns while a block draws and puts both back when the
// block is left, on every path out of it (early returns included). The forms with arguments set
// the colours, and the columns, at once; the plain form leaves them to the block (box_draw, a
// colour per item). UI thread only.
class panel_scope {
  public:
    panel_scope();
    panel_scope(int foreground, int background);
    panel_scope(int foreground, int background, int columns);
    ~panel_scope();
    panel_scope(const panel_scope&) = delete;
    panel_scope& operator=(const panel_scope&) = delete;

  private:
    text_colour_pair colours_;
    int columns_;
};

// [SECTION] Save stack

inline constexpr int save_stack_depth = 32;
// Pushes a copy of the pixels of the rectangle (corners inclusive, either order, clipped) and
// the rectangle. Returns 1, or 0 without saving when 32 entries are stored.
int save_under(int x1, int y1, int x2, int y2);
// Pops the newest entry and copies its pixels back; nothing when the stack is empty.
void restore_under();
// Entries on the stack.
int save_depth();

// Closes the layer and restores the initial metrics, colours and flags (for tests).
void screen_reset();
