// Small fixtures for the quality measures: pairs of sets handed over as the averaging leaves
// them (sums, weights, single-point values), with the gain and sensitivity chosen so that the
// level offset G is 0 dB (gain 100 x 10000 counts/V x 1e-6 = 1).
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "acquisition/quality.h"
#include "base/settings.h"
#include "datafiles/abr_file.h"
#include "platform/clock.h"

class quality_test : public ::testing::Test {
  public:
    // Both channels get the same sets unless b is given.
    struct set_pair {
        std::vector<float> first, second;
        double sp_first = 0, sp_second = 0;  // single-point values
        double sq_first = 0, sq_second = 0;  // their per-sweep squares summed
        double w = 1;                        // the pair's weight
    };

    void start(int aqm, int pqm, int size = 4, int sweeps = 1) {
        settings_reset();
        abr_reset();
        clock_use_manual();
        settings.work.size = size;
        settings.work.sweeps = sweeps;
        settings.work.sets = 100;
        settings.work.AQM = aqm;
        settings.work.PQM = pqm;
        settings.AD_sensitivity = 10000;
        settings.EPA_AGN = 3;  // 100
        settings.Min_Sets = 1;
        settings.Nmp = 2;
        settings.Correlate_With = 1;  // "REPLICATION"
        quality_begin(clock_ms());
        sums_.assign(4 * static_cast<std::size_t>(size), 0.0f);
        W_[0] = W_[1] = 0;
        pairs_ = 0;
        window_first_ = 0;
        window_end_ = size;
    }

    // Adds the pair into the sums (as the averaging does) and measures it.
    void add(const set_pair& a, const set_pair* b = nullptr, int recorded_b = 1) {
        const int size = settings.work.size;
        const set_pair* sets[2] = {&a, b ? b : &a};
        pair_input in{};
        for (int k = 0; k < 2; ++k) {
            const set_pair& s = *sets[k];
            float* s1 = &sums_[static_cast<std::size_t>(2 * k * size)];
            float* s2 = s1 + size;
            for (int i = 0; i < size; ++i) {
                s1[i] += static_cast<float>(s.w * s.first[i]);
                s2[i] += static_cast<float>(s.w * s.second[i]);
            }
            W_[k] += settings.work.sweeps * s.w;
            in.ch[k] = {
                s1,         s2,          W_[k],      s.w,        s.first.data(), s.second.data(),
                s.sp_first, s.sp_second, s.sq_first, s.sq_second};
        }
        in.recorded[0] = 1;
        in.recorded[1] = recorded_b;
        in.window_first = window_first_;
        in.window_end = window_end_;
        in.size = size;
        in.sweeps = settings.work.sweeps;
        measure_pair_of(in, ++pairs_, sets_collected_);
    }

    static float measure(int channel, int m) { return quality.ch[channel].measures[m]; }

  protected:
    void SetUp() override { start(QM_FSP, QM_SNR); }
    void TearDown() override {
        clock_use_process();
        settings_reset();
        abr_reset();
        quality_reset();
    }

    std::vector<float> sums_;
    double W_[2] = {0, 0};
    int pairs_ = 0;
    int sets_collected_ = 0;  // the driver's count the events note
    int window_first_ = 0, window_end_ = 4;
};

// The pairs the hand computations use (one sweep per set): the first gives avg {2,2,6,6},
// dif {-1,1,-1,1}, single point 5 and 7; the second adds {2,2,2,2} and {0,0,0,0} at 2 and 0.
inline quality_test::set_pair first_pair() {
    return {{1, 3, 5, 7}, {3, 1, 7, 5}, 5, 7, 25, 49, 1};
}
inline quality_test::set_pair second_pair() {
    return {{2, 2, 2, 2}, {0, 0, 0, 0}, 2, 0, 4, 0, 1};
}
