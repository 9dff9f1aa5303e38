// What the inspection tool prints: every stored field of a token, ABR, CAL or sweep file as one
// JSON object, the averaged waveforms of an ABR file and one set of a sweep file as CSV.
// Refusals go through the ABR reporter (see abr_set_reporter) with the program's own messages.
// UI thread.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string_view>
#include <vector>

#include "datafiles/bin_file.h"
#include "datafiles/token_file.h"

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

// [SECTION] The pieces the tidy export shares with the commands above

// Writes s as a JSON string: quotes and backslashes escaped, bytes outside printable ASCII as
// \u00XX.
void report_json_string(std::string_view s, std::FILE* out);

// An ABR result loaded into abr for export, with what turns its sums into nanovolts.
struct abr_export {
    bool channel_a, channel_b;         // recorded channels
    double scale_a, scale_b;           // sum_scale of each channel's weight: sums to nV per sweep
    double nv_per_count;               // nV at the electrodes of one input count
    char stimulus[tr_name_bytes + 1];  // record 2's stimulus text
};
// Loads the result as `csv` does, with the same refusals. 0, or 1 when refused.
int report_abr_export(const char* name, abr_export& e);

// A BIN file's header, the records it holds whole and their sums.
struct bin_export {
    bin_header header;
    std::vector<bin_record> records;
    std::vector<float> sums;    // per record: A1, A2, B1, B2 of header.size points each
    std::vector<double> scale;  // per record: sums to nV per sweep; 0 for a record without weight
    double nv_per_count;
    // Sum s (0 A1, 1 A2, 2 B1, 3 B2) of record i (from 0).
    const float* sum(int i, int s) const {
        return sums.data() + (static_cast<std::size_t>(i) * 4 + s) * header.size;
    }
};
// Reads a BIN file as `csv` does, with the same refusals. 0, or 1 when refused.
int report_bin_export(const char* name, bin_export& e);
