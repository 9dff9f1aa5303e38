// The spectrum workspace, spectra of averages and waveforms, and their calibration.
#include "numeric/spectrum.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "base/settings.h"
#include "numeric/fft.h"

// The state shared by everything below. An analysis sizes and zeroes it, fills the first N values,
// transforms them in place and may then turn the spectrum into powers in place. The readers do not
// check which of the two forms it holds: `bin_value` needs the packed spectrum, `magnitude` and
// `spectral_level` need the powers, so the order of calls decides whether their results mean
// anything.
spectrum_buffer spectrum;

namespace {

// The smallest power of two >= n (1 for n <= 1); 0 when it would not fit an int.
int workspace_length(int n) {
    int m = 1;
    while (m < n) {
        // m is 2^30 here, and doubling it would overflow an int. Ordinary sizes round up: 1000
        // gives 1024, and 1024 stays 1024.
        if (m > (1 << 29)) return 0;
        m *= 2;
    }
    return m;
}

void release_workspace() {
    std::free(spectrum.values);
    // Clearing all the fields together keeps a stale capacity or M from being used with a null
    // pointer.
    spectrum = {};
}

// Transforms the filled workspace; M/2, or 0 when there is nothing to transform.
int transform_workspace() {
    if (spectrum.M < 2 || fast(spectrum.values, spectrum.M) != FFT_OK) return 0;
    return spectrum.M / 2;
}

// 0.5 (MP_sensitivity p0 AD_sensitivity M)^2: the squared magnitude of a line whose sine has an
// rms pressure of p0.
double power_divisor() {
    // A sine of rms p0 has amplitude sqrt(2) p0, and its unscaled bin has magnitude amplitude * M
    // / 2; squared, that is 0.5 (p0 M)^2. The two sensitivities carry pressure over to sample
    // units.
    const double full = static_cast<double>(settings.MP_sensitivity) * reference_pressure *
                        static_cast<double>(settings.AD_sensitivity) * spectrum.M;
    return 0.5 * full * full;
}

double square_of(const float* pair) {
    // Widened to double before multiplying, so that large or tiny floats neither overflow nor
    // vanish when squared.
    return static_cast<double>(pair[0]) * pair[0] + static_cast<double>(pair[1]) * pair[1];
}

}  // namespace

void spectrum_reset() {
    release_workspace();
}

int spectrum_workspace(int on) {
    if (on == 0) {
        release_workspace();
        return 0;
    }
    const int m = workspace_length(settings.work.size);
    if (m == 0) {
        release_workspace();
        return 0;
    }
    const int needed = m + 2;
    if (spectrum.values != nullptr && spectrum.capacity >= needed) {
        // The whole allocation is cleared, not just the part in use, because a longer earlier
        // analysis may have left values there. The zeros also serve as padding from N up to M.
        std::memset(spectrum.values, 0, sizeof(float) * static_cast<size_t>(spectrum.capacity));
    } else {
        // Released before allocating, so a failed calloc leaves an empty workspace with M = 0 that
        // the readers recognize.
        release_workspace();
        spectrum.values =
            static_cast<float*>(std::calloc(static_cast<size_t>(needed), sizeof(float)));
        if (spectrum.values == nullptr) return 0;
        spectrum.capacity = needed;
    }
    spectrum.M = m;
    return m;
}

int spectrum_of_average(const float* a, float divisor) {
    if (spectrum_workspace(1) == 0) return 0;
    const float scale = static_cast<float>(settings.work.sweeps) * divisor;
    // N never exceeds M, so the fill stays inside the workspace.
    const int n = settings.work.size;
    for (int t = 0; t < n; ++t)
        spectrum.values[t] = a[t] / scale;
    return transform_workspace();
}

int spectrum_of_average(const float* a, const float* b, float divisor, int combination) {
    if (spectrum_workspace(1) == 0) return 0;
    const float scale = static_cast<float>(settings.work.sweeps) * divisor;
    const int n = settings.work.size;
    // Any combination other than AVERAGE_DIFFERENCE is treated as a sum.
    if (combination == AVERAGE_DIFFERENCE) {
        for (int t = 0; t < n; ++t)
            spectrum.values[t] = (a[t] - b[t]) / scale;
    } else {
        for (int t = 0; t < n; ++t)
            spectrum.values[t] = (a[t] + b[t]) / scale;
    }
    return transform_workspace();
}

int spectrum_of_samples(const int16_t* s) {
    if (spectrum_workspace(1) == 0) return 0;
    const int n = settings.work.size;
    for (int t = 0; t < n; ++t)
        spectrum.values[t] = s[t];
    if (transform_workspace() == 0) return 0;
    return power_spectrum();
}

int power_spectrum() {
    if (spectrum.values == nullptr || spectrum.M < 2) return 0;
    const double d = power_divisor();
    float* v = spectrum.values;
    // Element k is written after the pair 2k, 2k + 1 it replaces has been read, and after every
    // earlier pair that element k was part of.
    v[0] = static_cast<float>(square_of(v) / d);
    for (int k = 1; k < spectrum.M / 2; ++k)
        v[k] = static_cast<float>(square_of(v + 2 * k) / d);
    return spectrum.M / 2;
}

double power_from_square(double square) {
    // The divisor contains the current M, so a square read with `bin_value` must be converted
    // before another analysis changes the length.
    return square / power_divisor();
}

int magnitude(float* out, int count) {
    if (spectrum.values == nullptr) return 0;
    if (count > spectrum.M / 2) count = spectrum.M / 2;
    for (int k = 0; k < count; ++k) {
        const double p = spectrum.values[k];
        // The powers are floats, which cannot be as small as 1e-80 unless they are 0, so this in
        // effect replaces zeros and keeps a later logarithm finite.
        out[k] = p <= 1e-80 ? 1e-40f : static_cast<float>(std::sqrt(p));
    }
    return count < 0 ? 0 : count;
}

double spectral_level(double f, int w) {
    constexpr double floor_power = 1e-20;
    const int bins = spectrum.M / 2;
    const int rate = settings.work.rate;
    if (spectrum.values == nullptr || bins < 1 || rate <= 0) return 10.0 * std::log10(floor_power);
    // Rounds to the nearest bin: M = 1024, f = 1000 and rate = 48000 give 21.33, so bin 21.
    const double k = std::floor(spectrum.M * f / rate + 0.5);
    // Checked while still a double, since converting a NaN or an out-of-range value to int is
    // undefined.
    if (!(k >= 0 && k < bins)) return 10.0 * std::log10(floor_power);
    const int k0 = static_cast<int>(k);
    // A window that does not fit is dropped, not trimmed: k0 = 2 with w = 3 reads bin 2 alone. A
    // negative w also means one bin.
    const int half = (w < 0 || k0 - w < 0 || k0 + w >= bins) ? 0 : w;
    double sum = 0;
    for (int i = k0 - half; i <= k0 + half; ++i)
        sum += spectrum.values[i];
    // The average is taken over powers and only then converted to dB; averaging dB values would
    // give a different level.
    const double c = sum / (2 * half + 1);
    return 10.0 * std::log10(c > floor_power ? c : floor_power);
}

int bin_value(double f, bin_reading* reading) {
    const int rate = settings.work.rate;
    if (spectrum.values == nullptr || spectrum.M < 2 || rate <= 0) return 1;
    const double k = std::floor(static_cast<double>(spectrum.M) / rate * f + 0.5);
    // Unlike `spectral_level`, this admits k = M/2, whose pair is elements M and M + 1, the two
    // beyond the transform that the workspace holds as zeros. Bin 0 yields DC as `re` and Nyquist
    // as `im`.
    if (!(k >= 0 && k <= spectrum.M / 2)) return 1;
    const float* pair = spectrum.values + 2 * static_cast<int>(k);
    reading->re = pair[0];
    reading->im = pair[1];
    reading->square = square_of(pair);
    return 0;
}

double db10(double x) {
    // Zero and negative values take the floor as well, so the logarithm never sees them.
    return x < 1e-40 ? -400.0 : 10.0 * std::log10(x);
}

double db20(double x) {
    return x < 1e-40 ? -800.0 : 20.0 * std::log10(x);
}

double spl_from_volts(double v) {
    // Volts over sensitivity give pascals. A v equal to the sensitivity is 1 Pa, hence 20 log10(1
    // / 2e-5), about 94 dB.
    return db20(v / static_cast<double>(settings.MP_sensitivity) / reference_pressure);
}
