// The stimulus record and the waveforms played on the two outputs: index 0 is the signal
// (output 1), index 1 the masker (output 2). Levels, attenuations, the seven generators, the
// stimulus file loader and the loading of both waveforms into the bridge's output slots.
// Everything here is owned by the UI thread.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "base/settings.h"

#include "ui/plot.h"

// [SECTION] Limits and codes

inline constexpr int stim_buffer_capacity = 131072;      // samples of the stimulus buffer
inline constexpr int stim_master_capacity = 16384;       // samples of the full-scale master
inline constexpr int stim_slot_words = max_test_points;  // one output slot: N at most
inline constexpr int stim_name_bytes = 42;               // the stimulus name, terminated
inline constexpr int stim_full_scale = 32767;
inline constexpr float stim_max_attenuation = max_attenuation_db;  // the gain is then 1e-6
inline constexpr const char* stim_chirp_name = "*chirp*";

// Stimulus type codes of `stim_params.type`.
enum stim_type {
    STIM_NONE = 0,        // silence
    STIM_FILE = 1,        // stimulus file, scaled from the master
    STIM_CLICK = 2,       // rectangular pulse
    STIM_BURST = 3,       // tone burst, Square or Blackman window
    STIM_RAMPED = 4,      // tone with raised-cosine rise and fall
    STIM_CONTINUOUS = 5,  // tone over the whole sweep
    STIM_CHIRP = 6,       // flat-spectrum sweep, full scale in the master
};

// Tone-burst windows (`window`).
enum stim_window { WINDOW_SQUARE = 0, WINDOW_BLACKMAN = 1 };

// Results of the routines below; 0 is success.
enum stim_error {
    STIM_OK = 0,
    STIM_BAD_LENGTH = 1,        // N outside 1 .. the buffer that must hold it
    STIM_NOT_POWER_OF_TWO = 2,  // the chirp needs N = 2^m
    STIM_NO_WORKSPACE = 3,      // the spectrum workspace could not be had
    STIM_NO_CALIBRATION = 4,    // In-the-Ear without a usable calibration at the frequency
    STIM_TOO_LONG = 5,          // N above one output slot
    STIM_PLAYBACK = 6,          // sweep playback: the output is not touched
};

// [SECTION] State

struct stimulus_params {
    int32_t rate;           // copy of the "rate" setting, Hz
    int16_t size;           // copy of the "size" setting, samples
    int16_t signal_choice;  // Signal Type: 0 File, 1 Click, 2 Tone Burst
    int16_t type[2];        // stim_type
    int16_t window[2];      // stim_window
    float freq[2];          // Hz
    float level[2];         // dB SPL requested
    float start[2];         // ms, onset of the tone burst
    float duration[2];      // ms: click length, burst length or ramped-tone plateau end
    float phase[2];         // degrees
    float ramp[2];          // ms, rise and fall of the ramped tone
    float atten[2];         // dB below full scale, used by the generators
};

extern stimulus_params stim_params;
extern float out_atten[2];  // working attenuations, dB [80, 80]
extern float test_level;    // dB, the level shown and recorded with a test

// The generators' output: N samples valid until the next generator call. Other code may use it
// as scratch.
extern int16_t stim_buffer[stim_buffer_capacity];
// The full-scale copy of the last loaded file or chirp; zeros until the first.
extern int16_t stim_master[stim_master_capacity];
// The stimulus name shown as "Stim: %s" and stored with results.
extern char stim_name[stim_name_bytes];

// The file the master holds: its full path and its length in samples (0: none).
struct stimulus_memo {
    char name[256];
    int length;
};
extern stimulus_memo stim_memo;

// A probe calibration of one output channel: n bins at rate r, H in input counts per output
// count (only the first n/2 are meaningful). Filled by the calibration; n = 0 until then.
inline constexpr int cal_table_capacity = 16384;
struct cal_table {
    int n;
    int rate;
    float H[cal_table_capacity];
};
extern cal_table cal_tables[2];

// Everything above, and the applied rate and parameter block of stimulus_output.h, back to their
// start-up values.
void stimulus_reset();

// [SECTION] Choices

// Signal Type index to type code: "File", "Click", "Tone Burst" give 1, 2, 3.
inline constexpr int16_t signal_type_codes[3] = {STIM_FILE, STIM_CLICK, STIM_BURST};
// Masker Type index to type code: "Not Present", "Cont. Tone", "Ramp. Tone" give 0, 5, 4.
inline constexpr int16_t masker_type_codes[3] = {STIM_NONE, STIM_CONTINUOUS, STIM_RAMPED};
// The label of a type code in listings ("Not Present", "File", ..., "Chirp"); "?" for others.
const char* stim_type_label(int type);

// [SECTION] Operations

// Rebuilds stim_params from the settings, refreshes the rate in use and names the stimulus.
void stim_apply_settings();

// 1 when level[index] is a level in dB SPL at the probe that the in-ear calibration turns into
// an attenuation (In-the-Ear tones), 0 when it is "MAX_level" minus the attenuation, in the unit
// of the check fit's levels (dB nHL with the shipped settings).
int stim_level_in_ear(int index);
// atten[index] from level[index]: In-the-Ear tones from the calibration table of that channel,
// everything else MAX_level - level; clamped to 0 .. 120 dB. STIM_NO_CALIBRATION when the
// table has no usable value at the frequency: atten stays, and the message box says so (quiet
// = 1 skips the box).
int stim_attenuation(int index, int quiet = 0);

// Fills stim_buffer with the N samples (`settings.work.size`) of type[index] at atten[index],
// at the rate in use (`settings.work.rate`). Nonzero (stim_error) when nothing was made: the
// buffer is then as it was.
int stim_make(int index);

// Makes the name the signal stimulus: "*chirp*" the chirp, a printable name a file, else none;
// builds it at full scale and previews it with its scale in the unit.
void stim_select(const char* name, plot_unit unit);

// Reads a stimulus file into stim_buffer and the master for n samples (see stimulus_file.h).
// Returns n, or 0 when nothing was (re)loaded.
int stim_load_file(const char* name, int n);

// -v, with -32768 going to 32767.
inline int16_t stim_negated(int16_t v) {
    return static_cast<int16_t>(v == -32768 ? 32767 : -v);
}

// Negates the N samples of the master (the Stimulus Polarity choice changed).
void stim_toggle_polarity();

// The rate the audio device accepts for a requested rate, Hz (the request itself when no device
// answers).
int stim_rate_in_use(int rate);

// The bin of an n-point spectrum at rate nearest frequency f: n f / rate rounded half away from
// zero (it may lie outside 0 .. n / 2; the caller checks).
double frequency_bin(double f, int n, int rate);
// f snapped to the nearest whole bin of n points at rate, so that a tone has a whole number of
// cycles in the sweep; f itself when n or rate is not above 0 or f is not finite.
float stim_snap_frequency(float f, int n, int rate);

// [SECTION] Operator dialogs

// How the module talks to the operator; tests install recorders. box: the message box (mode as
// `decide`: > 0 a Yes/No question answered 1 or 0, 0 waits for a key); retype: shows the line
// and the retype prompt with the name in an edit field of `width` characters, and leaves the
// edited name in name (empty: given up). A nullptr slot gets the screen's routine, the default.
struct stimulus_dialogs {
    int (*box)(int mode, int n, const char* const* lines);
    void (*retype)(const char* line, char* name, int width);
};
void stim_set_dialogs(const stimulus_dialogs& dialogs);
// Through the installed slots.
int stim_box(int mode, int n, const char* const* lines);
// A box through the box slot that waits for a key: the lines given (nullptr ones left out) and
// the prompt to go on (press_any_key_lines).
int stim_message(std::initializer_list<const char*> lines);
void stim_retype(const char* line, char* name, int width);
