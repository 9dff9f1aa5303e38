// The ABR result file: a token file of type "ABR" holding the stimulus, the two sub-average sums
// of each channel, the quality history, the stop-rule events, the test's parameters and the
// patient. Also the in-memory result `abr` that a test fills and that loading restores.
// Everything here is for the UI thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "datafiles/result_verdict.h"
#include "datafiles/token_file.h"

inline constexpr int abr_version = 402;  // the format version this program writes
inline constexpr int abr_records = 10;
inline constexpr int abr_event_slots = 12;
inline constexpr int abr_peak_marks = 12;
inline constexpr int abr_param_bytes = 376;
inline constexpr int abr_patient_bytes = 132;
inline constexpr int abr_text_bytes = 16;  // the three result texts of the index
inline constexpr int abr_history_words = 3 * token_max_words;
inline constexpr const char* abr_work_file = "out.abr";

// Header block offsets of an ABR file (the container keeps 10 and 116 to 131).
inline constexpr int ah_Wt_Av = 0;
inline constexpr int ah_param_layout = 2;
inline constexpr int ah_AQM = 4;
inline constexpr int ah_noise_label = 6;
inline constexpr int ah_version = 8;
inline constexpr int ah_PQM = 12;
inline constexpr int ah_template_pairs = 14;
inline constexpr int ah_pairs = 16;
inline constexpr int ah_restarts = 18;
inline constexpr int ah_channels = 20;
inline constexpr int ah_gain_unit = 22;
inline constexpr int ah_gain_code = 24;
inline constexpr int ah_history_records = 26;
inline constexpr int ah_electrode_polarity = 28;
// The end of the test (0 in older files): the termination code and the verdict.
inline constexpr int ah_end_code = 30;
inline constexpr int ah_verdict = 32;
inline constexpr int ah_verdict_sweeps = 36;
inline constexpr int ah_verdict_rn = 40;
inline constexpr int ah_verdict_rn_absent = 44;
inline constexpr int ah_verdict_rule = 48;  // text[24]
inline constexpr int ah_rate_exponent = 120;
inline constexpr int ah_rate_mantissa = 122;
inline constexpr int ah_params = 132;

// Parameter block offsets (from its start).
inline constexpr int ap_level = 0;
inline constexpr int ap_event_bits = 2;
inline constexpr int ap_window_start = 4;
inline constexpr int ap_window_end = 6;
inline constexpr int ap_single_point = 8;
inline constexpr int ap_Min_Sets = 10;
inline constexpr int ap_peak_marks = 12;
inline constexpr int ap_repr1 = 36;
inline constexpr int ap_repr2 = 40;
inline constexpr int ap_VR1 = 44;
inline constexpr int ap_VR2 = 48;
inline constexpr int ap_events = 52;  // 12 slots of 24 bytes
inline constexpr int ap_event_bytes = 24;
inline constexpr int ap_W_A = 340;
inline constexpr int ap_W_B = 344;
inline constexpr int ap_sp_squares_A = 348;
inline constexpr int ap_sp_squares_B = 352;
inline constexpr int ap_check_ms = 356;
inline constexpr int ap_Nsp_A = 360;
inline constexpr int ap_Nsp_B = 364;
inline constexpr int ap_Nav_A = 368;
inline constexpr int ap_Nav_B = 372;
// Layout 0 kept seven 16-byte event slots at 36 + 16 k.
inline constexpr int ap_old_events = 36;
inline constexpr int ap_old_event_bytes = 16;
inline constexpr int ap_old_event_slots = 7;

// Index block offsets of an ABR file.
inline constexpr int ai_patient = 26;
inline constexpr int ai_Target = 158;
inline constexpr int ai_float_162 = 162;
inline constexpr int ai_limit = 166;
inline constexpr int ai_int_170 = 170;
inline constexpr int ai_run_time = 174;
inline constexpr int ai_test_date = 176;
inline constexpr int ai_acceptance = 192;
inline constexpr int ai_sweeps_text = 208;
inline constexpr int ai_template_status = 224;

// patient_info offsets (within its 132 bytes).
inline constexpr int pi_comment = 0;
inline constexpr int pi_last_name = 82;
inline constexpr int pi_first_name = 95;
inline constexpr int pi_ear = 107;
inline constexpr int pi_id = 108;
inline constexpr int pi_birth_date = 120;

// Record header offsets used by ABR files.
inline constexpr int ar_sweeps = 12;
inline constexpr int ar_word_14 = 14;
inline constexpr int ar_signal_atten = 22;
inline constexpr int ar_masker_atten = 24;
inline constexpr int ar_int_26 = 26;
inline constexpr int ar_peak = 30;       // P, int32
inline constexpr int ar_peak_word = 34;  // Q, int16
inline constexpr int ar_time = 36;
inline constexpr int ar_stimulus = 40;  // text[42]
inline constexpr int ar_comment = 82;   // text[82]
inline constexpr int ar_window_start = 164;
inline constexpr int ar_window_end = 166;
inline constexpr int ar_limit_low = 168;
inline constexpr int ar_limit_high = 170;
inline constexpr int ar_scale = 178;
inline constexpr int ar_input_sensitivity = 194;
inline constexpr int ar_MP_sensitivity = 198;

struct patient_info {
    char comment[82];  // at most 81 characters
    char last_name[13];
    char first_name[12];
    char ear;  // 'L' or 'R'
    char id[12];
    char birth_date[12];
};

struct abr_event {
    int32_t time_ms;        // since the test began
    int16_t accepted_sets;  // twice the set pairs
    int16_t sets_collected;
    float AQM_A, AQM_B, PQM_A, PQM_B;  // clipped values when the event first occurred
};

// The 376-byte parameter block.
struct abr_params {
    int16_t level;         // stimulus level, dB
    int16_t event_bits;    // bit n: event n occurred
    int16_t window_start;  // first point of the analysis window
    int16_t window_end;    // end point, exclusive
    int16_t single_point;
    int16_t Min_Sets;
    int16_t peak_marks[abr_peak_marks];  // t0, A marks 1-5, S, B marks 1-5 (sample indices)
    float repr1, repr2, VR1, VR2;
    abr_event events[abr_event_slots];
    float W_A, W_B;                    // total weight of each sub-average of A, B
    float sp_squares_A, sp_squares_B;  // weighted sums of squared single-point values
    int32_t check_ms;                  // probe check duration before the test
    float Nsp_A, Nsp_B, Nav_A, Nav_B;  // noise levels, dB
};

// The header block's scalars.
struct abr_header {
    int16_t Wt_Av;
    int16_t param_layout;  // 2 current, 0 older
    int16_t AQM;
    int16_t noise_label;  // 0 to 3
    int16_t version;
    int16_t PQM;
    int16_t template_pairs;  // set pairs when the template was taken; 0 never
    int16_t pairs;           // set pairs in the final average
    int16_t restarts;
    int16_t channels;            // 1 A, 2 B, 3 both
    int16_t gain_unit;           // abr_gain_unit when written here; 1000 in older files
    int16_t gain_code;           // gain number x 10 / gain unit, rounded
    int16_t history_records;     // 1, 2 or 3
    int16_t electrode_polarity;  // 1 for a test played back from a sweep file
    int rate;                    // Hz: 10^exponent x mantissa
    int16_t end_code;            // the termination code; 0 in older files
    result_verdict verdict;      // VERDICT_NONE in older files
};

// The result's arrays, owned here: the four sub-average sums (A1 then B1 in the first half, A2
// then B2 in the second), the stimulus waveform and the quality history, each for records of up
// to token_max_words points.
struct abr_arrays {
    float sums[4 * token_max_words];
    float stimulus[token_max_words];
    int16_t history[abr_history_words];
};
extern abr_arrays abr_storage;

// A loaded or running result. Its array pointers are constants into abr_storage, bound here.
struct abr_data {
    abr_header header;
    abr_params params;
    int size;     // points per record
    int sweeps;   // sweeps per set
    int sets;     // most set pairs the test would take (the record-1 header at layout)
    int records;  // records in the file
    float Target;
    float limit;              // artifact threshold used, mV
    int16_t run_time;         // s
    int16_t template_status;  // 0 none, 1 PQM on A, 2 PQM on B, 3 operator
    char test_date[abr_text_bytes];
    char acceptance[abr_text_bytes];
    char sweeps_text[abr_text_bytes];
    patient_info patient;
    // What the record headers carry besides the data; set by the test before storing.
    char stimulus_text[42];
    float signal_atten, masker_atten;  // dB
    int16_t limit_counts;              // artifact threshold in input counts
    int16_t simulated;  // 1: recorded through the simulated card (every record comment says so)
    // The result's arrays (size points each).
    static constexpr float* A1 = abr_storage.sums;
    static constexpr float* B1 = abr_storage.sums + token_max_words;
    static constexpr float* A2 = abr_storage.sums + 2 * token_max_words;
    static constexpr float* B2 = abr_storage.sums + 3 * token_max_words;
    static constexpr float* stimulus = abr_storage.stimulus;
    // 3 x size words: eight arrays of the quality history
    static constexpr int16_t* history = abr_storage.history;
    char data_file_name[token_name_bytes];  // the current data file name
};

extern abr_data abr;

// Clears every field (the arrays' contents stay). Returns 0.
int abr_reset();

// How open_abr shows its messages: lines of one message box. The default writes them on
// standard error; the message box takes over once the screen runs. nullptr restores it.
using abr_reporter = void (*)(const char* const* lines, int count);
void abr_set_reporter(abr_reporter reporter);
// The last line of the message of a file that fails the ABR checks, which waits for the operator
// (with a full stop, unlike the prompt of the program's other messages); a reporter without a
// screen leaves it.
inline constexpr const char* abr_continue_prompt = "Press any key or mouse to continue.";
// Shows one message through the reporter in force.
void abr_reporter_call(const char* const* lines, int count);

// Opens a token file and requires the ABR magic and the type "ABR"; nullptr otherwise, with a
// message when report is set. The caller closes the file.
token_file* open_abr(const char* name, int report);
// 1 when an open token file has the ABR magic and the type "ABR", else 0.
int is_abr_token(const token_file& file);
// 1 when the file begins with "EVOKA" and a zero byte (a BIN file), else 0.
int is_bin_file(const char* name);

// Prepares a newly created work file for records of abr.size words at abr.header.rate: header,
// index, layout, and record header 1. 0, or 1 when abr.size is outside 1..token_max_words.
int layout_abr(token_file& work, int records);
// Scales and writes one record of abr.size floats made of set pairs x abr.sweeps sweeps;
// nothing for 0 set pairs. The record comment is the patient's, or simulated_mark when
// abr.simulated is set. Returns the bytes written.
long store_record(token_file& work, int record, int pairs, const float* x);
// Writes the header scalars and the parameter block (block 0).
void store_header(token_file& work);
// Fills the index image from abr (patient, Target, limit, run time, texts, template status)
// and writes it.
void store_index(token_file& work);

// 1 when record r's comment carries simulated_mark (the recording was simulated), else 0.
int abr_record_simulated(token_file& file, int r);

// Reads the header, parameter block, index and records into abr (abr.simulated from record 1's
// comment); the caller restores the test settings the file carries (restore_result_settings)
// and draws. 0; 2 when the file's record size is not 1..token_max_words; 3 when its sampling
// rate is not usable.
int load_abr(token_file& file);
// Reads record r as abr.size floats into out, undoing the scaling; 0, or 1 when the file has no
// such record (out is then cleared).
int load_record(token_file& file, int record, float* out);
// The same for a record of size points (at most token_max_words), for readers of a second
// result that leave abr alone.
int read_record_floats(token_file& file, int record, int size, float* out);

// The gain unit a result is written with: the stored code is then the gain number itself.
inline constexpr int16_t abr_gain_unit = 10;
// The stored code of an amplifier gain number at abr_gain_unit.
int16_t abr_gain_code(double gain_number);
// The amplifier gain number a header stores: code x unit / 10 when the unit is 10 or finer;
// with a coarser unit (1000 in older files) the one `EPA_AGN` gain that rounds to the code. 0
// when the header cannot tell the gain (several gains round to the code, or none does).
double abr_stored_gain(const abr_header& h);

// Decoding and encoding of the images, shared by the loader and the inspection tool.
void abr_decode_header(const unsigned char* header, abr_header& h, abr_params& p);
void abr_encode_header(unsigned char* header, const abr_header& h, const abr_params& p);
void abr_decode_patient(const unsigned char* field, patient_info& patient);
void abr_encode_patient(unsigned char* field, const patient_info& patient);
// The sampling rate of a header image, 0 when its exponent and mantissa give none.
int abr_header_rate(const unsigned char* header);
