// The file search used for the INI file and stimulus files.
#pragma once

#include <cstddef>

inline constexpr std::size_t path_candidate_max = 127;  // longest candidate tried, characters

// Looks for the file named in name (a buffer of capacity bytes): the name itself, then, for a
// bare name, the program's directory and each directory of PATH. Returns 1 when found, with the
// name replaced by the path that exists (when it fits); 0 when not found. Candidates longer than
// path_candidate_max characters are skipped.
int find_on_path(char* name, std::size_t capacity);
