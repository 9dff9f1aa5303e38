// The PDF page through cairo's PDF surface.
#include "platform/pdf_page.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <string>

struct pdf_page {
    cairo_surface_t* surface;
    cairo_t* cr;
};

namespace {

// Cairo takes UTF-8; the program's texts are Latin-1 unless they already are valid UTF-8.
std::string as_utf8(const char* text) {
    std::string out;
    const auto* p = reinterpret_cast<const unsigned char*>(text ? text : "");
    bool valid = true;
    for (const unsigned char* q = p; *q && valid;) {
        int extra = *q < 0x80             ? 0
                    : (*q & 0xE0) == 0xC0 ? 1
                    : (*q & 0xF0) == 0xE0 ? 2
                    : (*q & 0xF8) == 0xF0 ? 3
                                          : -1;
        if (extra < 0) valid = false;
        for (++q; extra > 0 && valid; --extra, ++q)
            if ((*q & 0xC0) != 0x80) valid = false;
    }
    if (valid) return reinterpret_cast<const char*>(p);
    for (; *p; ++p) {
        if (*p < 0x80) {
            out += static_cast<char>(*p);
        } else {
            out += static_cast<char>(0xC0 | (*p >> 6));
            out += static_cast<char>(0x80 | (*p & 0x3F));
        }
    }
    return out;
}

void select_font(cairo_t* cr, double size, bool bold, bool fixed) {
    cairo_select_font_face(cr, fixed ? "monospace" : "sans-serif", CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
}

}  // namespace

pdf_page* pdf_open(const char* file_name, double width, double height) {
    cairo_surface_t* surface = cairo_pdf_surface_create(file_name, width, height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    cairo_t* cr = cairo_create(surface);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_width(cr, 0.5);
    cairo_set_source_rgb(cr, 0, 0, 0);
    return new pdf_page{surface, cr};
}

int pdf_close(pdf_page* page) {
    if (!page) return 1;
    cairo_show_page(page->cr);
    int failed = cairo_status(page->cr) != CAIRO_STATUS_SUCCESS;
    cairo_destroy(page->cr);
    cairo_surface_finish(page->surface);
    failed = failed || cairo_surface_status(page->surface) != CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(page->surface);
    delete page;
    // A report is written now and then: cairo's font caches and fontconfig need not stay loaded.
    cairo_debug_reset_static_data();
    FcFini();
    return failed;
}

void pdf_colour(pdf_page* page, double red, double green, double blue) {
    cairo_set_source_rgb(page->cr, red, green, blue);
}

void pdf_line_width(pdf_page* page, double width) {
    cairo_set_line_width(page->cr, width);
}

void pdf_dash(pdf_page* page, double on_off) {
    cairo_set_dash(page->cr, &on_off, on_off > 0 ? 1 : 0, 0);
}

void pdf_polyline(pdf_page* page, const double* x, const double* y, int n) {
    if (n < 2) return;
    cairo_move_to(page->cr, x[0], y[0]);
    for (int i = 1; i < n; ++i)
        cairo_line_to(page->cr, x[i], y[i]);
    cairo_stroke(page->cr);
}

void pdf_line(pdf_page* page, double x1, double y1, double x2, double y2) {
    cairo_move_to(page->cr, x1, y1);
    cairo_line_to(page->cr, x2, y2);
    cairo_stroke(page->cr);
}

void pdf_rectangle(pdf_page* page, double x, double y, double width, double height) {
    cairo_rectangle(page->cr, x, y, width, height);
    cairo_stroke(page->cr);
}

void pdf_dot(pdf_page* page, double x, double y, double radius) {
    cairo_new_sub_path(page->cr);
    cairo_arc(page->cr, x, y, radius, 0, 6.283185307179586);
    cairo_fill(page->cr);
}

void pdf_text(pdf_page* page, double x, double y, double size, bool bold, bool fixed,
              const char* text) {
    select_font(page->cr, size, bold, fixed);
    cairo_move_to(page->cr, x, y);
    cairo_show_text(page->cr, as_utf8(text).c_str());
    cairo_new_path(page->cr);
}

double pdf_text_width(pdf_page* page, double size, bool bold, bool fixed, const char* text) {
    select_font(page->cr, size, bold, fixed);
    cairo_text_extents_t e{};
    cairo_text_extents(page->cr, as_utf8(text).c_str(), &e);
    return e.x_advance;
}
