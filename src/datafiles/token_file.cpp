// The token-file container: block images, layout and record transfer.
#include "datafiles/token_file.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "base/text_field.h"
#include "datafiles/le.h"
#include "platform/file_io.h"

namespace {

// Bytes of one record in transit between words and the file.
unsigned char record_bytes[token_max_words * 2];

// Blocks count from 0, the header. The 64-bit type keeps the product from overflowing int.
int64_t block_offset(int64_t block) {
    return block * token_block_bytes;
}

// Fills the three images in memory only; nothing reaches the file until tinit or one of the write
// functions.
void init_images(token_file& f) {
    std::memset(f.header, 0, sizeof f.header);
    std::memset(f.index, 0, sizeof f.index);
    std::memset(f.rechdr, 0, sizeof f.rechdr);
    le_put_i32(f.header + th_one, 1);
    le_put_i16(f.header + th_word_120, 3);
    le_put_i16(f.header + th_word_122, 1);
    le_put_i16(f.header + th_magic, token_magic);
    le_put_i16(f.header + th_magic2, token_second_magic);
    le_put_i16(f.header + th_word_256, 1);
    for (int i = 0; i < th_ones_count; ++i)
        le_put_i32(f.header + th_ones + 4 * i, 1);

    le_put_i16(f.index + ti_records, 0);
    le_put_i16(f.index + ti_words, 256);
    le_put_i16(f.index + ti_current, 0);
    le_put_text(f.index + ti_label1, ti_label_bytes, "     ");
    le_put_text(f.index + ti_label2, ti_label_bytes, "     ");
    le_put_text(f.index + ti_label3, ti_label_bytes, "     ");
    le_put_text(f.index + ti_comment, ti_comment_bytes, " ");

    le_put_i16(f.rechdr + tr_number, 1);
    le_put_i32(f.rechdr + tr_first_block, 1);
}

// Takes over the handle: it is closed here when the allocation fails and by tclose otherwise, so
// callers just return on null.
token_file* new_record(int handle, const char* name, bool writable) {
    auto* f = new (std::nothrow) token_file{};
    if (!f) {
        file_close(handle);
        return nullptr;
    }
    f->handle = handle;
    copy_text(f->name, name);
    f->writable = writable;
    return f;
}

// A block the file does not (fully) hold reads as zeros, so an image never keeps what an
// earlier read left in it.
void read_block(token_file& f, int64_t block, unsigned char* image, std::size_t bytes) {
    std::size_t got = 0;
    if (file_seek(f.handle, block_offset(block)) == 0) got = file_read(f.handle, image, bytes);
    std::memset(image + got, 0, bytes - got);
}

// Sets failed and never clears it, so one lost write among many still shows in the result of
// tclose.
void write_block(token_file& f, int64_t block, const unsigned char* image, std::size_t bytes) {
    if (file_seek(f.handle, block_offset(block)) != 0 || file_write(f.handle, image, bytes) < bytes)
        f.failed = true;
}

// The record's words in whole blocks, or 0 when W or the buffer does not allow a transfer.
std::size_t transfer_words(const token_file& f, std::size_t capacity) {
    // Whole blocks move, so the buffer must cover the rounded size: a record of 300 words takes 2
    // blocks and needs room for 2 x token_words_per_block words, not 300. A word count out of
    // range gives 0 blocks and so no transfer.
    int blocks = token_blocks_per_record(token_words(f));
    std::size_t words = static_cast<std::size_t>(blocks) * token_words_per_block;
    return words <= capacity ? words : 0;
}

}  // namespace

// The new file is still empty on return. Set the layout and type next, then call tinit, then write
// records: until tinit has set the data block count the index would be written to block 1, where
// the first record's data belongs.
token_file* tcreate(const char* name) {
    int handle = file_create(name);
    if (handle < 0) return nullptr;
    token_file* f = new_record(handle, name, true);
    if (f) init_images(*f);
    return f;
}

token_file* topen(const char* name) {
    file_refusal refusal;
    int handle = file_open_regular(name, 0, refusal);
    if (handle < 0) return nullptr;
    token_file* f = new_record(handle, name, false);
    if (!f) return nullptr;
    // A file shorter than the header passes as long as it reaches the end of the magic.
    if (file_read(handle, f->header, sizeof f->header) < th_magic + 2 ||
        le_get_i16(f->header + th_magic) != token_magic) {
        tclose(f);
        return nullptr;
    }
    // The order matters: the index lies behind the data blocks counted in the header, and the
    // current record is named in the index.
    tread_index(*f);
    if (token_current_record(*f) > 0) tread_rechdr(token_current_record(*f), *f);
    return f;
}

// Collects failures from earlier writes, the sync and the close, and frees the object in every
// case. For a file opened by topen the result is 0 even if closing fails, as nothing written can
// be lost.
int tclose(token_file* f) {
    if (!f) return 0;
    bool failed = f->failed;
    if (f->writable && file_sync(f->handle) != 0) failed = true;
    if (file_close(f->handle) != 0) failed = true;
    failed = failed && f->writable;
    delete f;
    return failed ? 1 : 0;
}

// Lays the file out as header, data, index and record headers. For 10 records of 300 words the
// data takes 20 blocks, 1 to 20, the index is block 21 and the record headers are 22 to 31. Later
// errors do not stop the remaining writes; they are gathered in failed.
void tinit(token_file& f) {
    int records = token_records(f);
    int64_t nd = static_cast<int64_t>(records) * ((token_words(f) + 255) / 256);
    le_put_i16(f.header + th_data_blocks, static_cast<int>(nd));
    nd = token_data_blocks(f);  // what the file will say, so every block lands where it reads
    if (file_seek(f.handle, 0) != 0) {
        f.failed = true;
        std::fprintf(stderr, "tinit: lseek failed: %s\n", file_error_text());
    } else if (file_write(f.handle, f.header, sizeof f.header) < sizeof f.header) {
        f.failed = true;
        std::fprintf(stderr, "tinit: error writing header: %s\n", file_error_text());
    }
    if (file_seek(f.handle, block_offset(nd + 1)) != 0) {
        f.failed = true;
        std::fprintf(stderr, "tinit: lseek failed: %s\n", file_error_text());
    } else if (file_write(f.handle, f.index, sizeof f.index) < sizeof f.index) {
        f.failed = true;
    }
    // The last record header goes out as a whole zero-padded block, which stretches the file to
    // its full length at once and so shows early when the disk has no room.
    unsigned char last[token_block_bytes] = {};
    std::memcpy(last, f.rechdr, sizeof f.rechdr);
    if (file_seek(f.handle, block_offset(nd + records + 1)) != 0 ||
        file_write(f.handle, last, sizeof last) < sizeof last) {
        f.failed = true;
        std::printf("not enough contiguous free disk space\n");
    }
}

// Changes made to the header image after tinit reach the file only through this call or another
// tinit.
void twrite_header(token_file& f) {
    write_block(f, 0, f.header, sizeof f.header);
}

void tread_index(token_file& f) {
    read_block(f, token_data_blocks(f) + 1, f.index, sizeof f.index);
}
void twrite_index(token_file& f) {
    write_block(f, token_data_blocks(f) + 1, f.index, sizeof f.index);
}

// Records count from 1; r = 0 would address the index block.
void tread_rechdr(int r, token_file& f) {
    read_block(f, static_cast<int64_t>(token_data_blocks(f)) + 1 + r, f.rechdr, sizeof f.rechdr);
}
void twrite_rechdr(int r, token_file& f) {
    write_block(f, static_cast<int64_t>(token_data_blocks(f)) + 1 + r, f.rechdr, sizeof f.rechdr);
}

// Returns bytes, not words. What the file does not hold is filled with zeros, so after a short
// read words still has whole blocks of defined values. A result of 0 is either a refused transfer,
// with words untouched, or nothing read, with words zeroed. The transit buffer is shared by all
// files, so transfers must not run at the same time.
long tread_data(int16_t* words, std::size_t capacity, token_file& f) {
    std::size_t count = transfer_words(f, capacity);
    if (count == 0) return 0;
    std::size_t bytes = 0;
    // Block 0 is the header: a record never starts there (a missing record header reads as 0).
    int32_t first = le_get_i32(f.rechdr + tr_first_block);
    if (first >= 1 && file_seek(f.handle, block_offset(first)) == 0)
        bytes = file_read(f.handle, record_bytes, count * 2);
    std::memset(record_bytes + bytes, 0, count * 2 - bytes);
    le_get_words(words, record_bytes, count);
    return static_cast<long>(bytes);
}

// Writes where the record header image points, so that image must describe the intended record
// first; twrite_record sees to this.
long twrite_data(const int16_t* words, std::size_t capacity, token_file& f) {
    std::size_t count = transfer_words(f, capacity);
    if (count == 0) return 0;
    le_put_words(record_bytes, words, count);
    if (file_seek(f.handle, block_offset(le_get_i32(f.rechdr + tr_first_block))) != 0) {
        f.failed = true;
        return 0;
    }
    std::size_t written = file_write(f.handle, record_bytes, count * 2);
    if (written < count * 2) f.failed = true;
    return static_cast<long>(written);
}

// Replaces the record header image in f, which tread_data then uses to find the data. -1 tells a
// bad record number from an empty read.
long tread_record(int16_t* words, std::size_t capacity, int r, token_file& f) {
    if (r <= 0) return -1;
    tread_rechdr(r, f);
    return tread_data(words, capacity, f);
}

// Updates the index and the record header before the data, since twrite_data takes its position
// from the header image. Only the address of words is kept in last_data, not a copy.
long twrite_record(const int16_t* words, std::size_t capacity, int r, token_file& f) {
    if (r < 1) return 0;
    f.last_data = words;
    f.last_record = r;
    int blocks = (token_words(f) + 255) / 256;
    le_put_i16(f.rechdr + tr_number, r);
    // Records lie back to back from block 1: with 2 blocks each, record 3 starts at block 5.
    le_put_i32(f.rechdr + tr_first_block, (r - 1) * blocks + 1);
    le_put_i32(f.rechdr + tr_int_6, 0);
    // Makes this the current record, whose header topen loads when the file is opened again.
    le_put_i16(f.index + ti_current, r);
    twrite_index(f);
    twrite_rechdr(r, f);
    return twrite_data(words, capacity, f);
}

// This getter and those below decode the byte images directly, so there is no second copy of the
// numbers to keep in step.
int token_data_blocks(const token_file& f) {
    return le_get_i16(f.header + th_data_blocks);
}
int token_records(const token_file& f) {
    return le_get_i16(f.index + ti_records);
}
int token_words(const token_file& f) {
    return le_get_i16(f.index + ti_words);
}
int token_current_record(const token_file& f) {
    return le_get_i16(f.index + ti_current);
}

// Rounds up to whole blocks: 256 words take 1 block and 257 take 2.
int token_blocks_per_record(int words) {
    if (words < 1 || words > token_max_words) return 0;
    return (words + 255) / 256;
}

// Changes the index image only. Call it before tinit, because the place of the index and of every
// record follows from these two numbers; changing them later would leave written blocks where they
// are no longer looked for.
void token_set_layout(token_file& f, int records, int words) {
    le_put_i16(f.index + ti_records, records);
    le_put_i16(f.index + ti_words, words);
}

// Changes the header image only, so it belongs before tinit or needs twrite_header after it.
void token_set_type(token_file& f, const char* type) {
    le_put_text(f.header + th_type, th_type_bytes, type ? type : "");
}

void token_type(const token_file& f, char* out, std::size_t capacity) {
    le_get_text(out, capacity, f.header + th_type, th_type_bytes);
}
