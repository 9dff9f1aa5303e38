// Saving work files under their final names.
#include "datafiles/work_file.h"

#include "base/text_field.h"
#include "datafiles/counter_file.h"
#include "platform/file_io.h"

int save_work_file(const char* work_name, const char* final_name) {
    if (file_sync_name(work_name) != 0) return 1;
    return file_rename_new(work_name, final_name);
}

int replace_work_file(const char* work_name, const char* name) {
    if (file_sync_name(work_name) != 0) return 1;
    return file_rename(work_name, name);
}

int save_token_work(token_file* work, const char* final_name) {
    if (!work) return 1;
    char work_name[token_name_bytes];
    copy_text(work_name, work->name);
    if (tclose(work) != 0) return 1;
    return save_work_file(work_name, final_name);
}

int save_abr_result(token_file* work, const char* final_name) {
    if (save_token_work(work, final_name) != 0) return 1;
    return count_saved_result() == 0 ? 0 : 2;
}
