// A small test for the averaging: 8 points at 1000 Hz (a point per millisecond), 2 sweeps per
// set, both channels, the window over every point, and helpers that hand over one set.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "acquisition/averaging.h"
#include "base/settings.h"
#include "datafiles/abr_file.h"
#include "numeric/zero_phase_filter.h"

class averaging_test : public ::testing::Test {
  public:
    static constexpr int n = 8;
    using wave = std::array<float, n>;

    // A fresh test with the weighting and the reject mode, window 0 .. 8 ms.
    static void start(int weighting, int reject, int size = n, int sweeps = 2) {
        settings_reset();
        abr_reset();
        averaging_reset();
        settings.work.size = size;
        settings.work.sweeps = sweeps;
        settings.work.rate = 1000;
        settings.work.Wt_Av = weighting;
        settings.Reject_Mode = reject;
        settings.EP_channel = 3;
        settings.Time1 = 0;
        settings.Time2 = static_cast<float>(size);
        ASSERT_EQ(averaging_begin(), 0);
        averaging_set_window();
    }

    // The current set: the sums of A and B and, optionally, the per-sweep values at the single
    // point of each channel.
    static void put(const wave& a, const wave& b, const int16_t* per_sweep_a = nullptr,
                    const int16_t* per_sweep_b = nullptr) {
        for (int i = 0; i < n; ++i) {
            avg.set[i] = a[i];
            avg.set[n + i] = b[i];
        }
        take_single_point(per_sweep_a, per_sweep_b);
    }
    static void put_constant(float a, float b) {
        wave wa, wb;
        wa.fill(a);
        wb.fill(b);
        put(wa, wb);
    }
    static void expect_sums(const float* sums, const wave& expected, float factor) {
        for (int i = 0; i < n; ++i)
            EXPECT_FLOAT_EQ(sums[i], factor * expected[i]) << "point " << i;
    }
    static bool sums_all_zero() {
        for (int i = 0; i < n; ++i)
            if (abr.A1[i] != 0 || abr.A2[i] != 0 || abr.B1[i] != 0 || abr.B2[i] != 0) return false;
        return true;
    }

  protected:
    void SetUp() override { start(WT_NO, REJECT_NONE); }
    void TearDown() override {
        averaging_reset();
        set_filter_notice(nullptr);
        settings_reset();
    }
};
