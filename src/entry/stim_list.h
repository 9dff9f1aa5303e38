// The stimulus list of a list run: its items, the directives that shape them, and the reader of
// list files (directive lines after ";", data lines whose format follows the list type).
// UI thread only.
#pragma once

#include <cstdint>

inline constexpr int list_capacity = 1000;       // items a list may hold
inline constexpr int list_name_bytes = 42;       // the list file name, terminated
inline constexpr int list_line_min = 7;          // shorter data lines (after trimming) are ignored
inline constexpr float list_max_level = 120.0f;  // dB SPL
inline constexpr double list_max_ramp_ms = 10000.0;  // the longest masker ramp taken

// `list_type`: the format of the data lines and the stimulus types of the run.
enum list_kind { LIST_CLICK = 0, LIST_TONE_CONTINUOUS = 1, LIST_TONE_RAMPED = 2 };

struct list_item {
    float signal_freq;      // Hz
    float masker_freq;      // Hz
    float signal_level;     // dB SPL
    float masker_level;     // dB SPL
    float signal_duration;  // ms
    float masker_duration;  // ms
    float signal_start;     // ms
    int16_t sweeps;
    int16_t number;  // 1-based position in the list
};

struct stim_list_state {
    list_item items[list_capacity];  // in the order read
    int count;                       // items read
    int list_type;                   // list_kind; other values leave data lines unread
    int list_items;                  // the "Items" directive, then the count read
    float masker_ramp;               // ms, every item's masker ramp
    int repeat;                      // stored only
    int window;                      // "Window_Type" for the signal, -1 when not given
    float phase;                     // "Signal_Phase", degrees
    int phase_given;
    int sweeps_per_set;  // "Sweeps_per_Set", 0 when not given
    int size;            // "Size", 0 when not given
    char name[list_name_bytes];
};
extern stim_list_state stim_list;

// The entry's message box: one or two lines and the line that asks for a key (through the
// stimulus dialogs, so tests record it). second may be nullptr.
void entry_message(const char* first, const char* second);
// The entry's message after it saved a file under its final name: "File is saved in" and the
// name, or "Files are saved in" and both names when a second is given (nullptr: none).
void saved_message(const char* name, const char* second_name);

// Empties the list and forgets the directives and the name.
void stim_list_reset();

// The list file named by the "List" setting: 0 when none is set (a single test), 1 when a list
// was read, -1 when it was refused with a message (no test runs). The stimulus is left as it
// is: the probe check that follows plays it, and the run chooses the list's types.
int read_list();
// Reads the list file name: 1 when at least one item was read, -1 (with a message) when the
// file cannot be read or holds no item.
int read_list_file(const char* name);
// One directive line (it begins with ";"); line_number names it in messages.
void list_directive(const char* line, int line_number);
// One data line of the current list type, appended as an item; a line too short for its type,
// of an unknown type, or with a value out of range (message) adds nothing.
void parse_list_line(const char* line, int line_number);
