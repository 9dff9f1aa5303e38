// The status field: a short text on the menu bar's row that says which routine runs.
// UI thread only.
#pragma once

// The text at x 530 on the menu bar's row, white on the screen background; the field, from x 530
// to the right end of the row, is cleared first, so nothing of an earlier text stays. The Test
// menu writes "ABR   ", "CAVITY" and "TONE  "; blanks are "        ".
inline constexpr int status_field_x = 530;
void status_show(const char* text);
