// Where the program finds its shipped files (the settings file, the card list) when the
// current directory has none: the operator's configuration folder, the machine's, then the
// installed defaults.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The folders looked in after the current directory, in order, each with its final separator:
// $XDG_CONFIG_HOME/evoka/ ($HOME/.config/evoka/ when that is unset or empty; left out without
// either), /etc/evoka/, /usr/share/evoka/.
std::vector<std::string> default_file_folders();

// Looks for the file named in name (a buffer of capacity bytes): the name itself, then, for a
// bare name, each of default_file_folders(). 1 when found, with the name replaced by the path
// that exists (when it fits); 0 when not found.
int find_default_file(char* name, std::size_t capacity);

// Looks for a data file that the settings name (a buffer of capacity bytes): an absolute name as
// it is; a relative one, which may have folders, in the folder of settings_file (the settings
// file read; nullptr or "" for none), then in the current directory, then in each of
// default_file_folders(). 1 when found, with the name replaced by the path that exists (when it
// fits); 0 when not found.
int find_data_file(char* name, std::size_t capacity, const char* settings_file);
