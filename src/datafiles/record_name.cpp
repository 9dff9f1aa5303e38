// The date-based naming rule.
#include "datafiles/record_name.h"

#include <algorithm>
#include <cstdio>

#include "base/text_field.h"
#include "platform/clock.h"
#include "platform/path.h"

namespace {

bool date_fixed = false;
calendar_date fixed_date{};

// Characters 6 and 7 of a name hold its serial.
constexpr int serial_at = 6;

}  // namespace

void today_override(const calendar_date* date) {
    date_fixed = date != nullptr;
    if (date) fixed_date = *date;
}

void today(int& year, int& month, int& day) {
    if (date_fixed) {
        year = fixed_date.year;
        month = fixed_date.month;
        day = fixed_date.day;
        return;
    }
    const local_date now = clock_local_date();
    year = now.year % 100;
    month = now.month - 1;
    day = now.day;
}

int make_record_name(char letter, const char* extension, char* out, std::size_t capacity,
                     int& index, const char* also_free) {
    int year, month, day;
    today(year, month, day);
    char name[record_name_max + 1];
    char other[record_name_max + 1];
    std::snprintf(name, sizeof name, "%02d%c%02d%c00.%s", year, 'A' + month, day, letter,
                  extension);
    std::snprintf(other, sizeof other, "%02d%c%02d%c00.%s", year, 'A' + month, day, letter,
                  also_free ? also_free : "");
    auto take = [&](char a, char b) {
        name[serial_at] = other[serial_at] = a;
        name[serial_at + 1] = other[serial_at + 1] = b;
        return !path_exists(name) && !(also_free && path_exists(other));
    };
    int found = -1;
    for (int i = std::max(index, 0); i < 100 && found < 0; ++i)
        if (take(static_cast<char>('0' + i / 10), static_cast<char>('0' + i % 10))) found = i;
    for (int j = std::max(index - 100, 0); j < 676 && found < 0; ++j)
        if (take(static_cast<char>('A' + j / 26), static_cast<char>('A' + j % 26))) found = j + 100;
    if (found < 0)
        take('#', '#');
    else
        index = found;
    copy_text(out, capacity, name);
    return found < 0 ? 1 : 0;
}
