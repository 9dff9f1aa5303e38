// The zero-phase band-pass filter of averaged waveforms and the gate through which the ABR test
// applies it. Owned by the UI thread.
#pragma once

// Filters the n values of b (n a power of two) in place with the real gain
// G(k) = 1 / (1 + H/k + (k/L)^16) on bin k, H = n hp and L = n lp (hp, lp: corners as fractions
// of the sampling rate; a corner <= 0 leaves its term out). First b[0] becomes the mean of its
// circular neighbours b[n-1] and b[1]; DC, Nyquist and the bins from `zero_phase_bins` on are
// removed. Returns 0, or FFT_BAD_LENGTH (b untouched, the transform's message on standard
// error) when n is not a length the FFT accepts.
int zero_phase_filter(float* b, int n, float hp, float lp);

// K, the number of bins the filter keeps (0 ... K-1): n/2 when L <= 0, else floor(4 L) within
// n/16 ... n/2.
int zero_phase_bins(int n, double L);

// What `apply_test_filter` did.
enum test_filter_result {
    TEST_FILTER_APPLIED = 0,
    TEST_FILTER_OFF = 1,       // Filter is "none", or neither corner is above 0
    TEST_FILTER_DISABLED = 2,  // a quality measure is Fsp: the notice was given, Filter is "none"
    TEST_FILTER_REFUSED = 3,   // n is not a length the FFT accepts; b untouched
};

// The test's filter gate: with Filter "zero-phase" and F1 or F2 above 0, filters the n values of
// b between F1 and F2 at the rate in use (`settings.work.rate`) unless AQM or PQM is Fsp; then
// it gives the two-line notice and sets Filter to "none" instead.
int apply_test_filter(float* b, int n);

// Where the gate's notice goes: a routine shown two lines of text. nullptr restores the default,
// which writes them to standard error (until the message box takes them over).
using filter_notice = void (*)(const char* line1, const char* line2);
void set_filter_notice(filter_notice notice);
