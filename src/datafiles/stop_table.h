// The look-corrected thresholds of a stop rule: for every look of a test (after each set pair
// from Min_Sets to the maximum) the threshold its measure must reach, chosen on simulated tests
// without a response so that the whole test keeps a false-positive rate, with where they came
// from. A small text file written by evoka-validate --calibrate; the reader takes any bytes.
// Functions of their arguments only; any thread.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr int stop_table_max_looks = 1000;

// SPEND_END: a fixed-length test, one look at the end (min_sets = sets, the test's length); a
// comparison for the validation tool, which no test runs as its stop rule.
enum stop_spending { SPEND_EVEN = 0, SPEND_LATE = 1, SPEND_END = 2 };

struct stop_table {
    int measure;       // QM_FSP or QM_FMP
    int spending;      // SPEND_EVEN: one threshold for every look; SPEND_LATE: high early, low
                       // late; SPEND_END: one look at the end
    double alpha;      // the false-positive rate per test it was chosen for
    int min_sets;      // the first look, in set pairs
    int sets;          // the last look, the maximum of set pairs
    int sweeps;        // sweeps per set of the calibration
    double window[2];  // analysis window, ms
    double filter[2];  // zero-phase filter edges F1, F2, Hz (0: off)
    char weighting[8];
    int null_tests;                         // tests of the calibration
    uint64_t seed;                          // its seed
    int looks;                              // sets - min_sets + 1
    float threshold[stop_table_max_looks];  // by look, from min_sets on
};

// Reads a table from n bytes. 0, or 1 with the reason ("line 7: look 23 out of order") in
// error (always terminated); the table is then cleared.
int stop_table_parse(const char* bytes, std::size_t n, stop_table& out, char* error,
                     std::size_t error_size);
// The table as text (the reader reads it back to the same values), into out; the length it
// needs, which may exceed out_size (then out holds what fits, terminated).
std::size_t stop_table_format(const stop_table& t, char* out, std::size_t out_size);
// The threshold of look c (set pairs); 0 outside the table's looks.
float stop_table_threshold(const stop_table& t, int c);
// "even", "late" or "end".
const char* stop_spending_name(int spending);
