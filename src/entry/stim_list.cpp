// Reading stimulus list files: directives, data lines by list type, the range checks that keep
// an item that cannot be played safely out of the run.
#include "entry/stim_list.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/ini_tokenizer.h"
#include "base/settings.h"
#include "base/text_field.h"
#include "datafiles/le.h"
#include "platform/file_io.h"
#include "stimulus/stimulus.h"
#include "ui/display_layout.h"
#include "ui/menu.h"
#include "ui/screen.h"

// Turns a list file into the items of stim_list, the one state shared by the functions below.
// read_list clears it and takes the name from the List setting; read_list_file then gives lines
// that begin with ";" to list_directive and the others, trimmed, to parse_list_line. Order in the
// file matters: a data line is read by the list_type in force at that moment, so Stimulus_Type has
// to stand above the data it describes. Once the file is open, a bad line costs just itself, and
// the list is refused only when no item is left.
stim_list_state stim_list;

namespace {

// A message about one line of the list file.
void line_message(int line_number, const char* what) {
    char head[80];
    std::snprintf(head, sizeof head, "Stimulus list, line %d:", line_number);
    entry_message(head, what);
}

void clear_status_panel() {
    // The check lets a list be read while no screen is open.
    if (screen_is_open()) box_draw(info_panel);
}

// A word that a scanning format would take as a number: sign, then digits or "." and a digit.
bool is_number_word(const char* w) {
    // Looks at the start of the word alone: "-.5" and "12abc" pass, "abc", "-" and "." do not.
    if (*w == '+' || *w == '-') ++w;
    if (*w == '.') ++w;
    return *w >= '0' && *w <= '9';
}

// An integer value within [lo, hi]; false for anything else, fractions cut toward zero.
bool integer_in(double v, double lo, double hi, int& out) {
    if (!std::isfinite(v)) return false;
    // Cut before the range test, so with limits 1 to 128 a 128.9 passes as 128 and a 0.9 fails as
    // 0. On failure out keeps its old value.
    v = std::trunc(v);
    if (v < lo || v > hi) return false;
    out = static_cast<int>(v);
    return true;
}

// The fields of each list type in the order a data line gives them.
enum field_id {
    // These names index values[] in parse_list_line, so that array needs a place for each of them.
    F_SIG_FREQ,
    F_SIG_LEVEL,
    F_SIG_DUR,
    F_SIG_START,
    F_MASK_FREQ,
    F_MASK_LEVEL,
    F_MASK_DUR,
    F_SWEEPS
};
struct line_format {
    // Characters in the trimmed line, not words.
    std::size_t min_length;
    int count;
    // The first count entries hold the format. The rest are zero, which equals F_SIG_FREQ, so a
    // loop has to stop at count.
    field_id fields[8];
};
// Indexed by list_type, so the rows keep the order of list_kind. With the second row, "1000 80 10
// 2000 60 256" is a 1000 Hz signal at 80 dB for 10 ms, a 2000 Hz masker at 60 dB and 256 sweeps.
constexpr line_format formats[3] = {
    {7, 3, {F_SIG_LEVEL, F_SIG_DUR, F_SWEEPS}},
    {13, 6, {F_SIG_FREQ, F_SIG_LEVEL, F_SIG_DUR, F_MASK_FREQ, F_MASK_LEVEL, F_SWEEPS}},
    {17,
     8,
     {F_SIG_FREQ, F_SIG_LEVEL, F_SIG_DUR, F_SIG_START, F_MASK_FREQ, F_MASK_LEVEL, F_MASK_DUR,
      F_SWEEPS}},
};

// Why an item cannot be played, or nullptr.
const char* item_fault(const list_item& it, double sweeps) {
    // The stored rate stands in while no working rate is set. At 20000 Hz a frequency of 10000 is
    // refused and 9999 passes.
    const int rate = settings.work.rate > 0 ? settings.work.rate : settings.rate;
    if (it.signal_level > list_max_level || it.masker_level > list_max_level)
        return "A level is above 120 dB SPL; the item was skipped.";
    if (it.signal_duration < 0 || it.masker_duration < 0 || it.signal_start < 0)
        return "A duration or start is negative; the item was skipped.";
    if (it.signal_freq < 0 || it.masker_freq < 0 || it.signal_freq >= rate / 2.0 ||
        it.masker_freq >= rate / 2.0)
        return "A frequency is negative or not below half the sampling rate; the item was "
               "skipped.";
    // The sweeps are the last field of each format, so a line that stops early arrives here with 0
    // and is refused. The upper limit is what the item's int16_t can hold.
    if (!(sweeps >= 1 && sweeps < 32768))
        return "The sweeps must be 1 to 32767; the item was skipped.";
    return nullptr;
}

}  // namespace

void entry_message(const char* first, const char* second) {
    stim_message({first, second});
}

void saved_message(const char* name, const char* second_name) {
    stim_message({second_name ? "Files are saved in" : "File is saved in", name, second_name});
}

void stim_list_reset() {
    // Zeroing also selects LIST_CLICK, so a file without a Stimulus_Type is read as click lines.
    stim_list = stim_list_state{};
    // 0 is a window type of its own, so "not given" needs another value.
    stim_list.window = -1;
}

void list_directive(const char* line, int line_number) {
    ini_tokenizer t{};
    copy_text(t.line, line);
    // With the ";" blanked, ";repeat 2" and "; repeat 2" give the same first word.
    if (t.line[0] == ';') t.line[0] = ' ';
    char keyword[ini_word_size];
    copy_text(keyword, ini_first_word(t));
    const char* value = ini_next_word(t);
    const double v = ini_number(value);
    auto& l = stim_list;
    int n = 0;
    // Stays null for an unknown keyword and for a bad repeat or Items value: these are passed over
    // without a message, and the earlier value stays.
    const char* refused = nullptr;
    if (same_text_nocase(keyword, "repeat")) {
        if (integer_in(v, 1, 32767, n)) l.repeat = n;
    } else if (same_text_nocase(keyword, "Stimulus_Type")) {
        // A type such as 5 is stored without complaint; parse_list_line then adds nothing for the
        // data lines that follow.
        if (integer_in(v, -32768, 32767, n))
            l.list_type = n;
        else
            refused = "The Stimulus_Type is not a number the list knows.";
    } else if (same_text_nocase(keyword, "Items")) {
        if (integer_in(v, 0, list_capacity, n)) l.list_items = n;
    } else if (same_text_nocase(keyword, "Masker_Ramp")) {
        if (std::isfinite(v) && v >= 0 && v <= list_max_ramp_ms)
            l.masker_ramp = static_cast<float>(v);
        else
            refused = "The Masker_Ramp must be 0 to 10000 ms.";
    } else if (same_text_nocase(keyword, "Window_Type")) {
        if (integer_in(v, WINDOW_SQUARE, WINDOW_BLACKMAN, n))
            l.window = n;
        else
            refused = "The Window_Type must be 0 (Square) or 1 (Blackman).";
    } else if (same_text_nocase(keyword, "Signal_Phase")) {
        if (std::isfinite(v) && std::fabs(v) <= 360) {
            l.phase = static_cast<float>(v);
            // Needed because 0 degrees is a valid phase and could not be told from a missing
            // directive.
            l.phase_given = 1;
        } else {
            refused = "The Signal_Phase must be -360 to 360 degrees.";
        }
    } else if (same_text_nocase(keyword, "Sweeps_per_Set")) {
        if (integer_in(v, 1, max_sweeps_per_set, n))
            l.sweeps_per_set = n;
        else
            refused = "The Sweeps_per_Set must be 1 to 128.";
    } else if (same_text_nocase(keyword, "Size")) {
        if (integer_in(v, 1, stim_slot_words, n))
            l.size = n;
        else
            refused = "The Size must be 1 to 8192 points.";
    }
    if (refused) line_message(line_number, refused);
}

void parse_list_line(const char* line, int line_number) {
    auto& l = stim_list;
    // Also guards the index into formats.
    if (l.list_type < 0 || l.list_type > 2) return;
    const line_format& f = formats[l.list_type];
    if (std::strlen(line) < f.min_length) return;
    if (l.count >= list_capacity) return;

    ini_tokenizer t{};
    copy_text(t.line, line);
    // Fields that the list type does not carry stay 0, such as both frequencies of a click list.
    double values[8] = {};
    const char* w = ini_first_word(t);
    // As a scanning format would: fields stop at the first word that is not a number.
    for (int k = 0; k < f.count && *w && is_number_word(w); ++k, w = ini_next_word(t))
        values[f.fields[k]] = ini_number(w);

    // A value beyond the float range would not survive being stored.
    for (double v : values)
        if (!(std::fabs(v) <= FLT_MAX)) {
            // Tested ahead of the narrowing to float below; the negated comparison catches a NaN
            // as well.
            line_message(line_number, "A value is too large; the item was skipped.");
            return;
        }
    list_item it{};
    it.signal_freq = static_cast<float>(values[F_SIG_FREQ]);
    it.signal_level = static_cast<float>(values[F_SIG_LEVEL]);
    it.signal_duration = static_cast<float>(values[F_SIG_DUR]);
    it.signal_start = static_cast<float>(values[F_SIG_START]);
    it.masker_freq = static_cast<float>(values[F_MASK_FREQ]);
    it.masker_level = static_cast<float>(values[F_MASK_LEVEL]);
    it.masker_duration = static_cast<float>(values[F_MASK_DUR]);
    const double sweeps = std::trunc(values[F_SWEEPS]);
    if (const char* fault = item_fault(it, sweeps)) {
        line_message(line_number, fault);
        return;
    }
    // The cast cannot overflow, since item_fault has just limited the sweeps to 1 to 32767.
    it.sweeps = static_cast<int16_t>(sweeps);
    // Counts accepted items, not lines: when the third data line is refused, the fourth becomes
    // item 3.
    it.number = static_cast<int16_t>(l.count + 1);
    l.items[l.count++] = it;
}

// Adds to what stim_list holds; clearing it first is left to the caller, as read_list does.
int read_list_file(const char* name) {
    auto& l = stim_list;
    file_refusal why = file_opened;
    std::FILE* file = text_open_regular(name, text_file_max_bytes, why);
    if (!file) {
        entry_message(name, why == file_cannot_open ? "Stimlulus list file not found!"
                                                    : file_refusal_text(why));
        return -1;
    }
    skip_byte_order_mark(file);
    ini_tokenizer t{};
    int line_number = 0;
    int full = 0;
    while (ini_read_line(t, file)) {
        ++line_number;
        std::size_t n = std::strlen(t.line);
        // No newline at the end means the buffer filled up first, except on the file's last line,
        // which may lack one.
        if (n > 0 && t.line[n - 1] != '\n' && !std::feof(file)) {
            // Longer than a line may be: its pieces would read as lines of their own.
            while (ini_read_line(t, file)) {
                n = std::strlen(t.line);
                // Reads on to the real end of the line, so the next pass starts on a fresh one and
                // line_number still matches the file.
                if (n > 0 && t.line[n - 1] == '\n') break;
            }
            line_message(line_number, "The line is too long and was ignored.");
            continue;
        }
        if (t.line[0] == ';') {
            list_directive(t.line, line_number);
            continue;
        }
        // Takes off the line end, including a carriage return. Without the cast, bytes from 128 up
        // would be negative where char is signed and be trimmed too.
        while (n > 0 && static_cast<unsigned char>(t.line[n - 1]) <= 32)
            t.line[--n] = 0;
        if (n < static_cast<std::size_t>(list_line_min)) continue;
        // Directives were handled above, so they still take effect when the list is full. The full
        // flag keeps the message to one.
        if (l.count >= list_capacity) {
            if (!full)
                line_message(line_number, "The list holds 1000 items; the rest was not read.");
            full = 1;
            continue;
        }
        parse_list_line(t.line, line_number);
    }
    std::fclose(file);
    clear_status_panel();
    // Replaces the number from an Items directive with the count really read.
    l.list_items = l.count;
    if (l.count == 0) {
        entry_message(name, "The stimulus list holds no item that can be played.");
        return -1;
    }
    return 1;
}

int read_list() {
    // Comes before the test for a name, so a run without a list also drops the previous one.
    stim_list_reset();
    copy_text(stim_list.name, field_text(settings.List));
    if (!stim_list.name[0]) return 0;
    if (std::strpbrk(stim_list.name, "*?")) {
        // The list is then chosen in the file browser, which this program does not have yet.
        entry_message(stim_list.name,
                      "A list name with * or ? needs the file browser; set the list "
                      "file's own name.");
        return -1;
    }
    return read_list_file(stim_list.name);
}
