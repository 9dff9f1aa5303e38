// The latency norms the review screens draw and the peak suggestion searches by: wave V of
// clicks against level (mean and SD per level, interpolated between rows), the tone-burst latency
// model, and where waves I and III are sought before V. They come from one text file a clinic may
// replace with its own (norms.ini beside evoka.ini); the reader refuses a file it cannot use whole
// and says why. The functions of a table are pure; the loaded record is the UI thread's.
#pragma once

#include <cstddef>
#include <cstdio>

inline constexpr int norm_rows_max = 16;
inline constexpr int norm_source_bytes = 160;
inline constexpr const char* norms_file_name = "norms.ini";

struct click_norm_row {
    double level_nhl;   // dB nHL
    double latency_ms;  // mean wave V latency from stimulus onset
    double sd_ms;       // its standard deviation
};

struct norm_tables {
    int click_rows;                       // 0: no table (nothing read yet)
    click_norm_row click[norm_rows_max];  // by rising level
    char click_source[norm_source_bytes];
    // Tone bursts: tau = a + b c^(-L/100) (f / 1 kHz)^(-d) ms, L dB SPL; band: half width, ms.
    double tone_a, tone_b, tone_c, tone_d, tone_band_ms;
    char tone_source[norm_source_bytes];
    // Where the suggestion looks (ms): waves I and III before V, a peak's trough after it, and
    // how far a sub-average's peak may lie from the average's.
    double i_before_v[2], iii_before_v[2];
    double trough_ms;
    double agree_ms;
};

// The band of wave V at one level: mean +- 2 SD.
struct norm_band {
    int valid;  // 0: no norm (no table)
    double mean_ms, sd_ms;
    double low_ms, high_ms;  // mean -+ 2 SD
};

// Click wave V at level_nhl: linear between the rows around it; outside the table the nearest
// row (the band is drawn only over the table's own levels, click_norm_covers).
norm_band click_norm(const norm_tables& t, double level_nhl);
// 1 when the level lies within the click table's lowest and highest rows.
int click_norm_covers(const norm_tables& t, double level_nhl);
// The tone-burst model at frequency hz and level_spl, with its band of +- tone_band_ms.
norm_band tone_norm(const norm_tables& t, double hz, double level_spl);

// Reads a norms file from the stream into t. The whole file is checked first: on any line that
// cannot be used (unknown section or key, a number missing or out of range, levels not rising,
// too many rows) or a part missing, t stays as it was, message gets the line and the reason, and
// the result is 1. 0 when t was replaced.
int norms_read(std::FILE* file, norm_tables& t, char* message, std::size_t message_size);
// The same from a named file, found as the settings file is (the working folder, the program's
// folder, PATH); 2 when it cannot be opened (message says so).
int norms_read_file(const char* name, norm_tables& t, char* message, std::size_t message_size);

// The norms in force: read once by norms_load; empty (no band, no suggestion) until then or when
// the file was refused. UI thread.
extern norm_tables review_norms;
// Reads the named file (nullptr: norms_file_name) into review_norms; its refusal goes to
// standard error. 0, or the refusal of norms_read_file.
int norms_load(const char* name);
// The norms in force, read from norms_file_name at the first call (a refusal is said once).
const norm_tables& review_norms_in_force();
void review_norms_reset();
