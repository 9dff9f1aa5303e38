// The program's name, version and owner line.
#pragma once

#include <cstdio>

inline constexpr const char* program_caption = "EVOKA";
inline constexpr const char* version_banner = "EVOKA  version 4.02, 22-Sep-2026";
inline constexpr const char* owner_line = "The EVOKA developers, free ABR software for Linux";
inline constexpr const char* print_creator = "KORVA Orvo";

// Writes the banner and the owner line, one line each.
void print_version_banner(std::FILE* out);
