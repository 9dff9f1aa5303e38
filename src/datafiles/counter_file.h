// The counter file "evoka.cnt": the two naming counters, written after each saved result.
#pragma once

inline constexpr const char* counter_file_name = "evoka.cnt";

// Clamps `abr_count` and `cal_count` at 0 and rewrites the counter file with "%5d %5d".
// Returns 0, or 1 when the file could not be written.
int write_counter_file();

// Counts one more saved result and rewrites the counter file.
int count_saved_result();
