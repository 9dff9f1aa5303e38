// The surface, the line batch, rectangles, pixels, the save stack and the changed-area list.
#include "ui/screen.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <new>

#include "platform/font.h"
#include "platform/path.h"
#include "ui/screen_png.h"
#include "ui/screen_state.h"

// Drawing goes into an in-memory surface of 32-bit pixels, and each changed rectangle is recorded
// so that presenting hands the window only a list of areas. Connected lines of one colour collect
// in a batch and reach the surface when the chain breaks, the colour changes, the batch fills or
// something calls flush_lines. Fills, single pixels and the save stack work on the surface at once
// without flushing, so lines still waiting land on top of them. All of this shares the one
// `screen` record, which screen_open sets up and screen_close or screen_reset releases.
const uint32_t screen_palette[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

// These values hold until a font opens, and stay in force if it cannot. screen_reset repeats the
// same numbers, so a change here is needed there too.
int char_width = 8;
int line_height = 10;
int row_height = 13;
int text_columns = 34;
int font_ascent = 7;
int font_height = 7;
int screen_width = 0;
int screen_height = 0;

screen_state screen = {};

namespace {

constexpr int screen_background = BLUE;

// Masking keeps the table index within 0 to 15 for every int: 16 becomes 0 and -1 becomes 15.
inline int colour_index(int colour) {
    return colour & 15;
}

inline bool on_surface(int x, int y) {
    return x >= 0 && y >= 0 && x < screen.width && y < screen.height;
}

void order(int& a, int& b) {
    if (a > b) std::swap(a, b);
}

// Clips an inclusive rectangle to the surface; false when nothing is left.
bool clip(int& x1, int& y1, int& x2, int& y2) {
    order(x1, x2);
    order(y1, y2);
    // An area wholly outside ends up inverted: on a surface 640 wide, x from 700 to 800 becomes
    // 700 to 639 and the result is false. A closed screen has width 0, so nothing survives there
    // either.
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    x2 = std::min(x2, screen.width - 1);
    y2 = std::min(y2, screen.height - 1);
    return x1 <= x2 && y1 <= y2;
}

inline void plot(int x, int y, uint32_t value, bool xor_mode) {
    if (!on_surface(x, y)) return;
    uint32_t& p = screen.surface[static_cast<std::size_t>(y) * screen.width + x];
    // XOR with the same value twice brings the old pixel back. The mask keeps the top byte zero,
    // as in the palette values, so a restored pixel still compares equal in pixel_colour.
    p = xor_mode ? (p ^ value) & 0xFFFFFF : value;
}

// One segment by the midpoint (Bresenham) rule, leaving out its end point. Only the steps whose
// major-axis coordinate lies on the surface are walked, so a segment far beyond the surface
// costs no more than one across it.
void segment(int x1, int y1, int x2, int y2, uint32_t value, bool xor_mode) {
    const int64_t dx = int64_t{x2} - x1, dy = int64_t{y2} - y1;
    const bool x_major = (dx < 0 ? -dx : dx) >= (dy < 0 ? -dy : dy);
    const int64_t a0 = x_major ? x1 : y1, b0 = x_major ? y1 : x1;
    const int64_t da = x_major ? dx : dy, db = x_major ? dy : dx;
    const int sa = da < 0 ? -1 : 1, sb = db < 0 ? -1 : 1;
    const int64_t n = da < 0 ? -da : da, m = db < 0 ? -db : db;
    // The end point belongs to the next segment of the chain. Drawing it here as well would make
    // XOR mode toggle each joint twice and leave holes. A segment of zero length therefore draws
    // nothing, and the division by two_n below never sees zero.
    if (n == 0) return;
    const int64_t limit = x_major ? screen.width : screen.height;
    int64_t i_lo, i_hi;
    // Solves 0 <= a0 + sa * i < limit for i, within the steps 0 to n - 1. On a surface 640 wide, a
    // line from x = -10 to x = 20 has n = 30 and walks steps 10 to 29.
    if (sa > 0) {
        i_lo = std::max<int64_t>(0, -a0);
        i_hi = std::min<int64_t>(n - 1, limit - 1 - a0);
    } else {
        i_lo = std::max<int64_t>(0, a0 - (limit - 1));
        i_hi = std::min<int64_t>(n - 1, a0);
    }
    if (i_lo > i_hi) return;
    // The minor offset at step i is floor((2*i*m + n) / 2n): the nearest pixel, halves upward.
    const int64_t two_n = 2 * n;
    int64_t offset = 0, rem = n;  // at step 0; a segment entering the surface late jumps ahead
    if (i_lo > 0) {
        // Unsigned 64 bits hold it on every target (32-bit ones have no 128-bit integer):
        // i_lo <= 2^31 and m < 2^32, so 2 i_lo m + n < 2^64; signed 64 bits would not.
        const uint64_t start =
            2 * static_cast<uint64_t>(i_lo) * static_cast<uint64_t>(m) + static_cast<uint64_t>(n);
        offset = static_cast<int64_t>(start / static_cast<uint64_t>(two_n));
        rem = static_cast<int64_t>(start % static_cast<uint64_t>(two_n));
    }
    // From (0,0) to (4,2), n = 4, m = 2 and rem starts at 4. The rows come out as 0, 1, 1, 2 for x
    // = 0 to 3, and (4,2) is left out. As m <= n, one subtraction per step is enough to keep rem
    // below two_n.
    for (int64_t i = i_lo; i <= i_hi; ++i) {
        const int64_t a = a0 + sa * i, b = b0 + sb * offset;
        if (b >= INT32_MIN && b <= INT32_MAX) {
            if (x_major) {
                plot(static_cast<int>(a), static_cast<int>(b), value, xor_mode);
            } else {
                plot(static_cast<int>(b), static_cast<int>(a), value, xor_mode);
            }
        }
        rem += 2 * m;
        if (rem >= two_n) {
            rem -= two_n;
            ++offset;
        }
    }
}

void start_batch(int x, int y, int colour) {
    screen.batch_xy[0] = x;
    screen.batch_xy[1] = y;
    screen.batch_count = 1;
    screen.batch_colour = colour;
}

void release_surface() {
    auto& s = screen;
    s.surface.clear();
    // clear alone would keep the memory allocated; shrink_to_fit asks for it to be given back.
    s.surface.shrink_to_fit();
    for (saved_area& a : s.saved) {
        a.pixels.clear();
        a.pixels.shrink_to_fit();
    }
    s.saved_count = 0;
    s.dirty_count = 0;
    s.batch_count = 0;
    s.open = 0;
    s.width = s.height = 0;
    screen_width = screen_height = 0;
}

void apply_font_metrics() {
    const char* pattern = environment_value("EVOKA_FONT");
    if (font_open(pattern) != 0) {
        std::fprintf(stderr, "evoka: %s; text will not show\n", font_error());
        return;
    }
    const font_metrics fm = font_get_metrics();
    char_width = fm.advance;
    font_height = fm.height;
    font_ascent = fm.ascent;
    // Both heights derive from the font height: 7 gives 10 and 13, the same as the initial values.
    line_height = fm.height + 3;
    row_height = fm.height + 6;
}

}  // namespace

int screen_open() {
    auto& s = screen;
    if (s.open) return 0;
    int w = 0, h = 0;
    window_client_size(&w, &h);
    if (w < 1 || h < 1) {
        w = 640;
        h = 480;
    }
    try {
        // Allocation comes before any field that marks the screen open, so running out of memory
        // returns 1 with the screen still closed.
        s.surface.assign(static_cast<std::size_t>(w) * h, 0);
    } catch (const std::bad_alloc&) {
        return 1;
    }
    s.width = w;
    s.height = h;
    screen_width = w;
    screen_height = h;
    s.open = 1;
    s.batch_count = 0;
    s.pen_colour = -1;
    s.polylines_flushed = 0;
    s.saved_count = 0;
    s.dirty_count = 0;
    apply_font_metrics();
    // The device colours are read back from the surface itself, so a surface that stored
    // colours differently would still turn pixels back into the right indices.
    for (int i = 0; i < 16; ++i) {
        s.surface[0] = screen_palette[i];
        s.device_colour[i] = s.surface[0];
    }
    std::fill(s.surface.begin(), s.surface.end(), s.device_colour[0]);
    screen_mark(0, 0, w - 1, h - 1);
    return 0;
}

void screen_close() {
    auto& s = screen;
    if (!s.open) return;
    // Waiting lines must be drawn before the dump, and the dump written before the surface is
    // released.
    flush_lines();
    const char* dump = environment_value("EVOKA_SCREEN_DUMP");
    if (dump && dump[0] && screen_save_png(dump) != 0)
        std::fprintf(stderr, "evoka: cannot write the screen to %s\n", dump);
    release_surface();
    font_close();
}

int screen_is_open() {
    return screen.open;
}

screen_extent screen_size() {
    return {screen.width, screen.height};
}

void set_title(const char* text) {
    window_set_title(text);
}

void screen_clear() {
    // Without this flush, lines drawn before the clear would appear on top of the fresh
    // background.
    flush_lines();
    fill_rect(0, 0, screen.width - 1, screen.height - 1, screen_background);
}

void screen_update() {
    flush_lines();
    screen_present_dirty();
}

const uint32_t* screen_pixels() {
    return screen.open ? screen.surface.data() : nullptr;
}

// [SECTION] Changed areas

void screen_mark(int x1, int y1, int x2, int y2) {
    auto& s = screen;
    if (!s.open || !clip(x1, y1, x2, y2)) return;
    if (s.dirty_count == dirty_capacity) {
        // Full: merge everything into one bounding box, which holds the new area too.
        window_rect& b = s.dirty[0];
        for (int i = 1; i < s.dirty_count; ++i) {
            b.x1 = std::min(b.x1, s.dirty[i].x1);
            b.y1 = std::min(b.y1, s.dirty[i].y1);
            b.x2 = std::max(b.x2, s.dirty[i].x2);
            b.y2 = std::max(b.y2, s.dirty[i].y2);
        }
        // Slot 0 now covers all the earlier areas. The new one is appended after it below, unless
        // slot 0 already contains it.
        s.dirty_count = 1;
    }
    // Only an area lying wholly inside a single listed one is dropped; areas that merely overlap
    // are both kept.
    for (int i = 0; i < s.dirty_count; ++i) {
        const window_rect& d = s.dirty[i];
        if (d.x1 <= x1 && d.y1 <= y1 && d.x2 >= x2 && d.y2 >= y2) return;  // already marked
    }
    s.dirty[s.dirty_count++] = window_rect{x1, y1, x2, y2};
}

void screen_present_dirty() {
    auto& s = screen;
    if (!s.open || s.dirty_count == 0) return;
    window_present(s.surface.data(), s.width, s.height, s.dirty, s.dirty_count);
    s.dirty_count = 0;
}

// [SECTION] Lines

void draw_line(int x1, int y1, int x2, int y2, int colour) {
    auto& s = screen;
    // The colour is reduced first so that 17 and 1 count as the same colour and do not break the
    // batch.
    colour = colour_index(colour);
    if (s.batch_count > 0) {
        const int* last = &s.batch_xy[2 * (s.batch_count - 1)];
        // A batch is one chain of points, so a line joins it only if it starts exactly where the
        // last one ended.
        if (colour != s.batch_colour || last[0] != x1 || last[1] != y1) flush_lines();
    }
    if (s.batch_count == 0) start_batch(x1, y1, colour);
    s.batch_xy[2 * s.batch_count] = x2;
    s.batch_xy[2 * s.batch_count + 1] = y2;
    ++s.batch_count;
    if (s.batch_count == line_batch_capacity) {
        flush_lines();
        // The last point is carried over as the start of the next batch, so a long chain continues
        // unbroken and its joint is drawn once.
        start_batch(x2, y2, colour);
    }
}

void flush_lines() {
    auto& s = screen;
    const int n = s.batch_count;
    s.batch_count = 0;
    // A batch of one point holds no segment. Lines collected while the screen is closed are
    // dropped here.
    if (n < 2 || !s.open) return;
    s.pen_colour = s.batch_colour;
    const uint32_t value = s.device_colour[s.pen_colour];
    const bool xor_mode = s.xor_mode != 0;
    int x_lo = s.batch_xy[0], x_hi = x_lo, y_lo = s.batch_xy[1], y_hi = y_lo;
    for (int i = 1; i < n; ++i) {
        const int* p = &s.batch_xy[2 * (i - 1)];
        segment(p[0], p[1], p[2], p[3], value, xor_mode);
        x_lo = std::min(x_lo, p[2]);
        x_hi = std::max(x_hi, p[2]);
        y_lo = std::min(y_lo, p[3]);
        y_hi = std::max(y_hi, p[3]);
    }
    ++s.polylines_flushed;
    screen_mark(x_lo, y_lo, x_hi, y_hi);
}

void set_xor(int flag) {
    // The mode is read when a batch is drawn, not when its lines are added, so waiting lines must
    // go out under the old mode.
    flush_lines();
    screen.xor_mode = flag != 0;
}

void draw_frame(int x1, int y1, int x2, int y2, int colour) {
    // The four sides run head to tail, so each corner is drawn once, by the side that starts
    // there. In XOR mode a second identical call removes the frame.
    draw_line(x1, y1, x2, y1, colour);
    draw_line(x2, y1, x2, y2, colour);
    draw_line(x2, y2, x1, y2, colour);
    draw_line(x1, y2, x1, y1, colour);
    flush_lines();
}

line_batch_view line_batch() {
    // The view points at the live batch, so the next draw_line or flush changes what it shows.
    return {screen.batch_count, screen.batch_colour, screen.batch_xy, screen.polylines_flushed};
}

// [SECTION] Areas and pixels

void fill_rect(int x1, int y1, int x2, int y2, int colour) {
    auto& s = screen;
    if (!s.open || !clip(x1, y1, x2, y2)) return;
    const uint32_t value = s.device_colour[colour_index(colour)];
    for (int y = y1; y <= y2; ++y) {
        uint32_t* row = &s.surface[static_cast<std::size_t>(y) * s.width];
        std::fill(row + x1, row + x2 + 1, value);
    }
    screen_mark(x1, y1, x2, y2);
}

void put_pixel(int x, int y, int colour) {
    if (!screen.open || !on_surface(x, y)) return;
    plot(x, y, screen.device_colour[colour_index(colour)], false);
    screen_mark(x, y, x, y);
}

int pixel_colour(int x, int y) {
    auto& s = screen;
    if (!s.open || !on_surface(x, y)) return 0;
    const uint32_t p = s.surface[static_cast<std::size_t>(y) * s.width + x];
    for (int i = 0; i < 16; ++i)
        if (s.device_colour[i] == p) return i;
    // A pixel left by XOR may match no entry: colour 7 XOR colour 1 is 0xAAAA00, which reads as 0,
    // the same as black.
    return 0;
}

// [SECTION] Save stack

int save_under(int x1, int y1, int x2, int y2) {
    auto& s = screen;
    // A result of 0 means nothing was pushed, so the caller must not pair it with restore_under,
    // which would pop an earlier entry.
    if (!s.open || s.saved_count == save_stack_depth) return 0;
    saved_area& a = s.saved[s.saved_count++];
    if (!clip(x1, y1, x2, y2)) {
        // An area off the surface still takes an entry, marked by x2 < x1, so that saves and
        // restores stay paired. restore_under pops it and copies nothing.
        a.area = window_rect{0, 0, -1, -1};
        a.pixels.clear();
        return 1;
    }
    a.area = window_rect{x1, y1, x2, y2};
    const int w = x2 - x1 + 1;
    a.pixels.resize(static_cast<std::size_t>(w) * (y2 - y1 + 1));
    for (int y = y1; y <= y2; ++y) {
        const uint32_t* row = &s.surface[static_cast<std::size_t>(y) * s.width + x1];
        std::copy(row, row + w, &a.pixels[static_cast<std::size_t>(y - y1) * w]);
    }
    return 1;
}

void restore_under() {
    auto& s = screen;
    if (!s.open || s.saved_count == 0) return;
    // Entries come back in reverse order of saving, so nested areas must be restored innermost
    // first.
    saved_area& a = s.saved[--s.saved_count];
    const window_rect r = a.area;
    if (r.x1 <= r.x2) {
        const int w = r.x2 - r.x1 + 1;
        for (int y = r.y1; y <= r.y2; ++y) {
            const uint32_t* from = &a.pixels[static_cast<std::size_t>(y - r.y1) * w];
            std::copy(from, from + w, &s.surface[static_cast<std::size_t>(y) * s.width + r.x1]);
        }
        screen_mark(r.x1, r.y1, r.x2, r.y2);
    }
    a.pixels.clear();
}

int save_depth() {
    return screen.saved_count;
}

void screen_reset() {
    auto& s = screen;
    if (s.open) {
        release_surface();
        font_close();
    }
    // screen_open leaves the XOR mode and the text colours as they are, so they carry over a close
    // and reopen; this puts them back.
    s.xor_mode = 0;
    s.pen_colour = -1;
    s.polylines_flushed = 0;
    s.text_foreground = WHITE;
    s.text_background = BLUE;
    char_width = 8;
    line_height = 10;
    row_height = 13;
    text_columns = 34;
    font_ascent = 7;
    font_height = 7;
    events_reset();
}
