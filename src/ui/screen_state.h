// The screen layer's state record, shared by its source files (screen, text, events) and by
// nothing else. UI thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/window.h"
#include "ui/events.h"
#include "ui/screen.h"

inline constexpr int line_batch_capacity = 256;
inline constexpr int dirty_capacity = 32;

struct saved_area {
    window_rect area;  // clipped; x2 < x1 marks an entry for a rectangle off the surface
    std::vector<uint32_t> pixels;
};

struct screen_state {
    int open;
    int width, height;
    std::vector<uint32_t> surface;  // the picture, width x height, 0x00RRGGBB
    uint32_t device_colour[16];     // each palette colour as the surface stores it

    int batch_xy[2 * line_batch_capacity];  // the polyline not yet drawn
    int batch_count;
    int batch_colour;
    int pen_colour = -1;  // colour of the pen last selected; -1 none
    int xor_mode;         // flushed polylines use exclusive-or
    long polylines_flushed;

    window_rect dirty[dirty_capacity];  // areas changed since the window was last updated
    int dirty_count;

    saved_area saved[save_stack_depth];  // the save stack
    int saved_count;

    int text_foreground = 15, text_background = 1;

    int pending_event;  // the mailbox; 0 empty
    int quit;           // never cleared except by clear_quit
    int mouse_x, mouse_y;
    int ctrl_down, shift_down;          // sampled at every key press
    event_hook hook = event_hook_none;  // never nullptr
};

extern screen_state screen;

// Marks a changed area (any corner order; clipped; empty areas ignored).
void screen_mark(int x1, int y1, int x2, int y2);
// Copies every marked area of the surface to the window and forgets them.
void screen_present_dirty();
