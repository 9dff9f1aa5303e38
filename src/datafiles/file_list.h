// The file browser's directory listing: entries matching a wildcard pattern, in directory order.
// UI thread.
#pragma once

inline constexpr int file_pattern_max = 127;  // characters of a pattern

// The number of directory entries that match the pattern ("*" and "?", any case); 0 when none
// or when the directory cannot be read. The pattern may have a directory part.
int count_files(const char* pattern);

// Fills table with the names of matching entries first to last - 1, one slot of width + 1 bytes
// each: the name cut to width characters, padded with spaces and terminated. The table must
// hold (last - first) x (width + 1) bytes; slots past the last match are left as they are.
// Returns the number of slots filled.
int list_files(const char* pattern, int first, int last, char* table, int width);
