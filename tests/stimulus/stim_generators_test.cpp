// The waveform generators: exact samples of clicks, bursts, ramped and continuous tones on small
// cases, silence at the highest attenuation, and the chirp's scale and flat spectrum.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "base/rounding.h"
#include "base/text_field.h"
#include "numeric/fft.h"
#include "synthesis_fixture.h"

namespace {

using generators = stimulus_test;

// cos(pi/2 t) x a: a, 0, -a, 0, ...
int quarter(int t, int a) {
    return t % 2 ? 0 : (t % 4 ? -a : a);
}

// A tone of fs/4 at phase 90 degrees: the samples are +-32767 and 0 in a fixed pattern.
void quarter_rate_tone(int type, float phase) {
    stim_params.type[0] = static_cast<int16_t>(type);
    stim_params.freq[0] = 8000;
    stim_params.phase[0] = phase;
    stim_params.atten[0] = 0;
}

TEST_F(generators, ClickLengthAmplitudeAndPolarity) {
    struct click_case {
        float duration;  // ms
        int rate;
        float atten;
        int polarity;
        int length;
        int value;
    } cases[] = {
        {0.1f, 32000, 0, 0, 3, 32767},   // 3.2 samples truncate to 3
        {0.03f, 32000, 0, 0, 0, 0},      // shorter than one sample: nothing
        {1.0f, 48000, 20, 0, 48, 3277},  // R(3276.7)
        {0.1f, 32000, 6.0206f, 0, 3, 16384},
        {0.1f, 32000, 0, 1, 3, -32767},      // reversed: rarefaction
        {200.0f, 32000, 0, 0, 1024, 32767},  // longer than the sweep: the whole sweep
    };
    for (const click_case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.duration << " ms at " << c.rate);
        settings.work.rate = c.rate;
        settings.Stim_Polarity = c.polarity;
        stim_params.type[0] = STIM_CLICK;
        stim_params.duration[0] = c.duration;
        stim_params.atten[0] = c.atten;
        std::fill(stim_buffer, stim_buffer + 1100, int16_t{9});
        ASSERT_EQ(stim_make(0), STIM_OK);
        for (int t = 0; t < 1024; ++t)
            ASSERT_EQ(stim_buffer[t], t < c.length ? c.value : 0) << t;
        EXPECT_EQ(stim_buffer[1024], 9) << "only N samples are written";
    }
}

TEST_F(generators, ToneSamplesAreExact) {
    // fs/4 tones: sin(pi/2 t + phase) gives exactly 0, +-1.
    quarter_rate_tone(STIM_CONTINUOUS, 90);
    ASSERT_EQ(stim_make(0), STIM_OK);
    for (int t = 0; t < 1024; ++t)
        ASSERT_EQ(stim_buffer[t], quarter(t, 32767)) << t;
    quarter_rate_tone(STIM_CONTINUOUS, 0);
    stim_params.atten[0] = 6.0206f;  // half
    ASSERT_EQ(stim_make(0), STIM_OK);
    for (int t = 0; t < 8; ++t)
        EXPECT_EQ(stim_buffer[t], quarter(t + 3, 16384)) << t;

    // Square burst from 0 to 2 ms: l = 0 and h = 64 are both included; phase 90 at the
    // centre (sample 32) makes sample t = 32767 sin(pi/2 (t + 1)).
    quarter_rate_tone(STIM_BURST, 90);
    stim_params.window[0] = WINDOW_SQUARE;
    stim_params.start[0] = 0;
    stim_params.duration[0] = 2;
    ASSERT_EQ(stim_make(0), STIM_OK);
    for (int t = 0; t <= 64; ++t)
        ASSERT_EQ(stim_buffer[t], quarter(t, 32767)) << t;
    for (int t = 65; t < 1024; ++t)
        ASSERT_EQ(stim_buffer[t], 0) << t;

    // A burst starting at 1 ms: nothing before sample 32, its first sample at 32.
    stim_params.start[0] = 1;
    ASSERT_EQ(stim_make(0), STIM_OK);
    for (int t = 0; t < 32; ++t)
        ASSERT_EQ(stim_buffer[t], 0) << t;
    EXPECT_EQ(stim_buffer[32], 32767);
    EXPECT_EQ(stim_buffer[96], 32767);
    EXPECT_EQ(stim_buffer[97], 0);
}

// A continuous tone is made in blocks from a few phases; every sample must still be the one the
// sine of its own phase rounds to: tones near full scale and fs/2, at phases on and off the
// axes, and at attenuations that put many samples next to a rounding boundary (a half exactly
// at 6.0206 dB), over the longest sweep.
TEST_F(generators, ContinuousToneIsTheRoundedSineOfEverySamplesPhase) {
    struct tone_case {
        int rate;
        float freq, phase, atten;
    };
    std::vector<tone_case> cases = {
        {32000, 1000, 0, 20},      {32000, 1000, 180, 20},  {48000, 15999.9f, 37, 0},
        {32000, 8000, 0, 6.0206f}, {44100, 1, 90, 0},       {32000, 15999, 270, 0.01f},
        {32000, 250, 359.9f, 60},  {48000, 23999.5f, 1, 3},
    };
    std::mt19937 random(36);
    std::uniform_real_distribution<float> freq(1, 16000), phase(0, 360), atten(0, 40);
    for (int i = 0; i < 40; ++i)
        cases.push_back({32000, freq(random), phase(random), atten(random)});
    const double pi = 4 * std::atan(1.0);
    settings.work.size = stim_buffer_capacity;
    for (const tone_case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.freq << " Hz at " << c.rate << ", " << c.phase
                                        << " degrees, " << c.atten << " dB");
        settings.work.rate = c.rate;
        stim_params.type[1] = STIM_CONTINUOUS;
        stim_params.freq[1] = c.freq;
        stim_params.phase[1] = c.phase;
        stim_params.atten[1] = c.atten;
        ASSERT_EQ(stim_make(1), STIM_OK);
        const double amplitude = std::pow(10.0, -double{c.atten} / 20) * stim_full_scale;
        const double w = 2 * pi * double{c.freq} / c.rate;
        const double phi = c.phase * pi / 180;
        for (int t = 0; t < stim_buffer_capacity; ++t)
            ASSERT_EQ(stim_buffer[t], round_to_word(amplitude * std::sin(w * t + phi))) << t;
    }
}

TEST_F(generators, BlackmanBurstIsZeroAtItsEndsAndLargestAtItsCentre) {
    quarter_rate_tone(STIM_BURST, 90);
    stim_params.window[0] = WINDOW_BLACKMAN;
    stim_params.duration[0] = 2;
    ASSERT_EQ(stim_make(0), STIM_OK);
    EXPECT_EQ(stim_buffer[0], 0);
    EXPECT_EQ(stim_buffer[64], 0);
    EXPECT_EQ(stim_buffer[32], 32767);
    EXPECT_EQ(peak(1024), 32767);
    for (int t = 1; t < 64; ++t)
        ASSERT_TRUE(t == 32 || std::abs(stim_buffer[t]) < 32767) << t;
}

TEST_F(generators, BurstHasItsPhaseAtTheCentre) {
    // 2 ms at 1000 Hz from 0 ms with phase 0: zero at 1 ms and odd about it; with phase 90 even.
    stim_params.type[0] = STIM_BURST;
    stim_params.window[0] = WINDOW_SQUARE;
    stim_params.freq[0] = 1000;
    stim_params.duration[0] = 2;
    stim_params.atten[0] = 0;
    for (float phase : {0.0f, 90.0f}) {
        SCOPED_TRACE(phase);
        stim_params.phase[0] = phase;
        ASSERT_EQ(stim_make(0), STIM_OK);
        EXPECT_EQ(stim_buffer[32], phase == 0 ? 0 : 32767);
        for (int k = 1; k <= 32; ++k)
            ASSERT_EQ(stim_buffer[32 + k], phase == 0 ? -stim_buffer[32 - k] : stim_buffer[32 - k])
                << k;
        EXPECT_EQ(std::abs(stim_buffer[36]), 23170) << "an eighth of a cycle from the centre";
    }
}

TEST_F(generators, RampedToneLastsRampPlusPlateau) {
    // Ramp 2 ms, plateau end 100 ms at 32 kHz: rise to sample 64, plateau to 3200, fall to 3264.
    settings.work.size = 4096;
    quarter_rate_tone(STIM_RAMPED, 90);
    stim_params.ramp[0] = 2;
    stim_params.duration[0] = 100;
    ASSERT_EQ(stim_make(0), STIM_OK);
    EXPECT_EQ(stim_buffer[0], 0) << "the rise starts from nothing";
    // A quarter of the way up the raised cosine is (1 - cos(pi/4)) / 2 = 0.1464...
    EXPECT_EQ(stim_buffer[16], 4799);
    for (int t = 64; t <= 3200; ++t)
        ASSERT_EQ(stim_buffer[t], quarter(t, 32767)) << t;
    EXPECT_EQ(stim_buffer[3248], 4799) << "the fall mirrors the rise";
    EXPECT_NE(stim_buffer[3260], 0);
    for (int t = 3264; t < 4096; ++t)
        ASSERT_EQ(stim_buffer[t], 0) << t;
}

TEST_F(generators, HighestAttenuationAndMissingParametersGiveSilence) {
    for (int t = 0; t < stim_master_capacity; ++t)
        stim_master[t] = 32767;
    struct silent_case {
        int type;
        float freq, duration, atten;
    } cases[] = {
        {STIM_CLICK, 1000, 100, 120},    {STIM_BURST, 1000, 20, 120}, {STIM_RAMPED, 1000, 20, 120},
        {STIM_CONTINUOUS, 1000, 0, 120}, {STIM_FILE, 0, 0, 120},      {STIM_CHIRP, 0, 0, 120},
        {STIM_NONE, 1000, 20, 0},        {STIM_CONTINUOUS, 0, 20, 0}, {STIM_BURST, 1000, 0, 0},
        {STIM_RAMPED, -5, 20, 0},        {STIM_CLICK, 0, 100, 500},  // beyond the clamp
    };
    for (const silent_case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " atten " << c.atten);
        stim_params.type[0] = static_cast<int16_t>(c.type);
        stim_params.freq[0] = c.freq;
        stim_params.duration[0] = c.duration;
        stim_params.atten[0] = c.atten;
        stim_params.ramp[0] = 2;
        std::fill(stim_buffer, stim_buffer + 1024, int16_t{5});
        ASSERT_EQ(stim_make(0), STIM_OK);
        EXPECT_EQ(peak(1024), 0);
    }
}

TEST_F(generators, ChirpIsFullScaleWithAFlatSpectrum) {
    stim_params.type[0] = STIM_CHIRP;
    for (float atten : {0.0f, 20.0f, 60.0f}) {
        SCOPED_TRACE(atten);
        stim_params.atten[0] = atten;
        ASSERT_EQ(stim_make(0), STIM_OK);
        const double g = std::pow(10.0, -atten / 20);
        EXPECT_EQ(peak(1024), static_cast<int>(std::round(32767 * g)));
        int master_peak = 0;
        for (int t = 0; t < 1024; ++t)
            master_peak = std::max(master_peak, std::abs(int{stim_master[t]}));
        EXPECT_EQ(master_peak, 32767);
    }
    std::vector<float> x(stim_master, stim_master + 1024);
    ASSERT_EQ(fast(x.data(), 1024), FFT_OK);
    double lo = 1e300, hi = 0;
    for (int k = 1; k < 512; ++k) {
        const double m = std::hypot(x[2 * k], x[2 * k + 1]);
        lo = std::min(lo, m);
        hi = std::max(hi, m);
    }
    EXPECT_LT(hi / lo, 1.01) << "flat within 0.1 dB";
    EXPECT_NEAR(std::fabs(x[0]), lo, 0.01 * lo);
}

TEST_F(generators, ChirpRefusesALengthThatIsNotAPowerOfTwo) {
    settings.work.size = 1000;
    stim_params.type[0] = STIM_CHIRP;
    std::fill(stim_buffer, stim_buffer + 1000, int16_t{7});
    EXPECT_EQ(stim_make(0), STIM_NOT_POWER_OF_TWO);
    EXPECT_EQ(buffer(1000), std::vector<int16_t>(1000, 7));
    ASSERT_EQ(dialog_record::boxes.size(), 1u);
    EXPECT_EQ(dialog_record::boxes[0],
              "fsst: n is not a power of two | Press any key or mouse to continue");
}

TEST_F(generators, FileStimulusIsTheMasterScaled) {
    settings.work.size = 256;
    for (int t = 0; t < 256; ++t)
        stim_master[t] = static_cast<int16_t>(t * 100 - 12800);
    stim_params.type[0] = STIM_FILE;
    stim_params.atten[0] = 6.0206f;
    // A name already in the memo with this length: nothing is read.
    copy_text(stim_name, "loaded.stm");
    copy_text(stim_memo.name, "loaded.stm");
    stim_memo.length = 256;
    ASSERT_EQ(stim_make(0), STIM_OK);
    EXPECT_EQ(stim_buffer[0], -6400);
    EXPECT_EQ(stim_buffer[1], -6350);
    EXPECT_EQ(stim_buffer[255], 6350);
    EXPECT_TRUE(dialog_record::boxes.empty());
}

// A stimulus longer than the buffer that must hold it, or of no samples, is refused before a
// sample is written; the longest one that fits is made. (Without the guard the generators run
// past the buffer.) The file and the chirp are made in the master, which is shorter.
TEST_F(generators, LengthsOutsideTheBufferAreRefusedAndTheLongestThatFitsIsMade) {
    struct length_case {
        int type;
        int longest;
    } cases[] = {
        {STIM_CLICK, stim_buffer_capacity},  {STIM_BURST, stim_buffer_capacity},
        {STIM_RAMPED, stim_buffer_capacity}, {STIM_CONTINUOUS, stim_buffer_capacity},
        {STIM_NONE, stim_buffer_capacity},   {STIM_CHIRP, stim_master_capacity},
        {STIM_FILE, stim_master_capacity},
    };
    for (const length_case& c : cases) {
        stim_params.type[0] = static_cast<int16_t>(c.type);
        stim_params.freq[0] = 1000;
        stim_params.duration[0] = 1;
        stim_params.ramp[0] = 1;
        stim_params.atten[0] = 0;
        for (int n : {0, -1, c.longest + 1, 2 * c.longest}) {
            SCOPED_TRACE(testing::Message() << "type " << c.type << " N " << n);
            settings.work.size = n;
            std::fill(stim_buffer, stim_buffer + stim_buffer_capacity, int16_t{7});
            EXPECT_EQ(stim_make(0), STIM_BAD_LENGTH);
            EXPECT_EQ(std::count(stim_buffer, stim_buffer + stim_buffer_capacity, 7),
                      stim_buffer_capacity)
                << "nothing was written";
        }
        SCOPED_TRACE(testing::Message() << "type " << c.type << " longest");
        settings.work.size = c.longest;
        EXPECT_EQ(stim_make(0), STIM_OK);
    }
}

}  // namespace
