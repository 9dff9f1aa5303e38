// Text and word-array parts of the little-endian field reader and writer.
#include "datafiles/le.h"

#include <cstring>

#include "base/text_field.h"

void le_get_text(char* out, std::size_t capacity, const unsigned char* field, std::size_t width) {
    const void* end = std::memchr(field, 0, width);
    std::size_t length =
        end ? static_cast<std::size_t>(static_cast<const unsigned char*>(end) - field) : width;
    copy_text(out, capacity, std::string_view(reinterpret_cast<const char*>(field), length));
}

void le_put_text(unsigned char* field, std::size_t width, std::string_view text) {
    if (width == 0) return;
    std::memset(field, 0, width);
    std::size_t length = text.size() < width - 1 ? text.size() : width - 1;
    std::memcpy(field, text.data(), length);
}

void le_get_words(int16_t* words, const unsigned char* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
        words[i] = le_get_i16(bytes + 2 * i);
}

void le_put_words(unsigned char* bytes, const int16_t* words, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
        le_put_i16(bytes + 2 * i, words[i]);
}
