// The tidy export of many results at once, for data frames: one long CSV table of every file,
// record, channel and time point, and one JSON line per file with what a summary table needs.
// Both read ABR results and BIN files; a file that is refused is said on standard error
// through the ABR reporter and left out, and the others are still written. UI thread.
#pragma once

#include <cstdio>

// Writes the header line "file,kind,patient_id,ear,test_date,record,channel,level_dB,
// stimulus,rate_Hz,sweeps,time_ms,value_nV,pm_nV" and then one row per file, record, recorded
// channel and point: the averaged waveform and its plus-minus estimate in nV at the electrodes,
// as `csv` computes them. 0, or 1 when any file was refused.
int tidy_csv_long(const char* const* names, int count, std::FILE* out);

// One JSON object per line and file: file, kind, patient_id, ear, test_date, stop_reason (the
// stop-rule events the result records at the latest time, empty for none), events (every one
// it records) and,
// for an ABR result, level_dB, stimulus, sweeps, residual_noise_nV and marks_ms; a BIN file
// gives those per record in "records". 0, or 1 when any file was refused.
int tidy_summary(const char* const* names, int count, std::FILE* out);
