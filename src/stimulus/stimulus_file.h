// The stimulus file: a 512-byte header (the token file's: block count at byte 10, rate exponent
// and mantissa at 120 and 122, the magic -32000 at 124) followed by blocks of 256 16-bit
// samples at full scale. Only whole blocks are read.
#pragma once

#include <cstdint>

inline constexpr int stim_file_header_bytes = 512;
inline constexpr int stim_file_block_samples = 256;
inline constexpr int sfh_blocks = 10;     // int16, blocks that follow the header
inline constexpr int sfh_exponent = 120;  // uint16 e
inline constexpr int sfh_mantissa = 122;  // int16 m: rate = m x 10^e Hz
inline constexpr int sfh_magic = 124;     // int16 -32000

enum stim_file_result {
    SFILE_OK = 0,
    SFILE_OPEN = 1,      // cannot be opened, or shorter than its header
    SFILE_NO_MAGIC = 2,  // not a stimulus file
    SFILE_DAMAGED = 3,   // a negative block count, or fewer data bytes than the blocks to read
};

struct stim_file_info {
    int blocks;        // blocks the header announces
    double rate;       // m x 10^e, Hz (may be infinite for absurd exponents)
    int samples_read;  // whole blocks actually read x 256
};

// Reads the header and min(blocks, n / 256) blocks into out[0 .. n), zeroing the rest of the n
// samples; out holds at least n samples. On a refusal out may be partly written and info is
// filled as far as the header was read.
int stim_file_read(const char* path, int n, int16_t* out, stim_file_info* info);
