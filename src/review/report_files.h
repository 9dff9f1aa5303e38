// The two text reports of a result: the log file of an ABR result (patient, timing, parameters,
// noise levels, ending reason, every stop-rule event) and the dat file of a list run (one row
// per item with its stimulus, the latencies of V and V' from the S mark and their amplitudes).
// Both are written next to the result under its name with the extension replaced, whole or not
// at all: the text goes to a work file that is synced and renamed over the report. UI thread.
#pragma once

#include <string>
#include <vector>

#include "datafiles/abr_file.h"
#include "datafiles/bin_file.h"

// The name with the extension of its last component replaced ("26L17A00.ABR" and "log" give
// "26L17A00.log"; a name without one gets "." and the extension appended).
std::string report_name(const char* name, const char* extension);

// The log file's text for a result, with its file name (directory left out) and the code of its
// ending (the stop rules' end code).
std::string log_text(const abr_data& result, const char* file_name, int end_code);

// One row of the dat file: the item's record and the channel-B first sub-average sum at its V
// and V' marks.
struct dat_row {
    bin_record record;
    float b1_v, b1_w;
};
// The dat file's text for a BIN file's header and rows, with the dat file's own name.
std::string dat_text(const bin_header& header, const std::vector<dat_row>& rows,
                     const char* dat_name, int rate);

// Replaces the file with the text whole (work file, sync, rename). 0, or 1 when any step failed
// (the file keeps what it held).
int write_report(const char* name, const std::string& text);

// The log file of the ABR result the review screen shows, and the dat file of its BIN file;
// failures are reported in a message box. 0, or 1 when nothing was written.
int write_log();
int write_dat();
// The same for a named file (the ABR result file, the BIN file).
int write_log_of(const char* result_name);
int write_dat_of(const char* bin_name);
