// The stimulus file reader: header fields through the little-endian helpers, whole blocks only,
// every count checked against the buffer before it is used.
#include "stimulus/stimulus_file.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "datafiles/le.h"
#include "datafiles/token_file.h"
#include "platform/file_io.h"

namespace {

constexpr int block_bytes = stim_file_block_samples * 2;

// Bytes of the blocks in transit; n is at most the stimulus buffer, read in chunks.
unsigned char chunk[64 * block_bytes];

}  // namespace

int stim_file_read(const char* path, int n, int16_t* out, stim_file_info* info) {
    stim_file_info got{};
    if (info) *info = got;
    if (n < 0) n = 0;
    if (!path || !path[0]) return SFILE_OPEN;
    file_refusal refusal = file_opened;
    const int handle = file_open_regular(path, 0, refusal);  // never waits on a FIFO or device
    if (handle < 0) return SFILE_OPEN;

    unsigned char header[stim_file_header_bytes];
    if (file_read(handle, header, sizeof header) != sizeof header) {
        file_close(handle);
        return SFILE_OPEN;
    }
    if (le_get_i16(header + sfh_magic) != token_magic) {
        file_close(handle);
        return SFILE_NO_MAGIC;
    }
    got.blocks = le_get_i16(header + sfh_blocks);
    const unsigned exponent = static_cast<uint16_t>(le_get_i16(header + sfh_exponent));
    got.rate = le_get_i16(header + sfh_mantissa) * std::pow(10.0, static_cast<double>(exponent));
    if (info) *info = got;
    if (got.blocks < 0) {
        file_close(handle);
        return SFILE_DAMAGED;
    }

    const int blocks = std::min(got.blocks, n / stim_file_block_samples);
    const int chunk_blocks = static_cast<int>(sizeof chunk / block_bytes);
    int done = 0;
    while (done < blocks) {
        const int count = std::min(chunk_blocks, blocks - done);
        const std::size_t bytes = static_cast<std::size_t>(count) * block_bytes;
        if (file_read(handle, chunk, bytes) != bytes) {
            file_close(handle);
            return SFILE_DAMAGED;
        }
        le_get_words(out + static_cast<std::size_t>(done) * stim_file_block_samples, chunk,
                     bytes / 2);
        done += count;
    }
    file_close(handle);
    got.samples_read = done * stim_file_block_samples;
    std::fill(out + got.samples_read, out + n, int16_t{0});
    if (info) *info = got;
    return SFILE_OK;
}
