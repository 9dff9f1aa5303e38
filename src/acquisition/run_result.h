// The end of a test: storing the sums, the history and the template into the work file, the
// texts of the result's index, and the naming of the saved result. UI thread only.
#pragma once

#include <cstddef>

#include "datafiles/token_file.h"

// The month abbreviations of the test date ("Jan" .. "Dec").
extern const char* const month_names[12];

// "%02d-%s-%02d": day, month abbreviation, year modulo 100 (month 0 to 11).
void test_date_text(int year, int month, int day, char* out, std::size_t size);
// "%d/%d %.0f%%": accepted sets, sets collected and their ratio in percent (0 % for none).
void acceptance_text(int accepted, int collected, char* out, std::size_t size);
// "%d swp/set".
void sweeps_text(int sweeps, char* out, std::size_t size);
// The run time in whole seconds from two clock readings in ms, rounded, within int16.
int run_time_seconds(long long start_ms, long long end_ms);

// Creates the work file "out.abr" (a second try after deleting it) and sets its type to "ABR";
// nullptr when it cannot be had.
token_file* create_work_file();

// Records 2 to 5 (A1, A2, B1, B2) with the pair count, record 6 with the first size words of
// the history, and with Make_Template records 7 and 8 (the next history words) and 9 and 10
// (average and half difference of the first recorded channel).
void store_results(token_file& work, int pairs);

// The texts of the index and the header scalars from the test, the index and the header
// written and the work file closed (work becomes nullptr). 0, or 1 when any write, the sync or
// the close failed: the file is then not a whole result.
int finish_work_file(token_file*& work);

// Asks "Save the file" with the name; yes renames the work file (synced first) to it and counts
// it, but only when it was written whole; a file that cannot be saved keeps its work name and is
// reported. Otherwise the current data file name becomes "Not Saved" (and the counter file is
// still rewritten when recording). Returns 1 when saved.
int save_or_discard(const char* name, int written_whole, int recording);

// The current data file name of a result that was not saved.
inline constexpr const char* not_saved_name = "Not Saved";
