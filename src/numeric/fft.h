// The in-place real FFT pair: `fast` (forward) and `fsst` (inverse) on single-precision data.
// Call them from one thread at a time (the UI thread): the first call of a larger length than
// before extends the shared twiddle tables.
#pragma once

// Packed spectrum layout of n values (n a power of two): element 0 holds X[0] (DC), element 1
// holds X[n/2] (Nyquist), and for k = 1 ... n/2 - 1 elements 2k and 2k + 1 hold the real and the
// imaginary part of X[k] = sum of x[t] e^(-j 2 pi k t / n), without scaling.

inline constexpr int fft_max_points = 65536;  // the largest length the tables cover

enum fft_result {
    FFT_OK = 0,
    FFT_BAD_LENGTH = 1,  // n is not 2^m with m >= 1, or exceeds fft_max_points
};

// True when n is a length the pair accepts.
bool fft_length_valid(int n);

// Forward transform of the n values in b, in place, into the packed layout. A bad length is
// refused: the message goes to standard error, b is left as it was, and FFT_BAD_LENGTH returned.
int fast(float* b, int n);

// Inverse of `fast`, in place, including the division by n: fsst(fast(x)) gives x back.
// Refuses a bad length as `fast` does.
int fsst(float* b, int n);

// The pair runs the widest vector code the processor offers (AVX2 on x86-64), or else portable
// code; both give identical results. Tests and benchmarks may force the portable code. Returns
// true when the code now in use is not the portable one.
bool fft_select_code(bool portable);
