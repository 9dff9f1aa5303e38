// File-system and path conventions of this platform: separators, existence checks, environment.
#pragma once

#include <string_view>

inline constexpr char path_separator = '/';       // between directory and file name
inline constexpr char path_list_separator = ':';  // between the entries of PATH

// True when something of that name exists (file, directory or device).
bool path_exists(const char* name);
// True when both names lead to one existing file (the same device and inode).
bool path_same_file(const char* a, const char* b);

// True when the name has a directory part (contains a separator).
bool path_has_directory(std::string_view name);

// The directory part of a name including its final separator ("" when it has none).
std::string_view path_directory(std::string_view name);

// Removes a file; true when it is gone.
bool path_remove(const char* name);

// The value of an environment variable, or nullptr when it is not set.
const char* environment_value(const char* variable);

// True when a file name matches a pattern in which "*" stands for any run of characters and
// "?" for any one character; letters match regardless of case.
bool name_matches(std::string_view pattern, std::string_view name);
