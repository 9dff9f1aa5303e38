// One page of vector drawing and real text written as a PDF file. Coordinates are points from
// the page's top-left corner, y down. UI thread (or a tool's one thread).
#pragma once

struct pdf_page;

// Starts a page of width x height points that will be written to the named file. nullptr when
// the file cannot be made.
pdf_page* pdf_open(const char* file_name, double width, double height);
// Finishes the page, writes the file and frees the page. 0, or 1 when the drawing or the writing
// failed (the file may then be incomplete: write under a temporary name).
int pdf_close(pdf_page* page);

// The colour (0 to 1 each) and width of the lines and text drawn from now on.
void pdf_colour(pdf_page* page, double red, double green, double blue);
void pdf_line_width(pdf_page* page, double width);
// Dashed lines from now on (on and off lengths in points), or solid with 0.
void pdf_dash(pdf_page* page, double on_off);

// A polyline through n points (x[i], y[i]), stroked; a straight line; a rectangle's outline; a
// filled circle.
void pdf_polyline(pdf_page* page, const double* x, const double* y, int n);
void pdf_line(pdf_page* page, double x1, double y1, double x2, double y2);
void pdf_rectangle(pdf_page* page, double x, double y, double width, double height);
void pdf_dot(pdf_page* page, double x, double y, double radius);

// Text with its baseline's left end at (x, y), in a sans-serif face (monospace with `fixed`) of
// size points, bold with `bold`. Latin-1 or UTF-8 text.
void pdf_text(pdf_page* page, double x, double y, double size, bool bold, bool fixed,
              const char* text);
// The advance of that text in points.
double pdf_text_width(pdf_page* page, double size, bool bold, bool fixed, const char* text);
