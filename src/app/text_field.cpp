// Bounded copies into fixed-size text fields.
#include "app/text_field.h"

#include <cstring>

std::size_t copy_text(char* field, std::size_t capacity, std::string_view text) {
    if (capacity == 0) return 0;
    std::size_t n = text.size() < capacity - 1 ? text.size() : capacity - 1;
    if (n > 0) std::memmove(field, text.data(), n);
    field[n] = '\0';
    return n;
}
