// A click series held in memory as bin_series_read would hold it: a wave V (and its trough) on
// channel B at known latencies from t0, seeded noise of its own in each sub-average, and the
// scale set so that one count per sweep is one nanovolt.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "datafiles/bin_file.h"
#include "review/bin_series.h"
#include "review/latency_norms.h"
#include "review/series.h"

inline constexpr int fixture_rate = 32000;
inline constexpr int fixture_size = 512;
inline constexpr int fixture_t0 = 32;
inline constexpr double fixture_nhl_reference = 35;

// The response: a Gaussian peak at v_ms from t0 and its trough 1.1 ms later, peak_nv high.
inline double fixture_wave(double t_ms, double v_ms, double peak_nv) {
    const double a = (t_ms - v_ms) / 0.25, b = (t_ms - v_ms - 1.1) / 0.45;
    return peak_nv * (std::exp(-a * a / 2) - 0.6 * std::exp(-b * b / 2));
}

struct fixture_item {
    double level_nhl;
    double v_ms;  // where the wave lies (0: no response)
    double peak_nv;
    int marked_v;  // a V mark to store (0: none)
};

// A series of the items, noise of rms noise_nv per sub-average point.
inline bin_series fixture_series(const std::vector<fixture_item>& items, double noise_nv,
                                 uint32_t seed) {
    bin_series s{};
    s.header.rate = fixture_rate;
    s.header.size = fixture_size;
    s.header.list_type = 0;
    s.header.records = static_cast<int16_t>(items.size());
    s.header.gain = 1e5f;
    s.header.sensitivities[1] = 1e4f;  // 1e9 / 1e4 / 1e5 = 1 nV per count
    s.header.params.window_start = 128;
    s.header.params.window_end = 448;
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0, noise_nv);
    const int n = fixture_size;
    s.sums.assign(4 * n * items.size(), 0.0f);
    for (std::size_t i = 0; i < items.size(); ++i) {
        bin_record r{};
        r.signal_level = static_cast<float>(items[i].level_nhl + fixture_nhl_reference);
        r.item = static_cast<int16_t>(i + 1);
        r.W_A = 1;
        r.marks[0] = fixture_t0;
        r.marks[bin_mark_b_v] = static_cast<int16_t>(items[i].marked_v);
        s.records.push_back(r);
        float* b1 = s.sums.data() + (4 * i + 2) * n;
        float* b2 = b1 + n;
        for (int k = 0; k < n; ++k) {
            const double t = (k - fixture_t0) * 1000.0 / fixture_rate;
            const double w =
                items[i].v_ms > 0 ? fixture_wave(t, items[i].v_ms, items[i].peak_nv) : 0;
            b1[k] = static_cast<float>(w + noise(rng));
            b2[k] = static_cast<float>(w + noise(rng));
        }
    }
    return s;
}

// The sample of a latency from t0.
inline int fixture_sample(double ms) {
    return fixture_t0 + static_cast<int>(std::lround(ms * fixture_rate / 1000.0));
}

// Writes the series as a BIN file of that name, as a run writes it. 0 on success.
inline int write_fixture_bin(const bin_series& s, const char* name) {
    bin_header h = s.header;
    bin_writer w{};
    if (bin_create(w, name, h) != 0) return 1;
    for (std::size_t i = 0; i < s.records.size(); ++i) {
        const float* sums = s.sums.data() + 4 * fixture_size * i;
        if (bin_write_record(w, h, s.records[i], sums, sums + fixture_size, sums + 2 * fixture_size,
                             sums + 3 * fixture_size) != 0)
            return 1;
    }
    return bin_finish(w, h);
}

// The norms the program ships (norms.ini at the top of the source tree; EVOKA_TEST_DATA names
// the tests' folder, else the tests run from the top of the tree). Empty when not found.
inline norm_tables shipped_norms() {
    norm_tables t{};
    const char* data = std::getenv("EVOKA_TEST_DATA");
    const std::string name = std::string(data ? data : "tests") + "/../norms.ini";
    char message[320];
    norms_read_file(name.c_str(), t, message, sizeof message);
    return t;
}
