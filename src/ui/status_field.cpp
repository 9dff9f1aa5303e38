// The status field on the menu bar's row.
#include "ui/status_field.h"

#include <cstring>

#include "ui/menu.h"
#include "ui/screen.h"

void status_show(const char* text) {
    const text_colour_pair colours = get_text_colours();
    const int columns = text_columns;
    set_text_colours(WHITE, appearance.screen_background);
    text_columns = static_cast<int>(std::strlen(text));
    if (text_columns > 0) text_printf(status_field_x, line_height, "%s", text);
    set_text_colours(colours.foreground, colours.background);
    text_columns = columns;
}
