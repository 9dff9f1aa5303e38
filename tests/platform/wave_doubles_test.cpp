// The quirky test devices behave as their drivers would.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>

#include "platform/sim_card.h"
#include "platform/wave_doubles.h"
#include "wave_test_support.h"

namespace {

TEST(WaveDoubles, ExtensibleOnlyRefusesPcm) {
    const wave_card card = wave_double_extensible_only();
    wave_install_cards(&card, 1);
    const auto before = wave_double_counters();
    EXPECT_EQ(wave_out_open(nullptr, 0, wave_test_format(2, 48000), wave_query_only),
              wave_bad_format);
    wave_stream* s = nullptr;
    EXPECT_EQ(wave_out_open(&s, 0, wave_test_format(2, 48000), 0), wave_bad_format);
    EXPECT_EQ(s, nullptr);
    EXPECT_EQ(wave_out_open(&s, 0, wave_test_format(2, 48000, wave_tag_extensible), 0), wave_ok);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(wave_out_close(s), wave_ok);
    const auto after = wave_double_counters();
    EXPECT_EQ(after.pcm_refused - before.pcm_refused, 1);
    EXPECT_EQ(after.extensible_opened - before.extensible_opened, 1);
    wave_reset();
}

TEST(WaveDoubles, HeldAfterResetLetsGoLater) {
    // Held long enough that a busy machine cannot let the test thread fall behind the holder
    // between the reset and the first look.
    constexpr int hold_ms = 250;
    const wave_card card = wave_double_held_after_reset(hold_ms);
    // The double's own card reads the settings at open; make its pacing fast through them.
    setenv("EVOKA_SIM_PACING", "fast", 1);
    wave_install_cards(&card, 1);
    wave_stream* s = nullptr;
    ASSERT_EQ(wave_out_open(&s, 0, wave_test_format(2, 48000), 0), wave_ok);
    ASSERT_EQ(wave_out_pause(s), wave_ok);
    test_buffer a(64, 2), b(64, 2);
    for (auto* h : {&a.header, &b.header}) {
        ASSERT_EQ(wave_out_prepare_header(s, h), wave_ok);
        ASSERT_EQ(wave_out_write(s, h), wave_ok);
    }
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_EQ(wave_out_reset(s), wave_ok);
    EXPECT_TRUE(wave_header_done(b.header)) << "only the oldest buffer is held";
    EXPECT_EQ(wave_out_unprepare_header(s, &b.header), wave_ok);
    EXPECT_EQ(wave_out_unprepare_header(s, &a.header), wave_still_playing);
    ASSERT_TRUE(wait_done(a.header, std::chrono::milliseconds(1000)));
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(hold_ms));
    EXPECT_EQ(wave_out_unprepare_header(s, &a.header), wave_ok);
    EXPECT_EQ(wave_out_close(s), wave_ok);
    unsetenv("EVOKA_SIM_PACING");
    wave_reset();
}

}  // namespace
