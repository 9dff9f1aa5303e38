// The menu engine's state record, shared by its source files (menu, field_edit, menu_bar,
// decide) and by nothing else. UI thread only.
#pragma once

#include "ui/menu.h"

struct row_rect {
    int left, top, right, bottom;  // inclusive
};

struct menu_engine {
    menu_item* rows;                   // the table of the innermost open box
    row_rect current;                  // the rectangle of the row drawn last (the editor's row)
    int depth;                         // open boxes, at most menu_depth_limit
    int bottom[menu_depth_limit + 1];  // bottom edge of the box open at each depth (from 1)
    int last_bar_x;                    // x of the bar item opened last; -1 none yet
    void (*deferred)();                // the deferred action
    int deferred_pending;

    const menu_bar_item* bar;
    int bar_count;
    int cell_width;
    int bar_current;
    int bar_open;
    int bar_close;

    int decide_dx, decide_dy;  // the message-box offset
    void (*print)();           // never nullptr
};

extern menu_engine menu;

// A label split at its first "&": the text before it (`before` characters of the label), the
// text after it, and the accelerator with its column in the printed text.
struct label_parts {
    int before;         // characters before the "&" (the whole label when it has none)
    const char* after;  // the text after the "&" ("" when it has none)
    int length;         // the label's length, "&" included
    int has_amp;
    int accelerator;  // the character after the "&", or the first character; 0 for none
    int column;       // the accelerator's column in the printed text
};
label_parts split_label(const char* label);

// Upper-cases character events (1 to 255); other codes pass unchanged.
int event_upper(int code);
// Underlines the text column `column` of text printed at (x, y), in the colour.
void underline_column(int x, int y, int column, int colour);
