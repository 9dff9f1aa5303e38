// The BIN file of a stimulus-list run: a 638-byte header followed by one record per list item
// (the item's parameters, its peak marks, the channel-A weight and the four sub-average sums).
// The writer keeps the file readable after every record; the reader survives any bytes.
// UI thread (the tools call it from their one thread).
#pragma once

#include <cstdint>

#include "datafiles/abr_file.h"

inline constexpr int bin_header_bytes = 638;
inline constexpr int bin_fixed_bytes = 70;  // a record's part before its sums
inline constexpr int bin_version = 402;
inline constexpr int bin_mark_count = 14;  // t0, A marks 1-6, S, B marks 1-6
inline constexpr int bin_max_points = token_max_words;
inline constexpr int bin_list_name_bytes = 42;
inline constexpr const char* bin_work_file = "out.bin";

// Header offsets.
inline constexpr int bh_fixed_bytes = 8;
inline constexpr int bh_record_bytes = 10;
inline constexpr int bh_rate = 16;
inline constexpr int bh_size = 20;
inline constexpr int bh_two = 24;
inline constexpr int bh_simulated = 26;  // text[4]: simulated_short_mark, or zeros
inline constexpr int bh_list_type = 30;
inline constexpr int bh_list_items = 32;
inline constexpr int bh_list_name = 36;
inline constexpr int bh_records = 78;
inline constexpr int bh_gain = 80;
inline constexpr int bh_test_date = 84;
inline constexpr int bh_run_time = 100;
inline constexpr int bh_version = 102;
inline constexpr int bh_sweeps = 104;
inline constexpr int bh_patient = 106;
inline constexpr int bh_sensitivities = 238;
inline constexpr int bh_params = 262;

// Record offsets (from the record's first byte).
inline constexpr int br_values = 0;  // seven float32, the item as listed
inline constexpr int br_sweeps = 28;
inline constexpr int br_item = 30;
inline constexpr int br_W_A = 38;
inline constexpr int br_marks = 42;
inline constexpr int br_sums = 70;

struct bin_header {
    int32_t rate;  // Hz
    int32_t size;  // N, points per sweep
    int16_t list_type;
    int16_t list_items;
    char list_name[bin_list_name_bytes];
    int16_t records;  // records written
    float gain;       // amplifier gain number
    char test_date[abr_text_bytes];
    int16_t run_time;  // s, the whole list
    int16_t version;
    int16_t sweeps;  // the "sweeps" setting
    patient_info patient;
    float sensitivities[6];  // MP, AD, DA1, DA2, LS1, LS2
    abr_params params;       // of the last test
    int16_t simulated;       // 1: a record was recorded through the simulated card
};

// One item's record before its sums.
struct bin_record {
    float signal_freq, masker_freq;                        // Hz
    float signal_level, masker_level;                      // dB SPL
    float signal_duration, masker_duration, signal_start;  // ms
    int16_t sweeps;
    int16_t item;  // 1-based
    float W_A;     // total weight of each channel-A sub-average
    int16_t marks[bin_mark_count];
};

// Bytes of one record for N points: 70 + 16 N.
inline int64_t bin_record_bytes(int size) {
    return bin_fixed_bytes + 16 * static_cast<int64_t>(size);
}
// Where record i (from 0) begins.
inline int64_t bin_record_offset(int size, int i) {
    return bin_header_bytes + static_cast<int64_t>(i) * bin_record_bytes(size);
}

void bin_encode_header(unsigned char* image, const bin_header& h);
void bin_decode_header(const unsigned char* image, bin_header& h);
void bin_encode_record(unsigned char* fixed, const bin_record& r);
void bin_decode_record(const unsigned char* fixed, bin_record& r);

// [SECTION] Writing

// An open BIN work file. records counts the records written whole.
struct bin_writer {
    int handle;  // -1 when closed
    int records;
    int size;
};

// Creates the file (replacing an old one) and writes the header. 0, or 1 when it cannot be
// created or written (nothing stays open).
int bin_create(bin_writer& w, const char* name, const bin_header& h);
// Appends one record (the fixed part and the four sums of N points each) and then rewrites the
// header with the new record count and syncs, so a crash leaves a file whose header counts
// only whole records. 0, or 1 when the record could not be written (the count stays, and the
// file is cut back to the records counted).
int bin_write_record(bin_writer& w, bin_header& h, const bin_record& r, const float* A1,
                     const float* A2, const float* B1, const float* B2);
// Writes the header whole, cuts the file after the records counted, syncs and closes. 0, or 1
// when any step failed.
int bin_finish(bin_writer& w, bin_header& h);

// [SECTION] Reading

enum bin_refusal {
    BIN_OK = 0,
    BIN_CANNOT_OPEN = 1,
    BIN_NOT_REGULAR = 2,
    BIN_NOT_BIN = 3,     // no "EVOKA" and zero byte at the start
    BIN_SHORT = 4,       // shorter than the header
    BIN_BAD_LAYOUT = 5,  // record size, N or the record count out of range or inconsistent
};
// The system's phrase after the file's name ("is not a BIN file.").
const char* bin_refusal_text(int refusal);

struct bin_reader {
    int handle;  // -1 when closed
    bin_header header;
    int held;  // records the file holds whole, at most header.records
};

// Opens a BIN file and checks its header. BIN_OK, or the refusal (nothing stays open).
int bin_open_read(bin_reader& f, const char* name);
// Reads record i (0 .. held - 1): the fixed part, and when sums is not nullptr the four sums
// into sums (4 N floats: A1, A2, B1, B2). 0, or 1 when the record is not there.
int bin_read_record(bin_reader& f, int i, bin_record& r, float* sums);
void bin_close_read(bin_reader& f);
