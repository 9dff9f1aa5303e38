// A BIN file held whole for the series screens: its header, every record it holds whole with
// its four sub-average sums, and the file's name. Read by bin_series_read; the screens take it
// as an argument. UI thread (the tools call it from their one thread).
#pragma once

#include <cstddef>
#include <vector>

#include "datafiles/bin_file.h"

struct bin_series {
    bin_header header;
    std::vector<bin_record> records;  // in file order
    std::vector<float> sums;          // 4 N per record: A1, A2, B1, B2
    char name[260];
};

// The four sums of record i (0 .. records - 1), N points each.
const float* series_sum(const bin_series& s, int i, int which);  // which: 0 A1, 1 A2, 2 B1, 3 B2

// Reads the named BIN file whole into s. 0, or the bin_refusal (s is then empty) with the
// sentence for the operator in message ("x.bin is not a BIN file.").
int bin_series_read(const char* name, bin_series& s, char* message, std::size_t message_size);
