// The mark of a recording made through the simulated card ("Simulated Subject"): the words each
// file kind carries where its format has room, and the screen shows beside such a recording.
// Pure; any thread.
#pragma once

#include <cstring>

// ABR and CAL record comments; the status panel.
inline constexpr char simulated_mark[] = "SIMULATED SUBJECT";
// The spare fields of the BIN header (4 bytes) and of the sweep file's set records (8 bytes).
inline constexpr char simulated_short_mark[] = "SIM";

// 1 when the stored text field of width bytes begins with the mark, else 0.
inline int has_simulated_mark(const unsigned char* field, int width, const char* mark) {
    const int n = static_cast<int>(std::strlen(mark));
    return n <= width && std::memcmp(field, mark, static_cast<std::size_t>(n)) == 0 ? 1 : 0;
}
