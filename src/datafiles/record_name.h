// The date-based naming rule for new result, calibration and temporary files, and the date.
#pragma once

#include <cstddef>

struct calendar_date {
    int year;   // year modulo 100
    int month;  // 0 to 11
    int day;    // day of the month, 1 to 31
};

// The local date now (or the date set by today_override).
void today(int& year, int& month, int& day);

// Tests fix the date with this; nullptr returns to the clock.
void today_override(const calendar_date* date);

inline constexpr std::size_t record_name_max = 63;  // characters
inline constexpr int record_serial_count = 776;     // 00 to 99, then AA to ZZ

// Makes "YYMDDLss.EXT" from today's date (M the month as "A" to "L", L the letter, ss the
// serial) in out (capacity bytes, at most record_name_max characters used). The serial search
// starts at index: two digits 00 to 99, then two letters AA to ZZ (index 100 to 775); the first
// name that no file has is taken and index becomes its serial; with also_free (another
// extension, as "CAL" beside "BIN") the name with that extension must be free as well, so that
// files saved as a pair under one serial never meet one of another save. Returns 0 when a free
// name was found; 1 when all are taken, with "##" as the serial and index unchanged.
int make_record_name(char letter, const char* extension, char* out, std::size_t capacity,
                     int& index, const char* also_free = nullptr);
