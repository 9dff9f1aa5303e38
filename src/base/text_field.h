// Bounded copies into the program's fixed-size, zero-terminated text fields.
#pragma once

#include <cstddef>
#include <string_view>

// Copies at most capacity - 1 characters of text into field and always terminates it.
// A zero capacity writes nothing. Returns the number of characters stored.
std::size_t copy_text(char* field, std::size_t capacity, std::string_view text);

template <std::size_t N>
std::size_t copy_text(char (&field)[N], std::string_view text) {
    return copy_text(field, N, text);
}

// True when the two texts are equal ignoring the case of ASCII letters.
bool same_text_nocase(std::string_view a, std::string_view b);

// True when text begins with prefix, ignoring the case of ASCII letters (an empty prefix begins
// every text).
bool starts_with_nocase(std::string_view text, std::string_view prefix);

// The decimal integer at the start of text: leading white space, an optional sign, digits. A
// value beyond the int range saturates; 0 when there are no digits. When end is given it gets
// the first character after the digits (after the sign or the white space when there are none).
int leading_int(const char* text, const char** end = nullptr);
