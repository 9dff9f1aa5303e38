// Saving work files under their final names.
#include "datafiles/work_file.h"

#include <algorithm>
#include <string>
#include <vector>

#include "base/text_field.h"
#include "datafiles/counter_file.h"
#include "datafiles/le.h"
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

namespace {

// The most bytes a result file takes: ten records of the longest size and their blocks.
constexpr std::uint64_t abr_file_max_bytes = 64u << 20;

// The whole file, or empty when it cannot be read.
std::vector<unsigned char> read_whole(const char* name) {
    file_refusal refusal = file_opened;
    const int handle = file_open_regular(name, abr_file_max_bytes, refusal);
    if (handle < 0) return {};
    const int64_t size = file_size(handle);
    std::vector<unsigned char> bytes(size > 0 ? static_cast<std::size_t>(size) : 0);
    const bool whole =
        !bytes.empty() && file_read(handle, bytes.data(), bytes.size()) == bytes.size();
    file_close(handle);
    if (!whole) bytes.clear();
    return bytes;
}

bool is_abr_image(const std::vector<unsigned char>& b) {
    if (b.size() < token_header_bytes) return false;
    if (le_get_i16(b.data() + th_magic) != token_magic ||
        le_get_i16(b.data() + th_magic2) != token_second_magic)
        return false;
    char type[th_type_bytes + 1] = {};
    le_get_text(type, b.data() + th_type, th_type_bytes);
    return std::string(type) == "ABR";
}

}  // namespace

int save_abr_patient(const char* source, const char* final_name, const abr_patient_update& u) {
    std::vector<unsigned char> bytes = read_whole(source);
    if (!is_abr_image(bytes)) return 1;
    const int data_blocks = le_get_i16(bytes.data() + th_data_blocks);
    const std::size_t index = static_cast<std::size_t>(data_blocks + 1) * token_block_bytes;
    if (data_blocks < 0 || index + token_index_bytes > bytes.size()) return 1;
    if (u.patient) abr_encode_patient(bytes.data() + index + ai_patient, *u.patient);
    if (u.header && u.params && le_get_i16(bytes.data() + index + ti_records) > 1) {
        // The loader replaces the weights by those of the sums it scaled; the stored ones stay.
        abr_header stored_header{};
        abr_params stored{};
        abr_decode_header(bytes.data(), stored_header, stored);
        abr_params p = *u.params;
        p.W_A = stored.W_A;
        p.W_B = stored.W_B;
        abr_encode_header(bytes.data(), *u.header, p);
    }

    // The work file lies beside the final name, so the rename never crosses file systems.
    std::string work(path_directory(final_name));
    work += "evoka.sav";
    const bool same = std::string(source) == final_name;
    if (same)
        return file_replace(final_name, work.c_str(), bytes.data(), bytes.size()) == 0 ? 0 : 1;
    const int handle = file_create(work.c_str());
    if (handle < 0) return 1;
    const bool written = file_write(handle, bytes.data(), bytes.size()) == bytes.size();
    if (file_close(handle) != 0 || !written) {
        path_remove(work.c_str());
        return 1;
    }
    const int renamed = save_work_file(work.c_str(), final_name);
    if (renamed != 0) path_remove(work.c_str());
    return renamed;
}
