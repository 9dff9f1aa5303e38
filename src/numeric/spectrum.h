// The spectrum workspace and the routines that turn averages or 16-bit waveforms into power
// spectra calibrated in sound pressure, with the level conversions used around them.
// Owned by the UI thread: the workspace and these routines are used only from it.
#pragma once

#include <cstdint>

inline constexpr double reference_pressure = 2e-5;  // p0, Pa: 0 dB SPL

// The one workspace. After an analysis it holds the packed spectrum of the last transform (the
// `fast` layout) or, after `power_spectrum`, M/2 power values followed by what is left of the
// packed spectrum. Readers (the spectrum display, the calibration) use it until the next
// analysis replaces it.
struct spectrum_buffer {
    float* values;  // M + 2 values, all zero when allocated; nullptr when there is none
    int M;          // transform length: the smallest power of two >= the sweep length, 0 when none
    int capacity;   // values the allocation holds (>= M + 2)
};

extern spectrum_buffer spectrum;

// on = 1: (re)allocates the workspace for the current sweep length N (`settings.work.size`;
// M = 1 when N <= 1), zeroed, and returns M; 0 when memory is short (the previous workspace is
// gone then too). on = 0: frees it and returns 0.
int spectrum_workspace(int on);

// Frees the workspace: no spectrum is held (for tests).
void spectrum_reset();

// How the two sub-averages of a channel are combined.
enum average_combination {
    AVERAGE_SUM = 0,         // a + b
    AVERAGE_DIFFERENCE = 1,  // a - b
};

// The packed spectrum of an average: workspace[t] = a[t] / (sweeps per set x divisor) for the N
// points of the sweep (`settings.work.sweeps` sweeps per set), zeros up to M, then `fast`.
// Returns M/2, or 0 when there is no workspace or the transform refused (M < 2 or too long).
int spectrum_of_average(const float* a, float divisor);

// The same on a[t] + b[t] or a[t] - b[t] (combination: average_combination).
int spectrum_of_average(const float* a, const float* b, float divisor, int combination);

// The power spectrum of N 16-bit samples (zeros up to M). Returns M/2, or 0 as above.
int spectrum_of_samples(const int16_t* s);

// Converts the packed workspace in place into M/2 power values, each the mean-square pressure
// of its spectral line over p0 squared (10 log10 of it is dB SPL at the probe microphone), from
// `MP_sensitivity` and `AD_sensitivity`. Bin 0 holds DC and Nyquist together. Returns M/2, or 0
// without a workspace.
int power_spectrum();

// A squared magnitude in the workspace's packed units converted with the same scaling.
double power_from_square(double square);

// out[k] = sqrt(P[k]) for k < count (10^-40 where P[k] <= 10^-80); count is cut to M/2.
// Returns the number of values written.
int magnitude(float* out, int count);

// dB SPL of the power spectrum around frequency f (Hz, at `settings.work.rate`): the mean of
// bins k0 - w ... k0 + w, k0 the bin nearest f; the half-width drops to 0 where the window would
// leave the spectrum. -200 dB (10 log10 of 10^-20) is the floor, also for f outside the
// spectrum or without a workspace.
double spectral_level(double f, int w);

// One bin of the packed workspace.
struct bin_reading {
    float re;
    float im;
    double square;  // re^2 + im^2
};

// The packed pair of the bin nearest f (index 2 round(M f / rate)); bins 0 ... M/2. Returns 0,
// or 1 (reading untouched) without a workspace or for a bin outside it.
int bin_value(double f, bin_reading* reading);

// Level conversions, floored for values below 10^-40.
double db10(double x);            // 10 log10 x, or -400
double db20(double x);            // 20 log10 x, or -800
double spl_from_volts(double v);  // dB SPL at the probe microphone of v volts at its output
