// Reading calibration files.
#include "datafiles/cal_file.h"

#include <cmath>
#include <cstring>

#include "datafiles/le.h"

namespace {

int16_t words[token_max_words];

void read_record_header(token_file& f, cal_record_info& r) {
    const unsigned char* h = f.rechdr;
    r.sweeps = le_get_i16(h + ar_sweeps);
    r.signal_atten = le_get_i16(h + ar_signal_atten) / 100.0f;
    r.masker_atten = le_get_i16(h + ar_masker_atten) / 100.0f;
    r.time = le_get_i32(h + ar_time);
    le_get_text(r.stimulus, h + ar_stimulus, tr_name_bytes);
    r.input_sensitivity = le_get_f32(h + ar_input_sensitivity);
    r.MP_sensitivity = le_get_f32(h + ar_MP_sensitivity);
}

// The stored words back to sums: each word times P / Q of the record header (1 when Q is 0).
void read_record_data(token_file& f, int record, int size, float* out) {
    std::memset(words, 0, sizeof words);
    tread_record(words, token_max_words, record, f);
    const int32_t peak = le_get_i32(f.rechdr + ar_peak);
    const int largest = le_get_i16(f.rechdr + ar_peak_word);
    const double factor = largest > 0 ? static_cast<double>(peak) / largest : 1.0;
    for (int i = 0; i < token_max_words; ++i)
        out[i] = i < size ? static_cast<float>(words[i] * factor) : 0.0f;
}

}  // namespace

const char* cal_error_text(int code) {
    switch (code) {
        case CAL_OK: return "";
        case CAL_NOT_TOKEN: return "is not a valid token file.";
        case CAL_NOT_ABR: return "is not a valid ABR token file.";
        case CAL_RECORD_COUNT: return "is not a calibration file (it has neither 1 nor 2 records).";
        case CAL_RECORD_SIZE: return "has a record size this program cannot hold.";
        case CAL_RATE: return "has no usable sampling rate.";
        case CAL_SWEEPS: return "has a record without a sweep count.";
        default: return "cannot be read.";
    }
}

int is_cal_token(const token_file& file) {
    const int records = token_records(file);
    return is_abr_token(file) && records >= 1 && records <= cal_max_records ? 1 : 0;
}

int read_cal_file(const char* name, cal_contents& c, float* const data[cal_max_records]) {
    c = cal_contents{};
    token_file* f = topen(name);
    if (!f) return CAL_NOT_TOKEN;
    int result = CAL_OK;
    const int records = token_records(*f);
    const int size = token_words(*f);
    const int rate = abr_header_rate(f->header);
    if (!is_abr_token(*f))
        result = CAL_NOT_ABR;
    else if (records < 1 || records > cal_max_records)
        result = CAL_RECORD_COUNT;
    else if (size < 1 || size > token_max_words)
        result = CAL_RECORD_SIZE;
    else if (rate <= 0)
        result = CAL_RATE;
    cal_contents read{};
    for (int r = 1; result == CAL_OK && r <= records; ++r) {
        tread_rechdr(r, *f);
        read_record_header(*f, read.record[r - 1]);
        if (read.record[r - 1].sweeps < 1) result = CAL_SWEEPS;
    }
    if (result == CAL_OK) {
        read.records = records;
        read.size = size;
        read.rate = rate;
        read.Target = le_get_f32(f->index + ai_Target);
        read.simulated = abr_record_simulated(*f, 1);
        abr_decode_patient(f->index + ai_patient, read.patient);
        for (int r = 1; r <= records; ++r)
            if (data && data[r - 1]) read_record_data(*f, r, size, data[r - 1]);
        c = read;
    }
    tclose(f);
    return result;
}
