// Reading the stop-threshold table for a test.
#include "acquisition/stop_thresholds.h"

#include <cstdio>

#include "acquisition/quality.h"
#include "base/settings.h"
#include "base/text_field.h"
#include "platform/default_files.h"
#include "platform/file_io.h"

namespace {

struct table_record {
    stop_table table;
    char note[40];
    char bytes[64 * 1024];
};
table_record st;

}  // namespace

const stop_table* stop_thresholds_begin() {
    quality_use_table(nullptr);
    const char* name = settings.Stop_Table;
    if (!name[0]) {
        copy_text(st.note, "Stop: VR2, no table");
        return nullptr;
    }
    char path[sizeof settings.ini_read + sizeof settings.Stop_Table];
    copy_text(path, name);
    if (!find_data_file(path, sizeof path, settings.ini_read)) {
        copy_text(st.note, "Stop: VR2, table not found");
        return nullptr;
    }
    const std::size_t n = file_read_prefix(path, st.bytes, sizeof st.bytes);
    if (n == 0 || n >= sizeof st.bytes) {
        copy_text(st.note, "Stop: VR2, table unreadable");
        return nullptr;
    }
    char error[64];
    if (stop_table_parse(st.bytes, n, st.table, error, sizeof error) != 0) {
        int line = 0;
        std::sscanf(error, "line %d", &line);
        std::snprintf(st.note, sizeof st.note, "Stop: VR2, table line %d bad", line);
        return nullptr;
    }
    const stop_table& t = st.table;
    if (t.spending == SPEND_END) {
        copy_text(st.note, "Stop: VR2, table fixed-length");
        return nullptr;
    }
    if (t.measure != settings.work.PQM || t.min_sets != settings.Min_Sets ||
        t.sets != settings.work.sets) {
        std::snprintf(st.note, sizeof st.note, "Stop: VR2, table for %s %d..%d",
                      quality_names[t.measure], t.min_sets, t.sets);
        return nullptr;
    }
    std::snprintf(st.note, sizeof st.note, "Stop: %s table %g%% %s", quality_names[t.measure],
                  t.alpha * 100, stop_spending_name(t.spending));
    quality_use_table(&t);
    return &t;
}

const char* stop_thresholds_note() {
    return st.note;
}
