// The zero-phase band-pass filter and the test's filter gate.
#include "numeric/zero_phase_filter.h"

#include <cmath>
#include <cstdio>

#include "base/settings.h"
#include "numeric/fft.h"

namespace {

void notice_on_standard_error(const char* line1, const char* line2) {
    std::fprintf(stderr, "%s\n%s\n", line1, line2);
}

// Never null, as `set_filter_notice` puts the default back for nullptr; the gate therefore calls
// it without a check.
filter_notice notice = notice_on_standard_error;

}  // namespace

int zero_phase_bins(int n, double L) {
    if (L <= 0) return n / 2;
    const double k = std::floor(4.0 * L);
    // For n = 512 the limits are 32 and 256: L = 10 keeps 40 bins, while L = 5 asks for 20 and
    // gets 32.
    if (k < n / 16) return n / 16;
    if (!(k < n / 2)) return n / 2;  // also for a NaN corner
    return static_cast<int>(k);
}

int zero_phase_filter(float* b, int n, float hp, float lp) {
    // Refuse before touching b: b[n - 1] is not even there for n = 0.
    if (!fft_length_valid(n)) return fast(b, n);
    b[0] = (b[n - 1] + b[1]) / 2;
    const double H = static_cast<double>(n) * hp;
    const double L = static_cast<double>(n) * lp;
    const int K = zero_phase_bins(n, L);
    fast(b, n);
    b[0] = 0;  // DC
    b[1] = 0;  // Nyquist
    // Starts at 1 because H / k has no value at DC. Both parts of a bin get the same real gain,
    // which leaves its phase alone.
    for (int k = 1; k < K; ++k) {
        double denominator = 1.0;
        if (H > 0) denominator += H / k;
        // At k = L this term is 1, halving the gain if H is 0; at k = 4L it is 4^16, about 4.3e9,
        // so little is lost by cutting there.
        if (L > 0) denominator += std::pow(k / L, 16);
        const float g = static_cast<float>(1.0 / denominator);
        b[2 * k] *= g;
        b[2 * k + 1] *= g;
    }
    for (int i = 2 * K; i < n; ++i)
        b[i] = 0;
    return fsst(b, n);
}

int apply_test_filter(float* b, int n) {
    if (settings.Filter != 1 || !(settings.F1 > 0 || settings.F2 > 0)) return TEST_FILTER_OFF;
    if (settings.AQM == QM_FSP || settings.PQM == QM_FSP) {
        notice("Fsp invalid with zero phase filter.", "ZPF will be disabled.");
        // Switching the setting off means later calls return TEST_FILTER_OFF, so the notice is not
        // repeated for each waveform.
        settings.Filter = 0;
        return TEST_FILTER_DISABLED;
    }
    const float fs = static_cast<float>(settings.work.rate);
    if (zero_phase_filter(b, n, settings.F1 / fs, settings.F2 / fs) != 0)
        return TEST_FILTER_REFUSED;
    return TEST_FILTER_APPLIED;
}

void set_filter_notice(filter_notice routine) {
    notice = routine != nullptr ? routine : notice_on_standard_error;
}
