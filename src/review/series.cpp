// The arithmetic behind the series screens.
#include "review/series.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "datafiles/result_math.h"
#include "review/peak_suggest.h"

namespace {

// nV at the electrodes per sweep of a record's sums (counts per sweep when the header has no
// sensitivity or gain).
double record_scale(const bin_series& s, int i) {
    const double nv = nanovolts_per_count(s.header.sensitivities[1], s.header.gain);
    return sum_scale(s.records[static_cast<std::size_t>(i)].W_A, nv > 0 ? nv : 1.0);
}

}  // namespace

series_setup series_setup_for(const bin_series& s, double nhl_reference,
                              double fallback_threshold) {
    const double own = s.header.params.VR2;
    // A stored threshold of 0 or less, NaN or infinity is not used, as comparing with it could
    // pass or fail records whatever they hold.
    return {nhl_reference, own > 0 && std::isfinite(own) ? own : fallback_threshold};
}

int series_is_click(const bin_series& s) {
    return s.header.list_type == 0 ? 1 : 0;
}

// One scale serves all three outputs, so the average and the sub-averages can be compared
// directly.
void series_waves(const bin_series& s, int i, float* avg, float* sub1, float* sub2) {
    const int n = s.header.size;
    const float* b1 = series_sum(s, i, 2);
    const float* b2 = series_sum(s, i, 3);
    const double scale = record_scale(s, i);
    averaged_waveform(b1, b2, scale, n, avg);
    for (int k = 0; k < n; ++k) {
        sub1[k] = static_cast<float>(b1[k] * scale);
        sub2[k] = static_cast<float>(b2[k] * scale);
    }
}

double series_snr(const bin_series& s, int i) {
    const int n = s.header.size;
    // The window comes from the file, so it is clamped before it is used as a range: 100 to 900 in
    // a record of 512 points becomes 100 to 512.
    int from = std::clamp<int>(s.header.params.window_start, 0, n);
    int to = std::clamp<int>(s.header.params.window_end, 0, n);
    if (to <= from) from = 0, to = n;
    const pair_moments m = pair_moments_of(series_sum(s, i, 2), series_sum(s, i, 3), from, to);
    const double w = s.records[static_cast<std::size_t>(i)].W_A;
    const double dif = plus_minus_variance(m, w);
    // A record whose plus-minus variance is 0 gives 0 instead of a division by zero, and
    // series_points does not count 0 as detected.
    return dif > 0 ? averaged_variance(m, w) / dif : 0;
}

int series_points(const bin_series& s, const norm_tables& norms, const series_setup& setup,
                  series_point* out, int capacity) {
    const int n = s.header.size;
    const int count = std::min(capacity, static_cast<int>(s.records.size()));
    if (n < 3 || s.header.rate <= 0) return 0;
    std::vector<float> avg(static_cast<std::size_t>(n)), sub1(avg.size()), sub2(avg.size());
    const int click = series_is_click(s);
    // The trough search length in samples: 5 ms at 20000 Hz would be 100. It is at least 1, so a
    // low rate cannot round it to nothing.
    const int span =
        std::max(1, static_cast<int>(std::lround(norms.trough_ms * s.header.rate / 1000)));
    for (int i = 0; i < count; ++i) {
        const bin_record& r = s.records[static_cast<std::size_t>(i)];
        series_point& p = out[i];
        // Reset before anything else, because a record without a wave V leaves through the
        // continue below. It must then read as SERIES_NONE with zeros, while its level, snr and
        // detected flag still count.
        p = series_point{};
        p.record = i;
        p.level = series_level(click, r.signal_level, setup.nhl_reference);
        p.frequency = click ? 0 : r.signal_freq;
        series_waves(s, i, avg.data(), sub1.data(), sub2.data());
        p.snr = series_snr(s, i);
        p.detected = p.snr > 0 && p.snr >= setup.threshold;
        const int t0 = r.marks[bin_mark_t0];
        const int marked = r.marks[bin_mark_b_v];
        // A mark outside the record is treated as not set, so it never indexes avg, and the record
        // gets a suggestion instead.
        if (marked > 0 && marked < n) {
            p.source = SERIES_MARKED;
            p.v = marked;
            const int dash = r.marks[bin_mark_b_v_dash];
            // A V' mark is used only when it lies after V and inside the record; otherwise
            // trough_after picks the trough from the average.
            p.trough = dash > marked && dash < n ? dash : trough_after(avg.data(), n, marked, span);
        } else {
            const suggest_input in{avg.data(),    sub1.data(), sub2.data(), n,
                                   s.header.rate, t0,          p.level,     p.frequency};
            const peak_suggestion g = suggest_peaks(in, norms);
            if (!g.found) continue;
            p.source = SERIES_SUGGESTED;
            p.v = g.wave_v;
            p.trough = g.trough_v;
        }
        // V at sample 160 with t0 at 20 and 20000 Hz gives 140 x 1000 / 20000 = 7.00 ms.
        p.latency_ms = std::max(0.0, (p.v - t0) * 1000.0 / s.header.rate);
        p.amplitude_nv = static_cast<double>(avg[static_cast<std::size_t>(p.v)]) -
                         avg[static_cast<std::size_t>(p.trough)];
    }
    return count;
}

series_threshold_estimate series_threshold(const series_point* points, int n) {
    series_threshold_estimate t{};
    for (int i = 0; i < n; ++i)
        if (points[i].detected && (!t.found || points[i].level < t.level)) t = {1, points[i].level};
    return t;
}

double wave_correlation(const float* x, const float* y, int size, int from, int to) {
    from = std::clamp(from, 0, std::max(size, 0));
    // Clamping to from below makes a reversed window empty, which returns 0 just after.
    to = std::clamp(to, from, std::max(size, 0));
    const pair_moments m = pair_moments_of(x, y, from, to);
    if (m.n < 2) return 0;
    // Sums about the mean, worked out from the raw moments. A constant trace gives 0 here, and the
    // test on return then avoids dividing by it.
    const double cx = m.xx - m.x * m.x / m.n;
    const double cy = m.yy - m.y * m.y / m.n;
    const double cxy = m.xy - m.x * m.y / m.n;
    // Rounding can carry the ratio slightly past 1 for nearly equal traces, hence the clamp.
    return cx > 0 && cy > 0 ? std::clamp(cxy / std::sqrt(cx * cy), -1.0, 1.0) : 0;
}
