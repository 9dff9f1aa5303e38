// What the inspection tool prints: every stored field of a token, ABR, CAL or sweep file as one
// JSON object, the averaged waveforms of an ABR file and one set of a sweep file as CSV.
// Refusals go through the ABR reporter (see abr_set_reporter) with the program's own messages.
// UI thread.
#pragma once

#include <cstdio>

// Describes the file on out. 0, or 1 when the file is refused (nothing is written then).
int report_show(const char* name, std::FILE* out);

// Writes "time_ms" and, for each recorded channel, its average and plus-minus noise estimate in
// nanovolts at the electrodes, at the gain the header stores (abr_stored_gain); for a sweep file
// its first set (report_csv_set). 0, or 1 when the file is refused, also when its header keeps
// the gain too coarsely to tell it.
int report_csv(const char* name, std::FILE* out);
// The same; for a sweep file "time_ms" and the sums of set record set_number (from 1) of each
// recorded channel in nanovolts at the electrodes (files before version 5 store no gain: the
// settings' one is taken).
int report_csv_set(const char* name, int set_number, std::FILE* out);

// The same for a BIN file: its header and every record's fixed part as JSON, and one column of
// nanovolts at the electrodes per record and sub-average (r1_A1_nV ...) against time in ms.
int report_bin_show(const char* name, std::FILE* out);
int report_bin_csv(const char* name, std::FILE* out);
