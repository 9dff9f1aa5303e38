// Saving work files under their final names.
#include "datafiles/work_file.h"

#include "datafiles/abr_file.h"
#include "datafiles/counter_file.h"
#include "platform/file_io.h"

int save_work_file(const char* work_name, const char* final_name) {
    if (file_sync_name(work_name) != 0) return 1;
    return file_rename(work_name, final_name);
}

int save_abr_result(const char* final_name) {
    if (save_work_file(abr_work_file, final_name) != 0) return 1;
    return count_saved_result() == 0 ? 0 : 2;
}
