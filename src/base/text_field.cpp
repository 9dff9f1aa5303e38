// Bounded copies into fixed-size text fields.
#include "base/text_field.h"

#include <cstdint>
#include <cstring>

std::size_t copy_text(char* field, std::size_t capacity, std::string_view text) {
    if (capacity == 0) return 0;
    std::size_t n = text.size() < capacity - 1 ? text.size() : capacity - 1;
    if (n > 0) std::memmove(field, text.data(), n);
    field[n] = '\0';
    return n;
}

namespace {

unsigned char lower_ascii(char c) {
    unsigned char x = static_cast<unsigned char>(c);
    return x >= 'A' && x <= 'Z' ? static_cast<unsigned char>(x - 'A' + 'a') : x;
}

bool is_white(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace

bool starts_with_nocase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (lower_ascii(text[i]) != lower_ascii(prefix[i])) return false;
    return true;
}

bool same_text_nocase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && starts_with_nocase(a, b);
}

int leading_int(const char* p, const char** end) {
    while (is_white(*p))
        ++p;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    long long value = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        if (value <= INT32_MAX) value = value * 10 + (*p - '0');
    if (end) *end = p;
    if (negative) return value > INT32_MAX ? INT32_MIN : static_cast<int>(-value);
    return value > INT32_MAX ? INT32_MAX : static_cast<int>(value);
}
