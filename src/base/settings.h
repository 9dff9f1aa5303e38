// The program's one global parameter record and the printer setup, and the table of their keys:
// every field's INI section and key, accept rule and default. Fields named after INI keys keep
// the keys' spelling; the rest are set only by the dialogs. Owned by the UI thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <variant>

// Weighting of the average (`Wt_Av`).
enum weighting_mode { WT_NO = 0, WT_RMS = 1, WT_VAR = 2, WT_SPVAR = 3, WT_SPRMS = 4 };
// The name of a weighting mode ("NO", "RMS", "VAR", "SPVAR", "SPRMS"; "?" for others).
const char* weighting_name(int mode);
// Artifact rejection (`Reject_Mode`).
enum reject_mode { REJECT_NONE = 0, REJECT_MEAN = 1, REJECT_RAW = 2 };
// Quality measures, the index stored in `AQM` and `PQM`.
enum quality_measure { QM_FSP = 0, QM_SCOR = 1, QM_REPR = 2, QM_SNR = 3, QM_FMP = 4 };
// `Run_mode`.
enum run_mode { RUN_REAL_TIME = 0, RUN_RECORD = 1, RUN_PLAYBACK = 2 };

inline constexpr int max_sweep_points = 16384;  // the acquisition buffers hold no more
// Points per sweep of a live test (`size`, `chk_size`): one output slot of the bridge's memory
// holds no more. Sweep and result files made elsewhere may hold up to max_sweep_points.
inline constexpr int max_test_points = 8192;
inline constexpr int max_sweeps_per_set = 128;
// The outputs' attenuation range, dB: at 120 dB the gain is 1e-6 and a 16-bit stimulus rounds to
// silence, so no attenuation beyond it is heard.
inline constexpr float max_attenuation_db = 120.0f;

// Copies a test takes of its settings when it starts; the settings may change during the test.
struct working_copies {
    int size;
    int sweeps;
    int sets;
    int rate;  // the rate in use, Hz
    int Wt_Av;
    int AQM;
    int PQM;
};

// [TONE] keys whose names collide with [ABR] keys.
struct tone_settings {
    int rate;        // tone-mode sampling rate, Hz
    int16_t size;    // tone-mode buffer, points
    float duration;  // tone duration, s
};

struct settings_record {
    // [SYSTEM]
    float MP_sensitivity;   // probe microphone, V/Pa
    float AD_sensitivity;   // analogue input, counts/V
    float DA1_sensitivity;  // output 1, counts/V
    float DA2_sensitivity;  // output 2, counts/V
    float LS1_sensitivity;  // earphone 1, V/Pa
    float LS2_sensitivity;  // earphone 2, V/Pa
    float Refresh;          // s between redraws of the running averages; 0: on request
    char DSP_code[128];     // name handed to the real-time bridge
    int DSP;                // sign of the analogue input, +1 or -1
    int MP_channel;         // probe microphone input: 0 A, 1 B
    int EP_channel;         // evoked-potential channels: bit 1 A, bit 2 B
    float EP_start;         // stimulus onset in the sweep, ms
    int Round_trip;         // 1: a live test starts only on a device whose round trip, measured
                            //    through a loopback, is within 1 sample

    // [ABR]
    int rate;           // sampling rate, Hz
    int16_t sweeps;     // sweeps per set
    int16_t sets;       // maximum set pairs per test
    int16_t size;       // points per sweep
    char stimulus[42];  // stimulus file
    float limit;        // artifact threshold, mV at the analogue input
    float Time1;        // analysis window start, ms
    float Time2;        // analysis window end, ms
    float Target;       // target level, dB (stored in results only)
    int16_t FFTkHz;     // spectrum display range, kHz
    int16_t FFTdB;      // spectrum display range, dB
    float Tolerance;    // stored only
    int16_t chk_swps;   // check-fit sweeps
    float chk_atten;    // check-fit attenuation, dB
    float F1;           // zero-phase filter high-pass edge, Hz
    float F2;           // zero-phase filter low-pass edge, Hz
    float MAX_level;    // highest output level, dB SPL (40 to 140)
    float Xrange;       // waveform time axis, ms
    float Yrange;       // waveform amplitude range, V
    int Wt_Av;          // weighting_mode
    int Reject_Mode;    // reject_mode
    int Min_Sets;       // set pairs before a quality stop rule may fire
    float VR1;          // variance-ratio thresholds
    float VR2;
    float repr1;  // replication thresholds, fractions (the file gives percent)
    float repr2;
    float Tone_Freq;        // tone-mode frequency, Hz ([TONE] frequency)
    float Tone_Level;       // tone-mode level, dB SPL ([TONE] level)
    int Run_mode;           // run_mode
    char Record_File[128];  // sweep file
    char Stop_Table[128];   // look-corrected stop thresholds; "": VR2 at every look
    int AQM;                // alternate quality measure
    int PQM;                // primary quality measure
    int Filter;             // 0 none, 1 zero-phase band-pass
    int Nmp;                // points of the multi-point noise estimate, 1 to 31
    float NHL_level;        // dB peSPL of 0 dB nHL (0 to 60)
    int EPA_HPF;            // amplifier settings: indices into their lists
    int EPA_LPF;
    int EPA_AGN;
    int EPA_PGN;
    int EPA_ACC;
    int EPA_NTF;
    int PQM_Stop;       // primary-measure stop mode: 0 off, 1 VR1 on A, 2 VR2 on A, 3 VR1 on
                        // B, 4 VR2 on B
    int OK_Stop;        // stop when the operator accepts the waveform
    int Make_Template;  // keep the full quality history
    char List[42];      // stimulus list file
    float cal_atten;    // calibration attenuation, dB
    int polarity;       // display polarity: 0 normal, 1 reversed
    int cal_type;       // stored only
    int16_t cal_swps;   // calibration sweeps
    int16_t chk_size;   // check-fit points
    int check_signal;   // show each generated stimulus in a message box
    int EPA_FLAG;       // drive the outside amplifier
    float RN_target;    // residual-noise stop target, nV at the electrodes; 0: off
    float RN_absent;  // residual noise at or below which a test without detection is "no response"
    int Stage_Pairs;  // set pairs per stage of the sequential test; 0: the maximum in 5 stages

    // The outside amplifier's control program (EPA_FLAG and the amplifier dialog start it).
    char EPA_program[128];

    // [TONE] (frequency and level are Tone_Freq and Tone_Level)
    tone_settings tone;

    // Fields without an INI key (option dialogs); choices hold the index of the chosen entry.
    int Display_Units;       // "V", "Pa"
    int Points_Displayed;    // "ALL", "128", "256", "512"
    int First_Track;         // "PQM", "AQM", "Nsp", "Nav"
    int Show_QM;             // "No", "Yes"
    int Correlate_With;      // "TEMPLATE", "REPLICATION"
    int Signal_Type;         // "File", "Click", "Tone Burst"
    int Masker_Type;         // "Not Present", "Cont. Tone", "Ramp. Tone"
    int Calibration_Type;    // "Cavity", "In-the-Ear"
    int Stim_Polarity;       // "ORIGINAL", "REVERSED"
    int Window_Choice;       // "Square", "Blackman"
    float Stim_Level;        // stimulus-file level, dB SPL
    float Click_Duration;    // ms
    float Click_Level;       // dB SPL
    float Signal_Frequency;  // Hz
    float Signal_Level;      // dB SPL
    float Signal_Duration;   // ms
    float Signal_Start;      // ms
    float Masker_Frequency;  // Hz
    float Masker_Level;      // dB
    float Masker_Duration;   // ms
    float Masker_Ramp;       // ms
    int Tone_Channel;        // "A", "B"
    int Electrode_Polarity;  // "Reversed", "Normal"
    int Ear_Choice;          // "Left", "Right"

    // Set by the command line.
    char ini_file[128];  // INI file name
    // Set by the settings reader.
    char ini_read[260];  // the settings file read last, as found ("": none)

    working_copies work;
};

// Printer language (`Type`) and orientation (`Orient`).
enum printer_type { PRINT_POSTSCRIPT = 0, PRINT_PCL = 1, PRINT_COLOR_POSTSCRIPT = 2 };
enum printer_orient { ORIENT_LANDSCAPE = 0, ORIENT_PORTRAIT = 1 };
enum report_paper { PAPER_A4 = 0, PAPER_LETTER = 1 };

struct printer_record {
    char Port[256];    // output file or device; "!" introduces a print command
    int Type;          // printer_type
    int Orient;        // printer_orient
    char Label[80];    // stamped over the menu bar of every print; empty: none
    int Paper;         // report_paper: the page of the PDF report
    char title[64];    // document title
    char creator[64];  // creator comment of EPS output
};

extern settings_record settings;
extern printer_record printer;

// Restores every field of both records to its built-in default by walking the key table, then
// derives the working copies.
void settings_reset();

// [SECTION] The key table

enum class ini_section : uint8_t { none, system, printer, abr, tone };  // none: no INI key

enum class setting_kind : uint8_t {
    ignored,        // recognised, no effect; no field
    integer,        // the value truncated toward zero, within range
    real,           // within range once rounded to a float; beyond float range refused
    percent,        // given in percent, stored divided by 100, within range as a real
    flag,           // a value > 0 (truncated) gives 1, anything else 0
    word,           // the value word (or the rest of the line), cut to the field
    nonempty_word,  // as word; an empty value changes nothing
    list,           // index of the last name equal to the word, any case; none: unchanged
    letter,         // index of the name (a set of letters) holding the first letter
    rule,           // the record's own rule decides
};

// A text field and its size, terminator included.
struct text_ref {
    char* text;
    std::size_t size;
};

using setting_field = std::variant<std::monostate, int*, int16_t*, float*, text_ref>;

// The values a number field may hold; for integer, real and percent keys also the values the
// INI file is allowed to set. Lists and letters hold indices.
struct setting_range {
    double lo;
    double hi;
    bool lo_open;  // lo itself is excluded
    bool hi_open;  // hi itself is excluded
};

// A rule of its own: the value to store, or nothing to leave the field unchanged.
using setting_rule = std::optional<double> (*)(double number, const char* text);

struct setting_key {
    ini_section section;
    const char* key;  // INI key, unique in its section; nullptr when section is none
    setting_field field;
    setting_kind kind;
    setting_range range;
    double default_number;               // default of a number field
    const char* default_text;            // default of a text field
    bool rest_of_line;                   // the value is the rest of the line, not one word
    std::span<const char* const> names;  // list entries, the letter sets of letter keys, or
                                         // the names of a word rule's values (by index)
    setting_rule rule;                   // rule keys only
};

// Every field of both records, the INI keys of each section in the order of their 1-based
// indices. Two keys may share a field (they then share its default).
std::span<const setting_key> setting_keys();

// What the accept rule did with a value.
enum class setting_outcome : uint8_t {
    taken,          // stored (the kinds that take any value always are)
    not_a_number,   // a number key's value does not start with a decimal number
    out_of_range,   // a number outside the key's range, or beyond what its field can hold
    unknown_value,  // a word that none of the key's entries (or its rule) accepts
    no_value,       // an empty value where one is needed
    no_effect,      // a key recognised but without effect
};

// Applies the key's accept rule to a value: number is the value's decimal value, text its word.
// Anything but taken leaves the field as it was.
setting_outcome setting_take(const setting_key& key, double number, const char* text);

// Why a value was refused and what its field keeps, as the notices print it: "not a number,
// 32000 kept", "out of range (1 to 128), 20 kept", "unknown value, VAR kept", "no value,
// screen.ps kept", "not used, ignored"; "" for taken.
void setting_refusal_text(const setting_key& key, setting_outcome outcome, char* out,
                          std::size_t size);

// The number a number field holds (NaN for a text field or none), and a number stored in it as
// the field's type holds it (a text field or none is left alone). No range is checked.
double setting_number(const setting_field& field);
void setting_store(const setting_field& field, double value);

// True when value lies within range, open ends excluded.
bool setting_in_range(const setting_range& range, double value);

// The amplifier gain numbers of the `EPA_AGN` list, and the number of the chosen entry (the
// factor that refers input levels to the electrodes; 1 for an index outside the list).
inline constexpr int amp_gain_count = 8;
inline constexpr int amp_gains[amp_gain_count] = {30, 50, 75, 100, 150, 200, 250, 300};
double amp_gain_number();

// The signed input sensitivity used everywhere: `DSP` x `AD_sensitivity`, counts/V.
float signed_input_sensitivity();
