// Saving work files under their final names.
#include "datafiles/work_file.h"

#include <algorithm>

#include "base/text_field.h"
#include "datafiles/counter_file.h"
#include "platform/file_io.h"
#include "platform/path.h"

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

int patch_file(const char* name, const char* work_name, int64_t offset, const void* bytes,
               std::size_t count) {
    file_refusal refusal;
    const int in = file_open_regular(name, 0, refusal);
    if (in < 0) return 1;
    const int64_t size = file_size(in);
    if (offset < 0 || size < 0 || offset + static_cast<int64_t>(count) > size) {
        file_close(in);
        return 1;
    }
    const int out = file_create(work_name);
    if (out < 0) {
        file_close(in);
        return 1;
    }
    const auto* patch = static_cast<const unsigned char*>(bytes);
    unsigned char chunk[1 << 16];
    bool failed = false;
    for (int64_t at = 0; at < size && !failed;) {
        const std::size_t want = static_cast<std::size_t>(
            std::min<int64_t>(static_cast<int64_t>(sizeof chunk), size - at));
        if (file_read(in, chunk, want) != want) {
            failed = true;
            break;
        }
        // The part of the patch that falls into this chunk.
        const int64_t from = std::max(at, offset);
        const int64_t to =
            std::min(at + static_cast<int64_t>(want), offset + static_cast<int64_t>(count));
        for (int64_t i = from; i < to; ++i)
            chunk[i - at] = patch[i - offset];
        failed = file_write(out, chunk, want) != want;
        at += static_cast<int64_t>(want);
    }
    file_close(in);
    failed = file_sync(out) != 0 || failed;
    failed = file_close(out) != 0 || failed;
    if (failed || file_rename(work_name, name) != 0) {
        path_remove(work_name);
        return 1;
    }
    return 0;
}
