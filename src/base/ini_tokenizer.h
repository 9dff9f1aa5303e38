// Word tokenizer for INI lines: one line buffer, the current word and the position after it.
// Words are separated by tab, line feed, carriage return, space, "=" and ":".
#pragma once

#include <cstddef>
#include <cstdio>

inline constexpr int ini_line_size = 400;  // a line of at most 399 characters
inline constexpr int ini_word_size = 80;   // a word of at most 79 characters

struct ini_tokenizer {
    char line[ini_line_size];  // the line as read, terminated
    char word[ini_word_size];  // the current word; longer words are cut
    int pos;                   // index in line just after the current word
};

// A UTF-8 byte-order mark some editors put at the start of a text file.
inline constexpr int byte_order_mark_bytes = 3;
// byte_order_mark_bytes when text begins with the mark, else 0.
int byte_order_mark_length(const char* text, std::size_t size);
// Moves past a byte-order mark at the current position of a text stream (normally its start);
// anything else stays to be read.
void skip_byte_order_mark(std::FILE* file);

// Reads the next line (a longer one arrives as several lines). False at the end of the file.
bool ini_read_line(ini_tokenizer& t, std::FILE* file);

// Restarts at the start of the line and takes its first word; "" when the line has none.
const char* ini_first_word(ini_tokenizer& t);

// Takes the word after the current one; "" when none is left.
const char* ini_next_word(ini_tokenizer& t);

// The rest of the line after the current word, without leading separators and without the
// line end ("\n" or "\r\n"). Points into the line buffer.
const char* ini_rest_of_line(ini_tokenizer& t);

// The decimal value of a word: the longest leading decimal number (sign, digits, fraction,
// exponent); a word that does not start with one counts as 0.
double ini_number(const char* word);
// True when the word starts with a decimal number ("12", "-3.5", "12abc"; not "abc", ".", "-").
bool ini_is_number(const char* word);
