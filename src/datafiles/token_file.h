// The token-file container: a file of 512-byte blocks holding a typed header block, Nr records
// of W 16-bit words, an index block and one header block per record. It knows nothing of what
// the records mean; the ABR result file is one kind of token file.
// An open token_file belongs to the code that opened it (UI thread) and is released by tclose.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr int token_block_bytes = 512;
inline constexpr int token_header_bytes = 512;
inline constexpr int token_index_bytes = 226;
inline constexpr int token_rechdr_bytes = 202;
inline constexpr int token_name_bytes = 256;   // the whole path, so the file can be found again
inline constexpr int token_max_words = 16384;  // W above this is refused: no buffer holds it
inline constexpr int token_words_per_block = token_block_bytes / 2;

inline constexpr int16_t token_magic = -32000;
inline constexpr int16_t token_second_magic = 11111;

// Header block offsets (bytes).
inline constexpr int th_data_blocks = 10;  // int16 Nd
inline constexpr int th_one = 116;         // int32, 1
inline constexpr int th_word_120 = 120;    // int16, 3 (free for the file kind)
inline constexpr int th_word_122 = 122;    // int16, 1 (free for the file kind)
inline constexpr int th_magic = 124;       // int16 -32000
inline constexpr int th_magic2 = 126;      // int16 11111
inline constexpr int th_type = 128;        // text[128]
inline constexpr int th_type_bytes = 128;
inline constexpr int th_word_256 = 256;  // int16, 1
inline constexpr int th_ones = 258;      // 14 x int32, each 1
inline constexpr int th_ones_count = 14;

// Index block offsets.
inline constexpr int ti_records = 0;  // int16 Nr
inline constexpr int ti_words = 2;    // int16 W
inline constexpr int ti_word_4 = 4;   // int16, not set
inline constexpr int ti_current = 6;  // int16, the record last written
inline constexpr int ti_label1 = 8;   // text[6]
inline constexpr int ti_label2 = 14;  // text[6]
inline constexpr int ti_label3 = 20;  // text[6]
inline constexpr int ti_label_bytes = 6;
inline constexpr int ti_comment = 26;  // text[82]
inline constexpr int ti_comment_bytes = 82;
inline constexpr int ti_free = 108;  // 118 bytes for the file kind

// Record header offsets.
inline constexpr int tr_number = 0;       // int16 record number
inline constexpr int tr_first_block = 2;  // int32 first data block
inline constexpr int tr_int_6 = 6;        // int32, 0
inline constexpr int tr_free = 10;        // 26 bytes for the file kind
inline constexpr int tr_int_36 = 36;      // int32, 0
inline constexpr int tr_name = 40;        // text[42]
inline constexpr int tr_name_bytes = 42;
inline constexpr int tr_comment = 82;  // text[82]
inline constexpr int tr_comment_bytes = 82;
inline constexpr int tr_ints_164 = 164;  // 3 x int32, 0
inline constexpr int tr_word_176 = 176;  // int16, 0
inline constexpr int tr_free_178 = 178;  // 24 bytes for the file kind

struct token_file {
    int handle;                                // platform file handle
    char name[token_name_bytes];               // as given to tcreate or topen, cut to fit
    unsigned char header[token_header_bytes];  // image of block 0
    unsigned char index[token_index_bytes];    // image of the index block
    unsigned char rechdr[token_rechdr_bytes];  // image of the current record header
    const int16_t* last_data;                  // the buffer of the last twrite_record
    int last_record;                           // its record number
    bool writable;                             // made by tcreate: synced when closed
    bool failed;  // a seek or write of a written file failed: it is not whole
};

// Creates or truncates the file and sets the three images to a new file's values; nullptr when
// the file cannot be created. Prints nothing.
token_file* tcreate(const char* name);
// Opens a regular file read-only and reads its header, its index and (when the current record is
// above 0) that record's header; nullptr when it cannot be opened or has no container magic.
token_file* topen(const char* name);
// Closes the file (forcing a written one onto the disk first) and releases the record. 0; 1 when
// the file was written and any of its writes, the sync or the close failed (its contents are
// then not to be trusted).
int tclose(token_file* file);

// Lays the file out for Nr records of W words as the index image says: sets Nd, writes header
// and index and reserves the whole file. Failures are reported on standard error ("tinit: ...")
// and standard output (disk space); nothing is undone. Every failed write marks the file failed.
void tinit(token_file& file);

void twrite_header(token_file& file);
void tread_index(token_file& file);
void twrite_index(token_file& file);
void tread_rechdr(int record, token_file& file);
void twrite_rechdr(int record, token_file& file);

// Move the B = (W + 255) / 256 whole blocks of the current record (its first block is in the
// record-header image) from or to words, which holds capacity words. Returns the bytes moved;
// 0, moving nothing, when W is outside 1..token_max_words or B x 256 words exceed capacity. A
// read that meets the end of the file leaves zeros in the rest of the buffer.
long tread_data(int16_t* words, std::size_t capacity, token_file& file);
long twrite_data(const int16_t* words, std::size_t capacity, token_file& file);

// Reads record header r, then its data; -1 for r <= 0 (nothing read), else as tread_data.
long tread_record(int16_t* words, std::size_t capacity, int record, token_file& file);
// Numbers the record-header image for r, makes r the current record and writes the index, the
// record header and the data; 0 for r < 1 (nothing written), else as twrite_data.
long twrite_record(const int16_t* words, std::size_t capacity, int record, token_file& file);

// Fields of the images.
int token_data_blocks(const token_file& file);  // Nd
int token_records(const token_file& file);      // Nr
int token_words(const token_file& file);        // W
int token_current_record(const token_file& file);
// B for W words; 0 when W is not a usable record size (below 1 or above token_max_words).
int token_blocks_per_record(int words);
void token_set_layout(token_file& file, int records, int words);
void token_set_type(token_file& file, const char* type);
// The type text of the header (at most 127 characters).
void token_type(const token_file& file, char* out, std::size_t capacity);
