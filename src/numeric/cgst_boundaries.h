// The boundaries of a convolutional group sequential test of K stages, computed numerically:
// without a response each stage's -2 ln p is chi-square with 2 degrees of freedom, so the
// density of the running sum S_k among the tests still going is the previous stage's density,
// cut to its continuation region (C_k, A_k), convolved with that of one stage. Functions of their
// arguments only; any thread.
#pragma once

#include "numeric/sequential_test.h"

// How the lower (no response) boundaries are chosen.
struct cgst_futility {
    // The chance without a response that the test ends "no response" by the end of stage k,
    // at the fraction t = k / K of the test, read off the points (t, chance) given, linearly
    // between them, from (0, 0) and up to (1, 1 - alpha), where the last stage decides; points
    // in rising t below 1, chances rising, at most cgst_max_stages of them.
    int points;
    double t[cgst_max_stages];
    double chance[cgst_max_stages];
};
// The futility rule read off the published 5-stage design: the chance without a response of
// ending "no response" by the end of each of its first four stages, as its lower boundaries
// give it (0.1 after the first; see cgst_lower_spending).
const cgst_futility& cgst_published_futility();

// A design of `stages` stages (2 .. cgst_max_stages) with false-positive rate alpha spent
// evenly, alpha / stages at each stage: A_k is chosen so that the chance without a response of
// first reaching A_k at stage k is that share. The lower boundaries come from `lower` when it is
// not nullptr (C_1 .. C_{K-1}; C_K = A_K), else from the futility rule. Step h in the sum.
// 0, or 1 (out emptied, no stage) for arguments out of range or a stage whose continuation
// region would be empty.
int cgst_make_design(int stages, double alpha, const double* lower, const cgst_futility& futility,
                     cgst_design& out, double h = 1e-3);

// The chance without a response that the test first ends "no response" at each stage, into
// spent[stages] (the last stage's is everything that was left). Returns their sum.
double cgst_lower_spending(const cgst_design& d, double* spent, double h = 1e-3);
