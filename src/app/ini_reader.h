// Reads the INI file into the settings record and the printer setup.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Applies the INI file to `settings` and `printer`. The file is found with find_on_path; a
// missing file changes nothing and says nothing, and one that cannot be read as a text file is
// named on standard error. Every line that changes nothing (a value its key refuses, an unknown
// key or section, a line before the first section, a key without effect) leaves the settings as
// they were and is kept as a notice; blank lines and comments (";" or "#" first) say nothing.
void read_settings(const char* file_name);

// The notices of the last read_settings, one per ignored line in file order: the file, the line
// number, the key and its value, and why ("evoka.ini:12: rate = banana: not a number, 32000
// kept", "evoka.ini:3: bogus = 1: unknown key, ignored").
const std::vector<std::string>& settings_notices();
void settings_notices_reset();

// Looks for a settings file named by the operator as read_settings does (find_on_path: name is
// replaced by the path found). false after "The settings file nosuch.ini was not found." on
// standard error.
bool settings_file_found(char* name, std::size_t capacity);

// The key's index in a section's table, case-insensitive and whole word; 0 when not found.
// section is one of "[SYSTEM]", "[PRINTER]", "[ABR]", "[TONE]".
int ini_key_index(const char* section, const char* key);
