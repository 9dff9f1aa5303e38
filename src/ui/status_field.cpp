// The status field on the menu bar's row.
#include "ui/status_field.h"

#include <cstring>

#include "ui/menu.h"
#include "ui/screen.h"

void status_show(const char* text) {
    // The field reaches to the right end of the row: a shorter text leaves nothing of a longer
    // one ("ABR check" and then blanks would leave its "k").
    const int top = line_height - (font_ascent + 3);
    fill_rect(status_field_x, top, screen_width - 1, top + font_height - 1,
              appearance.screen_background);
    const panel_scope scope(WHITE, appearance.screen_background,
                            static_cast<int>(std::strlen(text)));
    if (text_columns > 0) text_printf(status_field_x, line_height, "%s", text);
}
