// Reads the INI file into the settings record and the printer setup.
#pragma once

// Applies the INI file to `settings` and `printer`. The file is found with find_on_path; a
// missing or unreadable file, unknown sections and keys and values out of range change nothing.
// No messages: the defaults simply stay.
void read_settings(const char* file_name);

// The key's index in a section's table, case-insensitive and whole word; 0 when not found.
// section is one of "[SYSTEM]", "[PRINTER]", "[ABR]", "[TONE]".
int ini_key_index(const char* section, const char* key);
