// The status field on the menu bar's row.
#include "ui/status_field.h"

#include <cstring>

#include "ui/menu.h"
#include "ui/screen.h"

void status_show(const char* text) {
    const panel_scope scope(WHITE, appearance.screen_background,
                            static_cast<int>(std::strlen(text)));
    if (text_columns > 0) text_printf(status_field_x, line_height, "%s", text);
}
