// The counter file "evoka.cnt": the two naming counters, written after each saved result.
#pragma once

inline constexpr const char* counter_file_name = "evoka.cnt";
inline constexpr const char* counter_work_file_name = "evoka.cnt.new";

// Clamps `abr_count` and `cal_count` at 0 and replaces the counter file with "%5d %5d" through a
// synced work file and a rename. Returns 0, or 1 when the file could not be written (the old
// file then stays as it was).
int write_counter_file();

// Counts one more saved result and rewrites the counter file.
int count_saved_result();
