// The BIN file's header and records, their writer and their reader.
#include "datafiles/bin_file.h"

#include <cstring>
#include <vector>

#include "datafiles/le.h"
#include "datafiles/simulated_mark.h"
#include "datafiles/token_file.h"
#include "platform/file_io.h"

namespace {

// Six bytes with the zero counted in, so the comparison in bin_open_read also refuses a file that
// begins "EVOKA" followed by another character.
constexpr unsigned char bin_magic[6] = {'E', 'V', 'O', 'K', 'A', 0};

// The parameter block goes through the ABR header image, which holds it at ah_params.
void put_params(unsigned char* field, const abr_params& p) {
    // The block must reach at least 132 + 376 = 508 bytes. The header scalars lie below offset
    // 132, so those of the empty abr_header stay out of the copy.
    unsigned char block[token_block_bytes] = {};
    abr_encode_header(block, abr_header{}, p);
    std::memcpy(field, block + ah_params, abr_param_bytes);
}

void get_params(const unsigned char* field, abr_params& p) {
    unsigned char block[token_block_bytes] = {};
    std::memcpy(block + ah_params, field, abr_param_bytes);
    abr_header ignored{};
    abr_decode_header(block, ignored, p);
}

// Returns 1 for a failed seek and for a short write alike. Writing in place leaves the bytes after
// the range as they are, which lets the header be rewritten in front of existing records.
int write_at(int handle, int64_t offset, const void* bytes, std::size_t count) {
    if (file_seek(handle, offset) != 0) return 1;
    return file_write(handle, bytes, count) == count ? 0 : 1;
}

int write_header(int handle, const bin_header& h) {
    unsigned char image[bin_header_bytes];
    bin_encode_header(image, h);
    return write_at(handle, 0, image, sizeof image);
}

}  // namespace

void bin_encode_header(unsigned char* b, const bin_header& h) {
    // Clearing first gives the gaps between fields (6-7, 14-15, 34-35) and an absent simulated
    // mark a fixed value of zero.
    std::memset(b, 0, bin_header_bytes);
    std::memcpy(b, bin_magic, sizeof bin_magic);
    le_put_i16(b + bh_fixed_bytes, bin_fixed_bytes);
    // Derived from N: 512 points give 70 + 16 x 512 = 8262. bin_open_read works the size out again
    // and refuses a file where the two differ.
    le_put_i32(b + bh_record_bytes, static_cast<int32_t>(bin_record_bytes(h.size)));
    le_put_i32(b + bh_rate, h.rate);
    le_put_i32(b + bh_size, h.size);
    le_put_i16(b + bh_two, 2);
    if (h.simulated) le_put_text(b + bh_simulated, 4, simulated_short_mark);
    le_put_i16(b + bh_list_type, h.list_type);
    le_put_i16(b + bh_list_items, h.list_items);
    le_put_text(b + bh_list_name, bin_list_name_bytes, field_text(h.list_name));
    le_put_i16(b + bh_records, h.records);
    le_put_f32(b + bh_gain, h.gain);
    le_put_text(b + bh_test_date, abr_text_bytes, field_text(h.test_date));
    le_put_i16(b + bh_run_time, h.run_time);
    le_put_i16(b + bh_version, h.version);
    le_put_i16(b + bh_sweeps, h.sweeps);
    abr_encode_patient(b + bh_patient, h.patient);
    for (int i = 0; i < 6; ++i)
        le_put_f32(b + bh_sensitivities + 4 * i, h.sensitivities[i]);
    put_params(b + bh_params, h.params);
}

// Takes the values as they stand, without range checks. The magic and the two stored sizes are not
// decoded, so bin_open_read tests them on the image itself.
void bin_decode_header(const unsigned char* b, bin_header& h) {
    h.rate = le_get_i32(b + bh_rate);
    h.size = le_get_i32(b + bh_size);
    h.simulated =
        static_cast<int16_t>(has_simulated_mark(b + bh_simulated, 4, simulated_short_mark));
    h.list_type = le_get_i16(b + bh_list_type);
    h.list_items = le_get_i16(b + bh_list_items);
    le_get_text(h.list_name, b + bh_list_name, bin_list_name_bytes);
    h.records = le_get_i16(b + bh_records);
    h.gain = le_get_f32(b + bh_gain);
    le_get_text(h.test_date, b + bh_test_date, abr_text_bytes);
    h.run_time = le_get_i16(b + bh_run_time);
    h.version = le_get_i16(b + bh_version);
    h.sweeps = le_get_i16(b + bh_sweeps);
    abr_decode_patient(b + bh_patient, h.patient);
    for (int i = 0; i < 6; ++i)
        h.sensitivities[i] = le_get_f32(b + bh_sensitivities + 4 * i);
    get_params(b + bh_params, h.params);
}

void bin_encode_record(unsigned char* f, const bin_record& r) {
    std::memset(f, 0, bin_fixed_bytes);
    // bin_decode_record lists the same seven fields in the same order. A change to one list alone
    // would swap values without any error.
    const float values[7] = {r.signal_freq,     r.masker_freq,     r.signal_level, r.masker_level,
                             r.signal_duration, r.masker_duration, r.signal_start};
    for (int i = 0; i < 7; ++i)
        le_put_f32(f + br_values + 4 * i, values[i]);
    le_put_i16(f + br_sweeps, r.sweeps);
    le_put_i16(f + br_item, r.item);
    le_put_f32(f + br_W_A, r.W_A);
    for (int i = 0; i < bin_mark_count; ++i)
        le_put_i16(f + br_marks + 2 * i, r.marks[i]);
}

void bin_decode_record(const unsigned char* f, bin_record& r) {
    float* values[7] = {&r.signal_freq,     &r.masker_freq,     &r.signal_level, &r.masker_level,
                        &r.signal_duration, &r.masker_duration, &r.signal_start};
    for (int i = 0; i < 7; ++i)
        *values[i] = le_get_f32(f + br_values + 4 * i);
    r.sweeps = le_get_i16(f + br_sweeps);
    r.item = le_get_i16(f + br_item);
    r.W_A = le_get_f32(f + br_W_A);
    for (int i = 0; i < bin_mark_count; ++i)
        r.marks[i] = le_get_i16(f + br_marks + 2 * i);
}

// [SECTION] Writing

namespace {

// The file ends after the records its header counts: a record the disk took only in part leaves
// no torn bytes behind it.
void cut_to_count(bin_writer& w) {
    // With w.records not yet raised, this offset is the end of the last counted record: 3 records
    // of 512 points end at 638 + 3 x 8262 = 25424.
    file_truncate(w.handle, bin_record_offset(w.size, w.records));
    file_sync(w.handle);
}

}  // namespace

int bin_create(bin_writer& w, const char* name, const bin_header& h) {
    // The writer is marked closed before anything can fail, so after a refusal bin_write_record
    // and bin_finish return 1 instead of using an old handle. It counts from 0 whatever h.records
    // says.
    w = bin_writer{-1, 0, h.size};
    if (h.size < 1 || h.size > bin_max_points) return 1;
    const int handle = file_create(name);
    if (handle < 0) return 1;
    if (write_header(handle, h) != 0 || file_sync(handle) != 0) {
        file_close(handle);
        return 1;
    }
    w.handle = handle;
    return 0;
}

int bin_write_record(bin_writer& w, bin_header& h, const bin_record& r, const float* A1,
                     const float* A2, const float* B1, const float* B2) {
    // The count is stored as int16, so 32767 records is the limit; one more would not fit the
    // header field.
    if (w.handle < 0 || w.records >= 32767) return 1;
    const int n = w.size;
    std::vector<unsigned char> bytes(static_cast<std::size_t>(bin_record_bytes(n)));
    bin_encode_record(bytes.data(), r);
    // File order is A1, A2, B1, B2, while abr_storage.sums holds A1, B1, A2, B2. The sums are
    // therefore taken through four pointers and not copied as one run.
    const float* sums[4] = {A1, A2, B1, B2};
    for (int s = 0; s < 4; ++s)
        for (int i = 0; i < n; ++i)
            le_put_f32(bytes.data() + br_sums + 4 * (static_cast<std::size_t>(s) * n + i),
                       sums[s][i]);
    // The record is synced before the header that counts it is written. In the opposite order a
    // crash could leave a count that includes a record not yet on the disk.
    if (write_at(w.handle, bin_record_offset(n, w.records), bytes.data(), bytes.size()) != 0 ||
        file_sync(w.handle) != 0) {
        cut_to_count(w);
        return 1;
    }
    // Only a record that is on the disk is counted in the header.
    h.records = static_cast<int16_t>(w.records + 1);
    if (write_header(w.handle, h) != 0 || file_sync(w.handle) != 0) {
        // The header on the disk may already carry the new count here. The file is still cut to
        // the old one, and bin_open_read goes by whichever is smaller, the count or the whole
        // records present.
        h.records = static_cast<int16_t>(w.records);
        cut_to_count(w);
        return 1;
    }
    ++w.records;
    return 0;
}

// Writes h a last time, so values known only at the end of the list, such as the run time, must be
// set in it before the call.
int bin_finish(bin_writer& w, bin_header& h) {
    if (w.handle < 0) return 1;
    h.records = static_cast<int16_t>(w.records);
    int failed = write_header(w.handle, h);
    // Joined with |= so that a failed step does not skip the later ones: the handle is closed in
    // any case, and the failure is still returned.
    failed |= file_truncate(w.handle, bin_record_offset(w.size, w.records));
    failed |= file_sync(w.handle);
    failed |= file_close(w.handle);
    w.handle = -1;
    return failed ? 1 : 0;
}

// [SECTION] Reading

const char* bin_refusal_text(int refusal) {
    switch (refusal) {
        case BIN_OK: return "";
        case BIN_NOT_REGULAR: return "is not a regular file.";
        case BIN_NOT_BIN: return "is not a BIN file.";
        case BIN_SHORT: return "is too short for a BIN file.";
        case BIN_BAD_LAYOUT: return "has a BIN layout this program cannot read.";
        default: return "could not be opened.";
    }
}

int bin_open_read(bin_reader& f, const char* name) {
    f.handle = -1;
    f.held = 0;
    file_refusal why = file_opened;
    const int handle = file_open_regular(name, 0, why);
    if (handle < 0) return why == file_not_regular ? BIN_NOT_REGULAR : BIN_CANNOT_OPEN;
    unsigned char image[bin_header_bytes] = {};
    const std::size_t got = file_read(handle, image, sizeof image);
    int refusal = BIN_OK;
    // The magic is judged before the length: a 3-byte file is BIN_NOT_BIN, while a 100-byte file
    // with the right start is BIN_SHORT.
    if (got < sizeof bin_magic || std::memcmp(image, bin_magic, sizeof bin_magic) != 0)
        refusal = BIN_NOT_BIN;
    else if (got < sizeof image)
        refusal = BIN_SHORT;
    if (refusal == BIN_OK) {
        bin_decode_header(image, f.header);
        const int n = f.header.size;
        // Later code relies on these limits: N of at least 1 keeps the record size above zero for
        // the division below, its upper bound limits the read buffers, and a negative count would
        // make held negative.
        if (le_get_i16(image + bh_fixed_bytes) != bin_fixed_bytes || n < 1 || n > bin_max_points ||
            le_get_i32(image + bh_record_bytes) != bin_record_bytes(n) || f.header.records < 0 ||
            f.header.rate <= 0)
            refusal = BIN_BAD_LAYOUT;
    }
    if (refusal != BIN_OK) {
        file_close(handle);
        return refusal;
    }
    // A file cut short (a crash while a record was written) holds fewer whole records.
    const int64_t size = file_size(handle);
    // For 512 points, a count of 3 and a 20000-byte file, room is 19362 and 19362 / 8262 gives 2
    // whole records, so held is 2. A file with no bytes past the header gives 0.
    const int64_t room = size > bin_header_bytes ? size - bin_header_bytes : 0;
    const int64_t whole = room / bin_record_bytes(f.header.size);
    f.held = static_cast<int>(whole < f.header.records ? whole : f.header.records);
    // Stored only after the checks have passed; from here the caller owns the handle until
    // bin_close_read.
    f.handle = handle;
    return BIN_OK;
}

int bin_read_record(bin_reader& f, int i, bin_record& r, float* sums) {
    // Cleared before the checks, so a failed call leaves r all zero; sums is then left untouched.
    r = bin_record{};
    if (f.handle < 0 || i < 0 || i >= f.held) return 1;
    const int n = f.header.size;
    // Without sums only the 70 fixed bytes are read, which keeps listing the items cheap.
    std::vector<unsigned char> bytes(
        static_cast<std::size_t>(sums ? bin_record_bytes(n) : bin_fixed_bytes));
    if (file_seek(f.handle, bin_record_offset(n, i)) != 0 ||
        file_read(f.handle, bytes.data(), bytes.size()) != bytes.size())
        return 1;
    bin_decode_record(bytes.data(), r);
    // The four sums follow one another without gaps, N floats each, so B1 begins at sums[2 * N].
    if (sums)
        for (std::size_t k = 0; k < 4 * static_cast<std::size_t>(n); ++k)
            sums[k] = le_get_f32(bytes.data() + br_sums + 4 * k);
    return 0;
}

// A second call does nothing more, as the handle is already -1. With held at 0, bin_read_record
// then refuses every index; the decoded header stays readable.
void bin_close_read(bin_reader& f) {
    if (f.handle >= 0) file_close(f.handle);
    f.handle = -1;
    f.held = 0;
}
