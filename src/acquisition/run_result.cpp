// Storing and naming the result of a test.
#include "acquisition/run_result.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "acquisition/abr_run.h"
#include "base/rounding.h"
#include "base/settings.h"
#include "base/text_field.h"
#include "datafiles/abr_file.h"
#include "datafiles/counter_file.h"
#include "datafiles/result_math.h"
#include "datafiles/work_file.h"
#include "platform/path.h"
#include "ui/menu.h"

const char* const month_names[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

void test_date_text(int year, int month, int day, char* out, std::size_t size) {
    const char* name = month >= 0 && month < 12 ? month_names[month] : "???";
    std::snprintf(out, size, "%02d-%s-%02d", day % 100, name, ((year % 100) + 100) % 100);
}

void acceptance_text(int accepted, int collected, char* out, std::size_t size) {
    // Ratio 0 when nothing was collected, rather than a division by zero.
    const double percent = collected > 0 ? 100.0 * accepted / collected : 0.0;
    std::snprintf(out, size, "%d/%d %.0f%%", accepted, collected, percent);
}

void sweeps_text(int sweeps, char* out, std::size_t size) {
    std::snprintf(out, size, "%d swp/set", sweeps);
}

int run_time_seconds(long long start_ms, long long end_ms) {
    const double s = round_half_away(static_cast<double>(end_ms - start_ms) / 1000.0);
    return static_cast<int>(std::clamp(s, 0.0, 32767.0));
}

token_file* create_work_file() {
    token_file* work = tcreate(abr_work_file);
    if (!work) {
        path_remove(abr_work_file);
        work = tcreate(abr_work_file);
    }
    if (work) token_set_type(*work, "ABR");
    return work;
}

namespace {

float record_floats[token_max_words];

void store_history(token_file& work, int record, int first_word, int pairs) {
    const int n = abr.size;
    for (int i = 0; i < n; ++i)
        record_floats[i] = abr.history[first_word + i];
    store_record(work, record, pairs, record_floats);
}

}  // namespace

void store_results(token_file& work, int pairs) {
    const int n = abr.size;
    if (pairs <= 0 || n < 1 || n > token_max_words) return;
    store_record(work, 2, pairs, abr.A1);
    store_record(work, 3, pairs, abr.A2);
    store_record(work, 4, pairs, abr.B1);
    store_record(work, 5, pairs, abr.B2);
    store_history(work, 6, 0, pairs);
    if (!settings.Make_Template) return;
    store_history(work, 7, n, pairs);
    store_history(work, 8, 2 * n, pairs);
    // The first recorded channel: A when it was recorded, else B.
    const int a_recorded = (settings.EP_channel & 1) != 0 || (settings.EP_channel & 3) == 0;
    const float* s1 = a_recorded ? abr.A1 : abr.B1;
    const float* s2 = a_recorded ? abr.A2 : abr.B2;
    averaged_waveform(s1, s2, 1.0, n, record_floats);
    store_record(work, 9, pairs, record_floats);
    plus_minus_estimate(s1, s2, 1.0, n, record_floats);
    store_record(work, 10, pairs, record_floats);
}

int finish_work_file(token_file*& work) {
    if (!work) return 1;
    store_index(work[0]);
    store_header(work[0]);
    const int failed = tclose(work);  // 1 when any write, the sync or the close failed
    work = nullptr;
    return failed;
}

int save_or_discard(const char* name, int written_whole, int recording) {
    int saved = 0;
    const char* lines[] = {"Save the file", name};
    if (name && name[0] && test_question_ask(2, lines) == 1) {
        // The name was free when it was chosen; a file that appeared since is never replaced
        // (the rename refuses one that appears after this look).
        if (path_exists(name)) {
            press_any_key({"The file exists already:", name});
        } else {
            const int result =
                written_whole ? save_work_file(abr_work_file, name) : 1;  // a torn file stays
            if (result == 0 && count_saved_result() != 0)
                press_any_key({"The counter file could not be written:", counter_file_name});
            if (result == 2)
                press_any_key({"The file exists already:", name});
            else if (result != 0)
                press_any_key({"The result could not be saved as", name});
            else
                saved = 1;
        }
    }
    if (saved) {
        copy_text(abr.data_file_name, name);
    } else {
        copy_text(abr.data_file_name, not_saved_name);
        if (recording) write_counter_file();
    }
    return saved;
}
