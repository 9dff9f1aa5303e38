// ALSA through the wave layer, against the "null" PCM (or a JACK-backed ALSA device named in
// EVOKA_ALSA_TEST_PCM): buffers queued in both directions come back done.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "platform/path.h"
#include "platform/wave_alsa.h"
#include "wave_test_support.h"

namespace {

TEST(WaveAlsa, StreamsBothDirectionsThroughAPcm) {
    const char* pcm = environment_value("EVOKA_ALSA_TEST_PCM");
    if (!pcm || !*pcm) pcm = "null";
    const wave_card card = wave_alsa_card(pcm, "ALSA test device");
    wave_install_cards(&card, 1);
    const wave_format f = wave_test_format(2, 48000);
    wave_stream* out = nullptr;
    wave_stream* in = nullptr;
    if (wave_out_open(&out, 0, f, 0) != wave_ok || wave_in_open(&in, 0, f, 0) != wave_ok) {
        if (out) wave_out_close(out);
        wave_reset();
        GTEST_SKIP() << "ALSA cannot open PCM \"" << pcm
                     << "\" for playback and capture at 48000 Hz";
    }
    char name[32];
    ASSERT_EQ(wave_out_product_name(0, name, sizeof name), wave_ok);
    EXPECT_STREQ(name, "ALSA test device");
    EXPECT_EQ(
        wave_out_open(nullptr, 0, wave_test_format(2, 48000, wave_tag_extensible), wave_query_only),
        wave_ok);

    constexpr int n = 4, frames = 960;  // 20 ms each
    std::vector<std::unique_ptr<test_buffer>> ins, outs;
    for (int k = 0; k < n; ++k) {
        ins.push_back(std::make_unique<test_buffer>(frames, 2));
        outs.push_back(std::make_unique<test_buffer>(frames, 2));
        ASSERT_EQ(wave_in_prepare_header(in, &ins[k]->header), wave_ok);
        ASSERT_EQ(wave_out_prepare_header(out, &outs[k]->header), wave_ok);
        ASSERT_EQ(wave_in_add_buffer(in, &ins[k]->header), wave_ok);
        ASSERT_EQ(wave_out_write(out, &outs[k]->header), wave_ok);
    }
    ASSERT_EQ(wave_in_start(in), wave_ok);
    ASSERT_EQ(wave_out_restart(out), wave_ok);
    for (int k = 0; k < n; ++k) {
        EXPECT_TRUE(wait_done(outs[k]->header, std::chrono::milliseconds(3000))) << "output " << k;
        EXPECT_TRUE(wait_done(ins[k]->header, std::chrono::milliseconds(3000))) << "input " << k;
        EXPECT_EQ(ins[k]->header.bytes_recorded, ins[k]->header.length);
    }
    // Stop: reset lets go of everything; unprepare then succeeds at once.
    test_buffer late(frames, 2);
    ASSERT_EQ(wave_in_prepare_header(in, &late.header), wave_ok);
    ASSERT_EQ(wave_in_stop(in), wave_ok);
    ASSERT_EQ(wave_in_add_buffer(in, &late.header), wave_ok);
    ASSERT_EQ(wave_in_reset(in), wave_ok);
    ASSERT_EQ(wave_out_reset(out), wave_ok);
    EXPECT_TRUE(wave_header_done(late.header));
    EXPECT_EQ(wave_in_unprepare_header(in, &late.header), wave_ok);
    EXPECT_EQ(wave_in_close(in), wave_ok);
    EXPECT_EQ(wave_out_close(out), wave_ok);
    wave_reset();
}

TEST(WaveAlsa, ListsOnlyCardsThatPlayAndRecord) {
    wave_card cards[wave_max_cards];
    const int n = wave_alsa_cards(cards, wave_max_cards);
    ASSERT_GE(n, 0);
    for (int i = 0; i < n; ++i) {
        EXPECT_GT(std::strlen(cards[i].product), 0u);
        EXPECT_LT(std::strlen(cards[i].product), 32u);
    }
    if (n == 0) GTEST_SKIP() << "no ALSA card on this machine";
}

}  // namespace
