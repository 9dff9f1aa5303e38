// Sweep files of a test: recording the raw sets, playing a test back from them.
#include "acquisition/sweep_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "acquisition/abr_run.h"
#include "acquisition/averaging.h"
#include "acquisition/sweep_list.h"
#include "base/run_state.h"
#include "base/settings.h"
#include "base/text_field.h"
#include "datafiles/abr_file.h"
#include "datafiles/le.h"
#include "datafiles/record_name.h"
#include "platform/clock.h"
#include "platform/file_io.h"
#include "platform/path.h"
#include "stimulus/stimulus.h"
#include "ui/menu.h"
#include "ui/status_field.h"

sweep_file_state sweep;

namespace {

constexpr const char* open_error = "Sweep file open error!";
constexpr const char* not_valid = "Not a valid sweep file!";
constexpr const char* end_of_file = "END OF FILE ";

unsigned char record_bytes[sweep_record_max];
unsigned char stimulus_bytes[4 * sweep_max_points];

// One message box: the lines given and the prompt to go on.
void tell(const char* line1, const char* line2, const char* line3) {
    const key_message m = press_any_key_lines({line1, line2, line3});
    abr_reporter_call(m.lines, m.count);
}

// Through the driver's question routine, as every question of a test.
int ask_overwrite(const char* name) {
    const char* lines[] = {"Do you want to overwrite existing file?", name};
    return test_question_ask(2, lines) == 1;
}

void clear_state() {
    sweep = sweep_file_state{};
    sweep.handle = -1;
    sweep.end_pairs = -1;
}

void drop_handle() {
    if (sweep.handle >= 0) file_close(sweep.handle);
    sweep.handle = -1;
}

// [SECTION] Recording

// The first failed write or cut tells the operator and ends the recording; the file is cut back
// to the sets it holds whole.
void recording_failed() {
    if (sweep.write_failed) return;
    sweep.write_failed = 1;
    file_truncate(sweep.handle, sweep.position);
    tell("Sweep file write error!", settings.Record_File, "Recording stopped; the test goes on.");
}

// The file ends after the last kept set at once, so that a crash never leaves a removed set, or
// sets from before a restart, to be played back as part of the recording.
void cut_recording() {
    if (sweep.handle < 0 || sweep.write_failed) return;
    if (file_truncate(sweep.handle, sweep.position) != 0) recording_failed();
}

int open_for_recording() {
    if (run.record_by_data_name) {
        char result[record_name_max + 1];
        int index = run.abr_count;
        if (make_record_name('A', "ABR", result, sizeof result, index) == 0)
            sweep_name_from_result(result, settings.Record_File, sizeof settings.Record_File);
    }
    const char* name = settings.Record_File;
    const int replacing = path_exists(name);
    if (replacing) {
        // Writing into a FIFO or a device could block the test for ever.
        if (file_check(name) == file_not_regular) {
            tell(open_error, name, "ABR Test skipped.");
            return 1;
        }
        if (!ask_overwrite(name)) return 1;
    }
    // Under a work name until the header and the stimulus are on the disk: a file cut short
    // while it is made never has the recording's name (and an old file of that name stays).
    char work[sizeof settings.Record_File + 8];
    sweep_work_name(name, work, sizeof work);
    path_remove(work);
    sweep.handle = file_create(work);
    if (sweep.handle < 0) {
        tell(open_error, name, "ABR Test skipped.");
        return 1;
    }
    sweep_header& h = sweep.header;
    h.version = sweep_written_version;
    h.level = test_level;
    h.single_stored = avg.window.single;
    h.size = settings.work.size;
    h.sweeps = settings.work.sweeps;
    h.rate = settings.work.rate;
    h.decimation = 0;
    h.channels = settings.EP_channel & 3;
    h.gain_index = settings.EPA_AGN;
    h.sensitivity = signed_input_sensitivity();
    const int n = std::clamp(h.size, 0, sweep_max_points);
    if (stim_make(0) == 0)
        for (int i = 0; i < n; ++i)
            abr.stimulus[i] = stim_buffer[i];
    unsigned char header[sweep_header_max];
    sweep_encode_header(header, h);
    for (int i = 0; i < n; ++i)
        le_put_f32(stimulus_bytes + 4 * i, abr.stimulus[i]);
    const std::size_t stimulus_size = 4 * static_cast<std::size_t>(n);
    const int written = file_write(sweep.handle, header, sizeof header) == sizeof header &&
                        file_write(sweep.handle, stimulus_bytes, stimulus_size) == stimulus_size &&
                        file_sync(sweep.handle) == 0;
    // The operator agreed to replace a file of the name; any other file that took it since the
    // look is kept.
    if (!written || (replacing ? file_rename(work, name) : file_rename_new(work, name)) != 0) {
        drop_handle();
        path_remove(work);
        tell(open_error, name, "ABR Test skipped.");
        return 1;
    }
    sweep.mode = RUN_RECORD;
    sweep.first_set = sweep_first_set_offset(h);
    sweep.position = sweep.first_set;
    return 0;
}

// [SECTION] Playback

// Reads and checks the header; the file's version, or -1 after telling the operator.
int read_header(int handle, const char* name, sweep_header& h) {
    unsigned char bytes[sweep_header_max];
    const std::size_t n = file_read(handle, bytes, sizeof bytes);
    if (sweep_decode_header(bytes, n, h) != sweep_header_ok) {
        tell(not_valid, name, "ABR test skipped.");
        return -1;
    }
    return h.version;
}

// Opens a file whose set records are to be read: the next list entry must have the layout of
// the file the test started with, or its bytes would be read as something they are not.
int open_continuation(const char* name) {
    file_refusal refusal;
    const int handle = file_open_regular(name, 0, refusal);
    if (handle < 0) return -1;
    unsigned char bytes[sweep_header_max];
    sweep_header h;
    const std::size_t n = file_read(handle, bytes, sizeof bytes);
    const sweep_header& first = sweep.header;
    if (sweep_decode_header(bytes, n, h) != sweep_header_ok || h.version != first.version ||
        h.size != first.size || h.sweeps != first.sweeps || h.channels != first.channels ||
        file_seek(handle, sweep.first_set) != 0) {
        file_close(handle);
        return -1;
    }
    return handle;
}

// Sets the working copies and the result's fields from the file's header.
void take_header(const sweep_header& h) {
    settings.work.size = h.size;
    settings.work.sweeps = h.sweeps;
    settings.work.rate = h.rate;
    averaging_follow_file(h.channels, h.version < 5, sweep_single_point(h));
    test_level = h.level;
    abr.size = h.size;
    abr.sweeps = h.sweeps;
    abr.header.rate = h.rate;
    abr.header.channels = static_cast<int16_t>(h.channels);
    abr.header.electrode_polarity = 1;
    abr.params.level = static_cast<int16_t>(std::clamp(h.level, -32768.0f, 32767.0f));
    abr.params.window_start = static_cast<int16_t>(avg.window.first);
    abr.params.window_end = static_cast<int16_t>(avg.window.end);
    abr.params.single_point = static_cast<int16_t>(avg.window.single);
}

int open_for_playback() {
    const char* name = settings.Record_File;
    file_refusal refusal;
    const int handle = file_open_regular(name, 0, refusal);
    if (handle < 0) {
        tell(open_error, name, "ABR Test skipped.");
        return 1;
    }
    sweep_header h;
    if (read_header(handle, name, h) < 0) {
        file_close(handle);
        return 1;
    }
    if (h.version == 0 && settings.work.Wt_Av == WT_SPVAR) {
        file_close(handle);
        tell("File can't do Fsp!", "ABR test skipped.", nullptr);
        return 1;
    }
    // A file too short for its stimulus holds no recording.
    const std::size_t stimulus_size = 4 * static_cast<std::size_t>(h.size);
    if (file_seek(handle, sweep_stimulus_offset(h)) != 0 ||
        file_read(handle, stimulus_bytes, stimulus_size) != stimulus_size) {
        file_close(handle);
        tell(not_valid, name, "ABR test skipped.");
        return 1;
    }
    // The result is as simulated as the recording: its first set says whether it was.
    const std::size_t first = static_cast<std::size_t>(sweep_record_bytes(h));
    const int simulated =
        file_read(handle, record_bytes, first) == first && sweep_record_simulated(record_bytes, h);
    if (file_seek(handle, sweep_first_set_offset(h)) != 0) {
        file_close(handle);
        tell(not_valid, name, "ABR test skipped.");
        return 1;
    }
    status_show(name);
    sweep.handle = handle;
    sweep.mode = RUN_PLAYBACK;
    sweep.header = h;
    sweep.first_set = sweep_first_set_offset(h);
    sweep.position = sweep.first_set;
    sweep.record_bytes = sweep_record_bytes(h);
    sweep.pacing_ms =
        run.swp_list_open ? 0 : static_cast<long long>(h.size) * h.sweeps * 1000 / h.rate;
    sweep.last_set_ms = clock_ms();
    for (int i = 0; i < h.size; ++i)
        abr.stimulus[i] = le_get_f32(stimulus_bytes + 4 * i);
    take_header(h);
    abr.simulated = static_cast<int16_t>(simulated);
    return 0;
}

// One whole record at the position; a record cut short by the end of the file is not a set.
int read_record() {
    if (sweep.handle < 0) return 0;
    const std::size_t want = static_cast<std::size_t>(sweep.record_bytes);
    if (file_read(sweep.handle, record_bytes, want) != want) return 0;
    sweep.position += sweep.record_bytes;
    return 1;
}

// The end of the file: the next list entry, or the end of the playback.
int continue_or_end() {
    drop_handle();
    if (run.swp_list_open && next_list_entry()) {
        status_show(settings.Record_File);
        sweep.handle = open_continuation(settings.Record_File);
        sweep.position = sweep.first_set;
        if (read_record()) return 1;
        drop_handle();
    }
    status_show(end_of_file);
    sweep.at_end = 1;
    sweep.end_pairs = avg.pairs;
    return 0;
}

}  // namespace

void sweep_work_name(const char* name, char* out, int size) {
    if (size <= 0) return;
    char work[256 + 8];
    std::snprintf(work, sizeof work, "%.250s.new", name);
    copy_text(out, static_cast<std::size_t>(size), work);
}

void sweep_name_from_result(const char* result_name, char* out, int size) {
    if (size <= 0) return;
    const char* dot = std::strchr(result_name, '.');
    const std::size_t stem =
        dot ? static_cast<std::size_t>(dot - result_name) : std::strlen(result_name);
    char name[256];
    const std::size_t kept = std::min(stem, sizeof name - 5);
    std::memcpy(name, result_name, kept);
    std::memcpy(name + kept, ".swp", 5);
    copy_text(out, static_cast<std::size_t>(size), name);
}

int sweep_open(int mode) {
    sweep_close();
    clear_state();
    if (mode == RUN_RECORD) return open_for_recording();
    if (mode == RUN_PLAYBACK) return open_for_playback();
    return 0;
}

int sweep_pacing_due() {
    if (sweep.pacing_ms <= 0 || run.swp_list_open) return 1;
    const long long now = clock_ms();
    if (now - sweep.last_set_ms < sweep.pacing_ms) return 0;
    sweep.last_set_ms = now;
    return 1;
}

int sweep_read_set(int paused) {
    if (sweep.mode != RUN_PLAYBACK) return SWEEP_NO_SET;
    const sweep_header& h = sweep.header;
    std::fill(avg.set, avg.set + 2 * h.size, 0.0f);
    std::memset(avg.peaks, 0, sizeof avg.peaks);
    std::memset(avg.per_sweep, 0, sizeof avg.per_sweep);
    if (paused) return SWEEP_SET;
    if (sweep.at_end) return SWEEP_END;
    if (!read_record() && !continue_or_end()) return SWEEP_END;
    static_assert(monitor_sweeps == sweep_max_sweeps);
    sweep_set set{};
    set.sums = avg.set;
    sweep_decode_set(record_bytes, h, set);
    std::memcpy(avg.peaks, set.peaks, sizeof avg.peaks);
    std::memcpy(avg.per_sweep, set.per_sweep, sizeof avg.per_sweep);
    if (set.simulated) abr.simulated = 1;  // a list may go on into a simulated file
    ++sweep.sets_read;
    return SWEEP_SET;
}

int sweep_write_set() {
    if (sweep.mode != RUN_RECORD || sweep.handle < 0 || sweep.write_failed) return 0;
    const int length = sweep_encode_set(record_bytes, sweep.header, avg.set, avg.peaks,
                                        avg.per_sweep, abr.simulated);
    const std::size_t want = static_cast<std::size_t>(length);
    if (file_seek(sweep.handle, sweep.position) != 0 ||
        file_write(sweep.handle, record_bytes, want) != want) {
        recording_failed();
        return 0;
    }
    sweep.position += length;
    sweep.record_bytes = length;
    ++sweep.sets_written;
    return length;
}

void sweep_unwrite_set(int length) {
    if (sweep.mode != RUN_RECORD || length <= 0) return;
    if (sweep.position - length < sweep.first_set) return;
    sweep.position -= length;
    --sweep.sets_written;
    cut_recording();
}

void sweep_rewind() {
    if (sweep.handle < 0) return;
    sweep.position = sweep.first_set;
    sweep.sets_written = 0;
    if (sweep.mode == RUN_RECORD) cut_recording();
    file_seek(sweep.handle, sweep.position);
}

void sweep_close() {
    if (sweep.handle >= 0 && sweep.mode == RUN_RECORD) {
        // Bytes past the last kept record belong to a removed set or to sets before a restart.
        int failed = file_truncate(sweep.handle, sweep.position);
        failed |= file_sync(sweep.handle);
        failed |= file_close(sweep.handle);
        sweep.handle = -1;
        if (failed && !sweep.write_failed)
            tell("Sweep file write error!", settings.Record_File, nullptr);
    }
    drop_handle();
    sweep.mode = 0;
}

void sweep_file_reset() {
    drop_handle();
    clear_state();
}
