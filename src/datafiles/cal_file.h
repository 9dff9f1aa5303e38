// The calibration file: an ABR-type token file with one record (the last check-fit recording of
// a cavity calibration) or two (the probe's response to the chirp on output 1 and output 2),
// each record a sum of sweeps of input counts. The reader checks every count it takes from the
// file against the buffers it fills. UI thread.
#pragma once

#include <cstdint>

#include "datafiles/abr_file.h"
#include "datafiles/token_file.h"

inline constexpr int cal_max_records = 2;
inline constexpr const char* cal_work_file = "out.cal";

// What one record header of a CAL file carries.
struct cal_record_info {
    int sweeps;                        // the sweeps the record sums (above 0)
    float signal_atten, masker_atten;  // dB
    int32_t time;                      // seconds since 1970 when written
    char stimulus[tr_name_bytes + 1];  // the stimulus name, "*chirp*" for an in-ear calibration
    float input_sensitivity;           // signed input counts per volt when written
    float MP_sensitivity;              // probe microphone V/Pa when written
};

// A CAL file as read.
struct cal_contents {
    int records;  // 1 or 2
    int size;     // N, points per record: 1 .. token_max_words
    int rate;     // Hz
    float Target;
    int simulated;  // recorded through the simulated card (record 1's comment says so)
    patient_info patient;
    cal_record_info record[cal_max_records];
};

enum cal_error {
    CAL_OK = 0,
    CAL_NOT_TOKEN = 1,     // cannot be opened, or not a token file
    CAL_NOT_ABR = 2,       // a token file of another type
    CAL_RECORD_COUNT = 3,  // not 1 or 2 records
    CAL_RECORD_SIZE = 4,   // N outside 1 .. token_max_words
    CAL_RATE = 5,          // no usable sampling rate
    CAL_SWEEPS = 6,        // a record without a sweep count
};

// The second line of the message that refuses a file for the code ("" for CAL_OK).
const char* cal_error_text(int code);

// 1 when an open token file is laid out as a CAL file (ABR type, 1 or 2 records), else 0.
int is_cal_token(const token_file& file);

// Reads the file into c and the records' sums into data[r] (token_max_words floats each; a
// nullptr skips that record; entries past c.size are zeroed). CAL_OK or a cal_error; on
// refusal c is cleared and the buffers are left as they were.
int read_cal_file(const char* name, cal_contents& c, float* const data[cal_max_records]);
