// The loaded result and the last reviewed ear.
#include "review/loaded_result.h"

#include "base/text_field.h"
#include "datafiles/abr_file.h"

// Two plain records and their writers: the setter stores a null name as empty text, and the reset
// zeroes both records, so kind returns to LOADED_NONE and ear to 0.
loaded_result_state loaded;
reviewed_ear last_reviewed;

void loaded_result_set(int kind, const char* name) {
    loaded.kind = kind;
    copy_text(loaded.name, name ? name : "");
}

void loaded_result_from_current_abr() {
    if (abr.data_file_name[0] != '\0') loaded_result_set(LOADED_ABR, abr.data_file_name);
}

void loaded_result_reset() {
    loaded = loaded_result_state{};
    last_reviewed = reviewed_ear{};
}
