// The list run: BIN naming, the tone lists' calibration, item by item, the BIN records, saving.
#include "entry/list_run.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "acquisition/abr_run.h"
#include "acquisition/run_panel.h"
#include "base/run_state.h"
#include "base/settings.h"
#include "base/text_field.h"
#include "datafiles/cal_file.h"
#include "datafiles/counter_file.h"
#include "datafiles/le.h"
#include "datafiles/work_file.h"
#include "entry/calibration.h"
#include "platform/clock.h"
#include "platform/file_io.h"
#include "platform/path.h"
#include "stimulus/stimulus.h"
#include "stimulus/stimulus_output.h"
#include "ui/display_layout.h"
#include "ui/events.h"
#include "ui/menu.h"
#include "ui/screen.h"
#include "ui/view.h"

list_run_state list_run;

namespace {

void status_panel_text(const char* text) {
    if (!screen_is_open()) return;
    const int x = box_draw(info_panel);
    text_printf(x, info_panel.top + line_height, "%s", text);
}

// "YYMDDAss.BIN" from the calibration counter, a serial whose BIN and CAL names are both free;
// 0 when there was one.
int name_bin_file(char* name, std::size_t size) {
    return make_record_name('A', "BIN", name, size, run.cal_count, "CAL");
}

// The CAL name that goes with a BIN name: the extension replaced.
void cal_name_of(const char* bin_name, char* out, std::size_t size) {
    copy_text(out, size, bin_name);
    if (char* dot = std::strrchr(out, '.')) {
        const std::size_t at = static_cast<std::size_t>(dot - out);
        if (at + 4 < size) copy_text(dot + 1, size - at - 1, "CAL");
    }
}

// The tones the calibration must hold a level for: every item's, on its output.
void collect_calibration_tones() {
    cal_tones = cal_tone_list{};
    const auto add = [](float f, int output) {
        for (int k = 0; k < cal_tones.count; ++k)
            if (cal_tones.freq[k] == f && cal_tones.output[k] == output) return;
        if (cal_tones.count >= cal_tone_capacity) return;
        cal_tones.freq[cal_tones.count] = f;
        cal_tones.output[cal_tones.count++] = static_cast<int16_t>(output);
    };
    for (int i = 0; i < stim_list.count; ++i) {
        add(stim_list.items[i].signal_freq, 0);
        add(stim_list.items[i].masker_freq, 1);
    }
}

void fill_header_at_start() {
    bin_header& h = list_run.header;
    h = bin_header{};
    h.rate = settings.work.rate;
    h.size = settings.size;
    h.list_type = static_cast<int16_t>(std::clamp(stim_list.list_type, -32768, 32767));
    h.list_items = static_cast<int16_t>(stim_list.list_items);
    h.gain = static_cast<float>(amp_gain_number());
    h.patient = abr.patient;
    // Also what is written again at the end, so that a file a crash leaves is complete.
    copy_text(h.list_name, field_text(stim_list.name));
    h.version = bin_version;
    h.sweeps = settings.sweeps;
    const float s[6] = {settings.MP_sensitivity,  settings.AD_sensitivity,
                        settings.DA1_sensitivity, settings.DA2_sensitivity,
                        settings.LS1_sensitivity, settings.LS2_sensitivity};
    std::copy(s, s + 6, h.sensitivities);
}

// What the header holds at each rewrite: the last test's date and parameters, the run time.
void refresh_header() {
    bin_header& h = list_run.header;
    copy_text(h.test_date, field_text(abr.test_date));
    const long long seconds = (clock_ms() - list_run.start_ms) / 1000;
    h.run_time = static_cast<int16_t>(std::clamp(seconds, 0LL, 32767LL));
    h.version = bin_version;
    h.sweeps = settings.sweeps;
    h.patient = abr.patient;
    h.params = abr.params;
    if (abr.simulated) h.simulated = 1;  // one simulated record makes the file simulated
}

void cannot_save(const char* name) {
    char line[96];
    std::snprintf(line, sizeof line, "Could not save %s!", name);
    entry_message(line, nullptr);
}

// 0 when the work file now has its final name; 1 after "Could not save"; 2 when another file has
// the name (nothing is said: the pair takes the next serial).
int save_one(const char* work, const char* name) {
    const int result = save_work_file(work, name);
    if (result == 1) cannot_save(name);
    return result;
}

// The name the CAL file of a pair waits under while its BIN file is being named: the CAL name
// with list_cal_pending_suffix.
void pending_name_of(const char* cal_name, char* out, std::size_t size) {
    std::snprintf(out, size, "%s%s", cal_name, list_cal_pending_suffix);
}

// Gives "out.bin" and "out.cal" the BIN and CAL names of one serial, both or neither: the CAL
// first to its pending name, then the BIN, then the CAL to its own name (a crash between leaves
// the pending CAL for list_settle_saves). 0 when both are named; 2 when a file holds one of the
// names (nothing is named: the pair takes the next serial); 1 when a step failed, after "Could
// not save" for both (neither is named, unless a BIN that cannot go back to its work name keeps
// its CAL pending for the settling at the next start).
int save_pair(const char* name, const char* cal_name) {
    char pending[record_name_max + 16];
    pending_name_of(cal_name, pending, sizeof pending);
    int result = save_work_file(cal_work_file, pending);
    if (result == 0) {
        result = save_work_file(bin_work_file, name);
        if (result == 0) {
            result = file_rename_new(pending, cal_name);
            if (result != 0 && file_rename_new(name, bin_work_file) != 0) {
                cannot_save(cal_name);
                return 1;
            }
        }
        if (result != 0) file_rename_new(pending, cal_work_file);
    }
    if (result == 1) {
        cannot_save(name);
        cannot_save(cal_name);
    }
    return result;
}

// The pending CAL files of the directory, to be settled after the listing.
void collect_pending(int, const char* name, void* context) {
    static_cast<std::vector<std::string>*>(context)->emplace_back(name);
}

}  // namespace

int list_settle_saves() {
    std::vector<std::string> pending;
    char pattern[32];
    std::snprintf(pattern, sizeof pattern, "*.CAL%s", list_cal_pending_suffix);
    directory_matches(pattern, collect_pending, &pending);
    int settled = 0;
    for (const std::string& p : pending) {
        // "STEM.CAL.pending": the pair's BIN is STEM.BIN, its CAL STEM.CAL.
        const std::string cal = p.substr(0, p.size() - std::strlen(list_cal_pending_suffix));
        const std::string bin = cal.substr(0, cal.size() - 3) + "BIN";
        const int finish = path_exists(bin.c_str());
        if (file_rename_new(p.c_str(), finish ? cal.c_str() : cal_work_file) == 0) ++settled;
    }
    return settled;
}

void list_run_reset() {
    if (list_run.bin_opened && list_run.bin.handle >= 0) file_close(list_run.bin.handle);
    list_run = list_run_state{};
    list_run.bin.handle = -1;
}

int list_start() {
    // A list type without a table entry below plays the file stimulus without a masker.
    stim_params.type[0] = STIM_FILE;
    stim_params.type[1] = STIM_NONE;
    if (name_bin_file(list_run.bin_name, sizeof list_run.bin_name) != 0) {
        entry_message("No free name is left for the BIN file.", nullptr);
        return 0;
    }
    if (settings.Calibration_Type == 1 && stim_list.list_type != LIST_CLICK) {
        collect_calibration_tones();
        const int accepted = calibrate_in_ear();
        cal_tones = cal_tone_list{};
        if (!accepted) {
            status_panel_text(" Calibration was rejected.");
            return 0;
        }
        list_run.calibrated = 1;
    }
    static constexpr int16_t types[3][2] = {
        {STIM_CLICK, STIM_NONE}, {STIM_BURST, STIM_CONTINUOUS}, {STIM_BURST, STIM_RAMPED}};
    if (stim_list.list_type >= 0 && stim_list.list_type <= 2) {
        stim_params.type[0] = types[stim_list.list_type][0];
        stim_params.type[1] = types[stim_list.list_type][1];
    }
    list_run.start_ms = clock_ms();
    return 1;
}

int apply_list_item(const list_item& item) {
    stimulus_params& p = stim_params;
    const int n = settings.size;
    const int rate = settings.work.rate;
    p.freq[0] = stim_snap_frequency(item.signal_freq, n, rate);
    p.freq[1] = stim_snap_frequency(item.masker_freq, n, rate);
    p.level[0] = item.signal_level;
    p.level[1] = item.masker_level;
    p.duration[0] = item.signal_duration;
    p.duration[1] = item.masker_duration;
    p.start[0] = item.signal_start;
    p.ramp[1] = stim_list.masker_ramp;
    if (stim_list.window >= 0) p.window[0] = static_cast<int16_t>(stim_list.window);
    if (stim_list.phase_given) p.phase[0] = stim_list.phase;
    const int b = std::max<int>(1, settings.sweeps);
    settings.sets = static_cast<int16_t>((item.sweeps + 2 * b - 1) / (2 * b));
    // An attenuation that cannot be had would play the item at the last item's level.
    if (stim_attenuation(0) != STIM_OK || stim_attenuation(1) != STIM_OK) return 1;
    test_level = p.level[0];
    out_atten[0] = p.atten[0];
    out_atten[1] = p.atten[1];
    test_working_copies();
    const int loaded = stim_prepare_output();
    return loaded == STIM_OK || loaded == STIM_PLAYBACK ? 0 : 1;
}

int bin_open() {
    fill_header_at_start();
    if (bin_create(list_run.bin, bin_work_file, list_run.header) != 0) {
        entry_message("Can't create the list file out.bin.", "No item of the list is run.");
        return 0;
    }
    list_run.bin_opened = 1;
    return 1;
}

int bin_append() {
    if (list_run.bin.handle < 0 || !list_run.current) return 1;
    const list_item& it = *list_run.current;
    bin_record r{};
    r.signal_freq = it.signal_freq;
    r.masker_freq = it.masker_freq;
    r.signal_level = it.signal_level;
    r.masker_level = it.masker_level;
    r.signal_duration = it.signal_duration;
    r.masker_duration = it.masker_duration;
    r.signal_start = it.signal_start;
    r.sweeps = it.sweeps;
    r.item = it.number;
    r.W_A = abr.params.W_A;
    std::copy(view_data.marks, view_data.marks + bin_mark_count, r.marks);
    refresh_header();
    if (bin_write_record(list_run.bin, list_run.header, r, abr.A1, abr.A2, abr.B1, abr.B2) == 0) {
        // The item's result is in the BIN file, not in an ABR file of its own.
        summary_panel(0, bin_work_file);
        list_run.summary_shown = 1;
        return 1;
    }
    ++list_run.records_lost;
    char line[96];
    std::snprintf(line, sizeof line, "The result of item %d could not be written to %s.", it.number,
                  bin_work_file);
    const char* lines[] = {line, "Go on with the list?"};
    return test_question_ask(2, lines) == 1;
}

void bin_close(int count) {
    (void)count;  // the header counts the records written, which may be fewer than the tests
    if (list_run.bin.handle < 0) return;
    refresh_header();
    if (bin_finish(list_run.bin, list_run.header) != 0)
        entry_message("The list file out.bin could not be finished.",
                      "The records written before remain readable.");
}

void save_list_results() {
    stim_list.count = 0;
    const int bin = list_run.bin_opened;
    const int cal = list_run.calibrated && stim_list.list_type != LIST_CLICK;
    if (!bin && !cal) return;
    const char* question[] = {bin && cal ? "Save the BIN and CAL files?"
                              : bin      ? "Save the BIN file?"
                                         : "Save the CAL file?"};
    if (test_question_ask(1, question) != 1) return;
    char name[record_name_max + 1] = "";
    char cal_name[record_name_max + 1];
    int result = 1;
    for (;; ++run.cal_count) {
        if (name_bin_file(name, sizeof name) != 0) {
            cannot_save(name);
            return;
        }
        cal_name_of(name, cal_name, sizeof cal_name);
        // A file that took a name since the search is kept; the save takes the next serial.
        if (bin && cal)
            result = save_pair(name, cal_name);
        else
            result = bin ? save_one(bin_work_file, name) : save_one(cal_work_file, cal_name);
        if (result != 2) break;
    }
    const int bin_saved = bin && result == 0, cal_saved = cal && result == 0;
    copy_text(list_run.bin_name, name);
    if (!bin_saved && !cal_saved) return;
    // The next list searches on from the serial after this one.
    run.cal_count += 1;
    write_counter_file();
    if (bin_saved && list_run.summary_shown) summary_panel(0, name);
    if (bin_saved && cal_saved)
        saved_message(name, cal_name);
    else
        saved_message(bin_saved ? name : cal_name, nullptr);
}

void run_list() {
    list_run_reset();
    const int16_t size = settings.size, sweeps = settings.sweeps, sets = settings.sets;
    if (stim_list.size > 0) settings.size = static_cast<int16_t>(stim_list.size);
    if (stim_list.sweeps_per_set > 0)
        settings.sweeps = static_cast<int16_t>(stim_list.sweeps_per_set);
    if (list_start() == 1 && bin_open() == 1) {
        const int last = std::min(stim_list.count, stim_list.list_items);
        int going = 1;
        for (int i = 0; i < last && going && !quit_requested(); ++i) {
            const list_item& item = stim_list.items[i];
            list_run.current = &item;
            if (apply_list_item(item) != 0) continue;
            ++list_run.items_run;
            run_one_test(0, item.number);
            // The operator's quit ends the test and the list; a result gets its record.
            going = test.list_run;
            if (going && test.stored) going = bin_append();
        }
        list_run.current = nullptr;
    }
    if (list_run.bin_opened) bin_close(list_run.items_run);
    settings.size = size;
    settings.sweeps = sweeps;
    settings.sets = sets;
    save_list_results();
}
