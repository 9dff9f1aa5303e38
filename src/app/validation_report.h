// The figures of a validation run, row by row (a subject preset at a click level): for each stop
// rule the fraction of tests it ended before their maximum with its 95% interval, the sweeps it
// took and the residual noise at its stop; printed as a table and as CSV, and drawn as detection
// rate against level.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "app/validation_run.h"

struct validation_row {
    char preset[24];
    double nhl;
    int tests;   // tests that ran
    int failed;  // tests that could not run
    int detected[validation_rule_count];
    int absent[validation_rule_count];  // tests whose verdict with the rule was "No response"
    std::vector<double> sweeps[validation_rule_count];  // sweeps to the stop, detected tests
    std::vector<double> rn_nv[validation_rule_count];   // residual noise at the stop, every test
    std::vector<float> fixed[validation_fixed_max];     // Fsp at each fixed length, every test
};

// The figures of one rule of a row.
struct rule_figures {
    double rate;           // stops before the maximum / tests
    double low, high;      // its exact 95% interval
    double median_sweeps;  // over the detected tests; NaN when none
    double p90_sweeps;
    double median_rn_nv;  // over every test; NaN when none ran
    double absent_rate;   // verdict "No response" / tests
};

void row_add(validation_row& row, const validation_outcome& outcome);
rule_figures row_figures(const validation_row& row, int rule);

// What a run was made with, for the heading.
struct validation_heading {
    uint64_t seed;
    int no_response_tests;
    int detection_tests;
    const char* command;   // the command line as given
    const char* replayed;  // the folder of the sweep files played back; nullptr: none
};

// The table: program version, seed, command, settings, then one line per row and rule.
void print_table(std::FILE* out, const validation_heading& h,
                 const std::vector<validation_row>& rows);
// One fixed-length F-test beside the sequential test: for each fixed length its threshold, the
// (1 - alpha) point of the no-response row's Fsp there (at most alpha of those tests reach it),
// and the fraction of each detection row's tests that reach it; then per detection row the
// shortest length that detects at least as often as the sequential test, against that test's
// median sweeps. Nothing without fixed lengths or a no-response row.
void print_fixed_lengths(std::FILE* out, const std::vector<validation_row>& rows, double alpha);
// The same figures as CSV, one line per row and rule, with a header line.
void print_csv(std::FILE* out, const validation_heading& h,
               const std::vector<validation_row>& rows);

// Detection rate against level with its 95% intervals, one line per rule and subject, and
// below it the median sweeps to detection against level; drawn on the screen surface and
// written as a PNG. 0, or 1 when nothing could be drawn or written.
int plot_png(const char* file_name, const std::vector<validation_row>& rows);
