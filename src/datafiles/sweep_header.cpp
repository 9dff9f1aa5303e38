// Decoding and encoding of sweep-file headers and set records.
#include "datafiles/sweep_header.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "datafiles/le.h"
#include "datafiles/simulated_mark.h"

namespace {

// Translates the headers and set records of seven sweep-file versions between bytes and structs.
// The version found from the magic indexes the two tables here and decides which header fields are
// read and which keep defaults. The decoded header then fixes the record layout, so it must have
// been accepted before the offset, size and record functions are used with it. Records are walked
// in one order: sums, peak part, then the values at the single point. Encoding writes version 6
// alone.
constexpr const char* magics[sweep_versions] = {"SWP", "SW1", "SW2", "SW3", "SW4", "SW5", "SW6"};
// Each length is the end of the version's last field: version 2 ends after the rate, 14 + 4 = 18,
// and version 6 after the sensitivity, 26 + 4 = 30. Versions 3 and 4 share a header and differ in
// their records.
constexpr int header_bytes[sweep_versions] = {10, 10, 18, 20, 20, 26, 30};

// Field offsets, the same in every version that has the field.
constexpr int at_level = 4;
constexpr int at_single = 8;
constexpr int at_size = 10;
constexpr int at_sweeps = 12;
constexpr int at_rate = 14;
constexpr int at_decimation = 18;
constexpr int at_channels = 20;
constexpr int at_gain = 22;
constexpr int at_sensitivity = 26;

constexpr int peak_bytes = 16;
constexpr int at_spare = 8;  // in the peak part: 8 bytes after the four peaks
constexpr int spare_bytes = 8;

// channels is a bit mask, bit 0 for A and bit 1 for B, so 3 means both.
bool has_a(const sweep_header& h) {
    return (h.channels & 1) != 0;
}
bool has_b(const sweep_header& h) {
    return (h.channels & 2) != 0;
}

}  // namespace

const char* sweep_magic(int version) {
    return version >= 0 && version < sweep_versions ? magics[version] : nullptr;
}

// The fifth byte stays zero, so the text is terminated whatever was read. The fourth file byte
// must itself be zero, since "SW6" followed by another character equals no magic.
int sweep_version_of(const unsigned char* first4) {
    char text[5] = {};
    std::memcpy(text, first4, 4);
    for (int v = 0; v < sweep_versions; ++v)
        if (std::strcmp(text, magics[v]) == 0) return v;
    return -1;
}

int sweep_header_bytes(int version) {
    return version >= 0 && version < sweep_versions ? header_bytes[version] : 0;
}

// Lays down the defaults first and lets each newer version overwrite what it stores. A refused
// header may still hold the bad numbers, so the result must be checked before the fields are used.
int sweep_decode_header(const unsigned char* bytes, std::size_t n, sweep_header& h) {
    h = sweep_header{};
    h.version = -1;
    if (n < 4) return sweep_short;
    h.version = sweep_version_of(bytes);
    if (h.version < 0) return sweep_bad_magic;
    // The length is checked against the version's own header, which keeps every read below within
    // the n bytes.
    if (n < static_cast<std::size_t>(header_bytes[h.version])) return sweep_short;
    const int v = h.version;
    h.level = le_get_f32(bytes + at_level);
    h.single_stored = le_get_i16(bytes + at_single);
    h.size = sweep_default_size;
    h.sweeps = sweep_default_sweeps;
    h.rate = sweep_default_rate;
    h.channels = 3;
    h.sensitivity = sweep_sensitivity_before_v5;
    if (v >= 2) {
        h.size = le_get_i16(bytes + at_size);
        h.sweeps = le_get_i16(bytes + at_sweeps);
        h.rate = le_get_i32(bytes + at_rate);
    }
    if (v >= 3) h.decimation = le_get_i16(bytes + at_decimation);
    if (v >= 5) {
        h.channels = le_get_i16(bytes + at_channels);
        h.gain_index = le_get_i32(bytes + at_gain);
        // Version 5 has no sensitivity field and takes this fixed value; version 6 replaces it
        // with the stored one.
        h.sensitivity = sweep_sensitivity_v5;
    }
    if (v >= 6) h.sensitivity = le_get_f32(bytes + at_sensitivity);
    // The upper limits keep a record within sweep_record_max and the per-sweep values within their
    // 128 entries. The single point, decimation and gain index are not checked here;
    // sweep_single_point limits the first when it is used.
    if (h.size < 1 || h.size > sweep_max_points || h.sweeps < 1 || h.sweeps > sweep_max_sweeps ||
        h.rate < 1 || h.channels < 1 || h.channels > 3 || !std::isfinite(h.level) ||
        !std::isfinite(h.sensitivity) || h.sensitivity == 0)
        return sweep_bad_numbers;
    return sweep_header_ok;
}

void sweep_encode_header(unsigned char* bytes, const sweep_header& h) {
    std::memset(bytes, 0, sweep_header_max);
    // Copies the three letters only; the fourth byte keeps the zero from the memset, which
    // sweep_version_of needs to recognise the magic.
    std::memcpy(bytes, magics[sweep_written_version], 3);
    le_put_f32(bytes + at_level, h.level);
    le_put_i16(bytes + at_single, h.single_stored);
    le_put_i16(bytes + at_size, h.size);
    le_put_i16(bytes + at_sweeps, h.sweeps);
    le_put_i32(bytes + at_rate, h.rate);
    le_put_i16(bytes + at_decimation, h.decimation);
    le_put_i16(bytes + at_channels, h.channels);
    le_put_i32(bytes + at_gain, h.gain_index);
    le_put_f32(bytes + at_sensitivity, h.sensitivity);
}

// Stored point 900 with decimation 4 gives 225, and with a size of 200 that is limited to 200. The
// result can equal size, one past the last point, so it is not by itself a valid index.
int sweep_single_point(const sweep_header& h) {
    int single = h.single_stored;
    if (h.decimation > 0) single /= h.decimation;
    return std::clamp(single, 0, std::max(0, h.size));
}

int sweep_channel_count(const sweep_header& h) {
    return (has_a(h) ? 1 : 0) + (has_b(h) ? 1 : 0);
}

int sweep_stimulus_offset(const sweep_header& h) {
    return sweep_header_bytes(h.version);
}

// The stimulus is one 4-byte value per point: version 6 with 2048 points gives 30 + 8192 = 8222.
int64_t sweep_first_set_offset(const sweep_header& h) {
    return sweep_stimulus_offset(h) + 4 * static_cast<int64_t>(h.size);
}

// Must agree with the walk in sweep_decode_set. Version 6 with 2048 points, both channels and 20
// sweeps takes 16384 + 16 + 80 = 16480 bytes.
int sweep_record_bytes(const sweep_header& h) {
    const int channels = sweep_channel_count(h);
    int bytes = 4 * h.size * channels;
    if (h.version >= 1) bytes += peak_bytes;
    // Two floats, stored for both channels even when only one was recorded.
    if (h.version == 3) bytes += 8;
    if (h.version >= 4) bytes += 2 * h.sweeps * channels;
    return bytes;
}

// Version 0 has no peak part, so there is nothing to look at. Otherwise the peaks follow the sums
// of the recorded channels.
int sweep_record_simulated(const unsigned char* record, const sweep_header& h) {
    if (h.version < 1) return 0;
    const unsigned char* peaks =
        record + 4 * static_cast<std::size_t>(h.size) * sweep_channel_count(h);
    return has_simulated_mark(peaks + at_spare, spare_bytes, simulated_short_mark);
}

// set.sums must already point to room for 2 x size floats; the function fills it but does not
// allocate it.
void sweep_decode_set(const unsigned char* record, const sweep_header& h, sweep_set& set) {
    const int n = h.size;
    std::fill(set.sums, set.sums + 2 * n, 0.0f);
    std::memset(set.peaks, 0, sizeof set.peaks);
    std::memset(set.per_sweep, 0, sizeof set.per_sweep);
    set.has_set_values = 0;
    set.has_per_sweep = 0;
    set.set_values[0] = set.set_values[1] = 0;
    const unsigned char* p = record;
    for (int c = 0; c < 2; ++c) {
        // An unrecorded channel takes no bytes in the record, so p stays put. With B alone the
        // first sums land at index size and A's half stays zero.
        if (!(h.channels & (1 << c))) continue;
        for (int i = 0; i < n; ++i, p += 4)
            set.sums[c * n + i] = le_get_f32(p);
    }
    set.simulated = 0;
    if (h.version >= 1) {
        for (int k = 0; k < 4; ++k)
            set.peaks[k] = le_get_i16(p + 2 * k);
        set.simulated = sweep_record_simulated(record, h);
        p += peak_bytes;
    }
    if (h.version == 3) {
        set.has_set_values = 1;
        set.set_values[0] = le_get_f32(p);
        set.set_values[1] = le_get_f32(p + 4);
    }
    if (h.version >= 4) {
        set.has_per_sweep = 1;
        for (int c = 0; c < 2; ++c) {
            if (!(h.channels & (1 << c))) continue;
            for (int k = 0; k < h.sweeps; ++k, p += 2)
                set.per_sweep[c][k] = le_get_i16(p);
        }
    }
}

// Writes the peak part and the per-sweep values whatever h.version says, so the length matches
// sweep_record_bytes only for versions 4 and later. Both channels keep their places in sums and
// per_sweep even when one is skipped.
int sweep_encode_set(unsigned char* record, const sweep_header& h, const float* sums,
                     const int16_t* peaks, const int16_t (*per_sweep)[sweep_max_sweeps],
                     int simulated) {
    const int n = h.size;
    unsigned char* p = record;
    for (int c = 0; c < 2; ++c) {
        if (!(h.channels & (1 << c))) continue;
        for (int i = 0; i < n; ++i, p += 4)
            le_put_f32(p, sums[c * n + i]);
    }
    // Clears the spare bytes too; in a reused buffer an old mark would otherwise make a real
    // recording read as simulated.
    std::memset(p, 0, peak_bytes);
    for (int k = 0; k < 4; ++k)
        le_put_i16(p + 2 * k, peaks[k]);
    if (simulated) le_put_text(p + at_spare, spare_bytes, simulated_short_mark);
    p += peak_bytes;
    for (int c = 0; c < 2; ++c) {
        if (!(h.channels & (1 << c))) continue;
        for (int k = 0; k < h.sweeps; ++k, p += 2)
            le_put_i16(p, per_sweep[c][k]);
    }
    return static_cast<int>(p - record);
}
