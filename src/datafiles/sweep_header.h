// The sweep file's layout: the magics of its seven versions, the header of each version with the
// defaults of what an older one lacks, and the set records that follow the stimulus. Shared by
// the recording and playback code and the inspection tool. Pure decoding; any thread.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr int sweep_versions = 7;         // "SWP" 0, "SW1" 1 .. "SW6" 6
inline constexpr int sweep_written_version = 6;  // what the program writes
inline constexpr int sweep_header_max = 30;      // bytes of the longest header
inline constexpr int sweep_max_points = 16384;   // `size` above this is refused
inline constexpr int sweep_max_sweeps = 128;     // `sweeps` above this is refused

// The magic of a version ("SWP", "SW1" .. "SW6"), or nullptr outside 0 .. 6.
const char* sweep_magic(int version);
// The version whose magic equals the first 4 bytes read as a zero-terminated text; -1 for none.
int sweep_version_of(const unsigned char* first4);
// Bytes of the header of a version, the magic included: 10, 10, 18, 20, 20, 26, 30.
int sweep_header_bytes(int version);

// Defaults for what older headers lack.
inline constexpr int sweep_default_size = 2048;
inline constexpr int sweep_default_sweeps = 20;
inline constexpr int sweep_default_rate = 50000;
inline constexpr float sweep_sensitivity_before_v5 = 3267.7f;
inline constexpr float sweep_sensitivity_v5 = -8302.3f;

// A decoded header.
struct sweep_header {
    int version;
    float level;        // stimulus level, dB
    int single_stored;  // the single point as stored (before the decimation is applied)
    int size;           // points per sweep, 1 .. 16384
    int sweeps;         // sweeps per set, 1 .. 128
    int rate;           // Hz, above 0
    int decimation;     // 0 as written
    int channels;       // 1 A, 2 B, 3 both
    int gain_index;     // `EPA_AGN` index, as stored (0 before version 5)
    float sensitivity;  // signed input sensitivity, counts/V
};

// Why a header was refused.
enum sweep_header_fault {
    sweep_header_ok = 0,
    sweep_bad_magic,    // none of the seven magics
    sweep_short,        // the file ends inside the header
    sweep_bad_numbers,  // size, sweeps, rate or channels out of range; a level or sensitivity
                        // that is not a number, or a sensitivity of 0
};

// Decodes the header from the first n bytes of a file. 0 (sweep_header_ok) or the fault; the
// header is filled as far as it could be read.
int sweep_decode_header(const unsigned char* bytes, std::size_t n, sweep_header& h);
// Encodes a version-6 header into 30 bytes (the version field of h is not consulted).
void sweep_encode_header(unsigned char* bytes, const sweep_header& h);

// The single point playback uses: divided by the decimation when that is above 0, then limited
// to 0 .. size.
int sweep_single_point(const sweep_header& h);

// The number of channels a set record holds: 1 or 2.
int sweep_channel_count(const sweep_header& h);
// Where the stimulus starts (the header length) and where the first set record starts.
int sweep_stimulus_offset(const sweep_header& h);
int64_t sweep_first_set_offset(const sweep_header& h);
// Bytes of one set record: the sums of the recorded channels, the peak part (not in version 0),
// and the single-point values (version 3: 8 bytes; 4 and later: 2 x sweeps per channel).
int sweep_record_bytes(const sweep_header& h);
// The most bytes a set record of any valid header has.
inline constexpr int sweep_record_max = 2 * 4 * sweep_max_points + 16 + 2 * 2 * sweep_max_sweeps;

// One set record decoded. Channels not recorded and parts the version lacks are zero.
struct sweep_set {
    float* sums;          // 2 x size floats: A at [0, size), B at [size, 2 size)
    int16_t peaks[4];     // maximum A, minimum A, maximum B, minimum B
    int has_set_values;   // version 3: the set values at the single point were stored
    float set_values[2];  // those values, A and B
    int has_per_sweep;    // version 4 and later
    int16_t per_sweep[2][sweep_max_sweeps];
    int simulated;  // the peak part's spare bytes carry simulated_short_mark
};

// 1 when a record of sweep_record_bytes(h) bytes was recorded through the simulated card (its
// peak part's spare bytes carry simulated_short_mark), else 0.
int sweep_record_simulated(const unsigned char* record, const sweep_header& h);
// Decodes a record of sweep_record_bytes(h) bytes into set.
void sweep_decode_set(const unsigned char* record, const sweep_header& h, sweep_set& set);
// Encodes a version-6 record of the recorded channels: sums (2 x size, laid out as in
// sweep_set), the four peaks, the spare bytes after them (simulated_short_mark for a set
// recorded through the simulated card, else zeros) and the per-sweep values. Returns the bytes
// written.
int sweep_encode_set(unsigned char* record, const sweep_header& h, const float* sums,
                     const int16_t* peaks, const int16_t (*per_sweep)[sweep_max_sweeps],
                     int simulated);
