// Word tokenizer for INI lines.
#include "base/ini_tokenizer.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace {

bool is_separator(char c) {
    return c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == '=' || c == ':';
}

// Scans the word that starts at or after pos, leaving it in t.word.
const char* scan_word(ini_tokenizer& t, int pos) {
    while (t.line[pos] && is_separator(t.line[pos]))
        ++pos;
    int n = 0;
    while (t.line[pos] && !is_separator(t.line[pos])) {
        if (n < ini_word_size - 1) t.word[n++] = t.line[pos];
        ++pos;
    }
    t.word[n] = '\0';
    t.pos = pos;
    return t.word;
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

int byte_order_mark_length(const char* text, std::size_t size) {
    return text && size >= byte_order_mark_bytes && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0
               ? byte_order_mark_bytes
               : 0;
}

void skip_byte_order_mark(std::FILE* file) {
    if (!file) return;
    long start = std::ftell(file);
    char head[byte_order_mark_bytes];
    int n = 0;
    int c = 0;
    while (n < byte_order_mark_bytes && (c = std::getc(file)) != EOF) {
        head[n++] = static_cast<char>(c);
        if (head[n - 1] != "\xEF\xBB\xBF"[n - 1]) break;
    }
    if (byte_order_mark_length(head, static_cast<std::size_t>(n)) != 0) return;
    if (start >= 0 && std::fseek(file, start, SEEK_SET) == 0) return;
    // A stream that cannot seek (a pipe) gets back what one push-back can hold.
    if (n == 1) std::ungetc(static_cast<unsigned char>(head[0]), file);
}

bool ini_read_line(ini_tokenizer& t, std::FILE* file) {
    t.word[0] = '\0';
    t.pos = 0;
    if (!std::fgets(t.line, ini_line_size, file)) {
        t.line[0] = '\0';
        return false;
    }
    return true;
}

const char* ini_first_word(ini_tokenizer& t) {
    return scan_word(t, 0);
}

const char* ini_next_word(ini_tokenizer& t) {
    return scan_word(t, t.pos);
}

const char* ini_rest_of_line(ini_tokenizer& t) {
    int pos = t.pos;
    while (t.line[pos] && is_separator(t.line[pos]))
        ++pos;
    char* rest = t.line + pos;
    std::size_t n = std::strlen(rest);
    if (n > 0 && rest[n - 1] == '\n') rest[--n] = '\0';
    if (n > 0 && rest[n - 1] == '\r') rest[--n] = '\0';
    return rest;
}

namespace {

// The end of the longest leading decimal number of word (sign, digits, fraction, exponent);
// word itself when it does not start with one.
const char* number_end(const char* word) {
    // Decimal only: no hexadecimal, infinity or NaN spellings.
    const char* p = word;
    if (*p == '+' || *p == '-') ++p;
    const char* digits = p;
    while (is_digit(*p))
        ++p;
    bool whole = p > digits;
    bool fraction = false;
    if (*p == '.') {
        const char* f = ++p;
        while (is_digit(*p))
            ++p;
        fraction = p > f;
    }
    if (!whole && !fraction) return word;
    if (*p == 'e' || *p == 'E') {
        const char* e = p + 1;
        if (*e == '+' || *e == '-') ++e;
        if (is_digit(*e)) {
            p = e;
            while (is_digit(*p))
                ++p;
        }
    }
    return p;
}

}  // namespace

bool ini_is_number(const char* word) {
    return number_end(word) != word;
}

double ini_number(const char* word) {
    const char* p = number_end(word);
    if (p == word) return 0.0;
    char number[ini_word_size];
    std::size_t n = static_cast<std::size_t>(p - word);
    if (n >= sizeof number) n = sizeof number - 1;
    std::memcpy(number, word, n);
    number[n] = '\0';
    return std::strtod(number, nullptr);
}
