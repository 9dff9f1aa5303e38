// The one-page clinical report of an ABR result or a BIN series as a PDF file: vector lines and
// real text, laid out for A4 or Letter. UI thread (or a tool's one thread).
#pragma once

#include <cstddef>

// Writes the report of the result or BIN file data_file to pdf_file on the page the printer
// setup names (printer.Paper). The PDF is made under a temporary name and renamed, so it is
// whole or absent. An ABR file is loaded into `abr` as the File menu loads it. 0, or 1 with the
// reason in why (always terminated).
int pdf_report_write(const char* data_file, const char* pdf_file, char* why, std::size_t why_size);

// The latency in ms of a peak mark (a sample index, 0 when not set) after the time-zero mark,
// with ms_per_point ms per sample: max(0, mark x ms_per_point - t0 x ms_per_point); -1 for a
// mark that is not set.
double mark_latency(int mark, int t0, double ms_per_point);
