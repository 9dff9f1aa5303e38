// The suggested marks of waves I, III and V.
#include "review/peak_suggest.h"

#include <algorithm>
#include <cmath>

namespace {

int to_samples(double ms, int rate) {
    return static_cast<int>(std::lround(ms * rate / 1000.0));
}

struct peak {
    int at;  // 0: none
    int trough;
    double amplitude;
};

bool local_max(const float* x, int i) {
    return x[i] >= x[i - 1] && x[i] > x[i + 1];
}

// The peak of x in [from, to] with the largest drop to its trough.
peak largest_peak(const float* x, int size, int from, int to, int span) {
    peak best{0, 0, 0};
    from = std::max(from, 1);
    to = std::min(to, size - 2);
    for (int i = from; i <= to; ++i) {
        if (!local_max(x, i)) continue;
        const int q = trough_after(x, size, i, span);
        const double a = static_cast<double>(x[i]) - x[q];
        if (q != i && a > best.amplitude) best = {i, q, a};
    }
    return best;
}

// The root mean square of (s1 - s2) / 2 over [from, size).
double plus_minus_rms(const float* s1, const float* s2, int size, int from) {
    double sq = 0;
    int n = 0;
    for (int i = std::max(from, 0); i < size; ++i, ++n) {
        const double d = (static_cast<double>(s1[i]) - s2[i]) / 2;
        sq += d * d;
    }
    return n ? std::sqrt(sq / n) : 0;
}

// A sub-average agrees with the average's peak p when its own largest peak within agree samples
// of p falls off to a trough by at least share x the average's drop.
bool agrees(const float* sub, int size, const peak& p, int agree, int span, double share) {
    const peak own = largest_peak(sub, size, p.at - agree, p.at + agree, span);
    return own.at && own.amplitude >= share * p.amplitude;
}

// The correlation of the two sub-averages over [from, to) (0 when either is flat there).
double sub_correlation(const suggest_input& in, int from, int to) {
    double xy = 0, xx = 0, yy = 0;
    for (int i = std::max(from, 0); i < std::min(to, in.size); ++i) {
        xy += static_cast<double>(in.sub1[i]) * in.sub2[i];
        xx += static_cast<double>(in.sub1[i]) * in.sub1[i];
        yy += static_cast<double>(in.sub2[i]) * in.sub2[i];
    }
    return xx > 0 && yy > 0 ? xy / std::sqrt(xx * yy) : 0;
}

// Waves I or III: the agreed peak of the average between before[1] and before[0] ms before V.
int earlier_wave(const suggest_input& in, const double before[2], int v, int span, int agree) {
    const int from = v - to_samples(before[1], in.rate);
    const int to = std::min(v - to_samples(before[0], in.rate), v - 1);
    if (to <= std::max(from, in.t0)) return 0;
    const peak p = largest_peak(in.average, in.size, std::max(from, in.t0 + 1), to, span);
    if (!p.at) return 0;
    return agrees(in.sub1, in.size, p, agree, span, 0) &&
                   agrees(in.sub2, in.size, p, agree, span, 0)
               ? p.at
               : 0;
}

}  // namespace

int trough_after(const float* x, int size, int p, int span) {
    int q = p;
    for (int j = p + 1; j <= p + span && j < size; ++j) {
        if (x[j] > x[p]) break;
        if (x[j] < x[q]) q = j;
    }
    return q;
}

norm_band suggest_window(const suggest_input& in, const norm_tables& norms) {
    return in.tone_hz > 0 ? tone_norm(norms, in.tone_hz, in.level) : click_norm(norms, in.level);
}

peak_suggestion suggest_peaks(const suggest_input& in, const norm_tables& norms) {
    peak_suggestion s{};
    if (!in.average || !in.sub1 || !in.sub2 || in.size < 3 || in.rate <= 0) return s;
    const norm_band band = suggest_window(in, norms);
    if (!band.valid) return s;
    const int span = std::max(1, to_samples(norms.trough_ms, in.rate));
    const int agree = std::max(1, to_samples(norms.agree_ms, in.rate));
    const int from = in.t0 + to_samples(band.low_ms, in.rate);
    const int to = in.t0 + to_samples(band.high_ms, in.rate);
    const peak v = largest_peak(in.average, in.size, std::max(from, in.t0 + 1), to, span);
    if (!v.at) return s;
    const double noise = plus_minus_rms(in.sub1, in.sub2, in.size, in.t0 + to_samples(1, in.rate));
    if (!(v.amplitude >= suggest_min_ratio * noise)) return s;
    if (!agrees(in.sub1, in.size, v, agree, span, suggest_sub_share) ||
        !agrees(in.sub2, in.size, v, agree, span, suggest_sub_share))
        return s;
    const int from_r = v.at - to_samples(suggest_shape_before_ms, in.rate);
    const int to_r = v.trough + to_samples(suggest_shape_after_ms, in.rate);
    if (!(sub_correlation(in, from_r, to_r) >= suggest_min_correlation)) return s;
    s.found = 1;
    s.wave_v = v.at;
    s.trough_v = v.trough;
    s.amplitude = v.amplitude;
    s.noise = noise;
    const int short_span = std::max(1, span / 2);
    s.wave_iii = earlier_wave(in, norms.iii_before_v, v.at, short_span, agree);
    s.wave_i = earlier_wave(in, norms.i_before_v, v.at, short_span, agree);
    return s;
}
