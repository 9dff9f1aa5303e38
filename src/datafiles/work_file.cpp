// Saving work files under their final names.
#include "datafiles/work_file.h"

#include <algorithm>
#include <string>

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

int copy_patched(const char* source, const char* work_name, const char* final_name,
                 std::span<const file_patch> patches, bool replace) {
    file_refusal refusal;
    const int in = file_open_regular(source, 0, refusal);
    if (in < 0) return 1;
    const int64_t size = file_size(in);
    bool fits = size >= 0;
    for (const file_patch& p : patches)
        fits = fits && p.offset >= 0 && p.offset + static_cast<int64_t>(p.count) <= size;
    if (!fits) {
        file_close(in);
        return 1;
    }
    const int out = file_create(work_name);
    if (out < 0) {
        file_close(in);
        return 1;
    }
    unsigned char chunk[1 << 16];
    bool failed = false;
    for (int64_t at = 0; at < size && !failed;) {
        const std::size_t want = static_cast<std::size_t>(
            std::min<int64_t>(static_cast<int64_t>(sizeof chunk), size - at));
        if (file_read(in, chunk, want) != want) {
            failed = true;
            break;
        }
        // The parts of the patches that fall into this chunk, in their order.
        const int64_t end = at + static_cast<int64_t>(want);
        for (const file_patch& p : patches) {
            const auto* bytes = static_cast<const unsigned char*>(p.bytes);
            const int64_t from = std::max(at, p.offset);
            const int64_t to = std::min(end, p.offset + static_cast<int64_t>(p.count));
            for (int64_t i = from; i < to; ++i)
                chunk[i - at] = bytes[i - p.offset];
        }
        failed = file_write(out, chunk, want) != want;
        at = end;
    }
    file_close(in);
    failed = file_sync(out) != 0 || failed;
    failed = file_close(out) != 0 || failed;
    const int renamed = failed    ? 1
                        : replace ? file_rename(work_name, final_name)
                                  : file_rename_new(work_name, final_name);
    if (renamed != 0) path_remove(work_name);
    return renamed;
}

int patch_file(const char* name, const char* work_name, int64_t offset, const void* bytes,
               std::size_t count) {
    const file_patch patch{offset, bytes, count};
    return copy_patched(name, work_name, name, {&patch, 1}, true) == 0 ? 0 : 1;
}

namespace {

// The most bytes a result file takes: ten records of the longest size and their blocks.
constexpr std::uint64_t abr_file_max_bytes = 64u << 20;

bool is_abr_image(const unsigned char* b, std::size_t size) {
    if (size < token_header_bytes) return false;
    if (le_get_i16(b + th_magic) != token_magic || le_get_i16(b + th_magic2) != token_second_magic)
        return false;
    char type[th_type_bytes + 1] = {};
    le_get_text(type, b + th_type, th_type_bytes);
    return std::string(type) == "ABR";
}

// Block 0 and the index block of an ABR result file no larger than one takes, with the index
// block's offset; false when the file cannot be read or is not one.
bool read_abr_blocks(const char* name, unsigned char (&header)[token_block_bytes],
                     unsigned char (&index)[token_index_bytes], int64_t& at) {
    file_refusal refusal = file_opened;
    const int handle = file_open_regular(name, abr_file_max_bytes, refusal);
    if (handle < 0) return false;
    const int64_t size = file_size(handle);
    bool read = size >= token_block_bytes &&
                file_read(handle, header, sizeof header) == sizeof header &&
                is_abr_image(header, sizeof header);
    const int data_blocks = read ? le_get_i16(header + th_data_blocks) : -1;
    at = static_cast<int64_t>(data_blocks + 1) * token_block_bytes;
    read = data_blocks >= 0 && at + token_index_bytes <= size && file_seek(handle, at) == 0 &&
           file_read(handle, index, sizeof index) == sizeof index;
    file_close(handle);
    return read;
}

}  // namespace

int save_abr_patient(const char* source, const char* final_name, const abr_patient_update& u) {
    // Block 0 and the index block: all that the update changes.
    unsigned char header[token_block_bytes];
    unsigned char index[token_index_bytes];
    int64_t at = 0;
    if (!read_abr_blocks(source, header, index, at)) return 1;
    if (u.patient) abr_encode_patient(index + ai_patient, *u.patient);
    if (u.header && u.params && le_get_i16(index + ti_records) > 1) {
        // The loader replaces the weights by those of the sums it scaled; the stored ones stay.
        abr_header stored_header{};
        abr_params stored{};
        abr_decode_header(header, stored_header, stored);
        abr_params p = *u.params;
        p.W_A = stored.W_A;
        p.W_B = stored.W_B;
        abr_encode_header(header, *u.header, p);
    }

    // The work file lies beside the final name, so the rename never crosses file systems. The
    // stored file is replaced whole, never changed in place; a new name is never one in use.
    std::string work(path_directory(final_name));
    work += "evoka.sav";
    const file_patch patches[] = {{0, header, sizeof header}, {at, index, sizeof index}};
    return copy_patched(source, work.c_str(), final_name, patches,
                        std::string(source) == final_name);
}
