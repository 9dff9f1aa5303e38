// The sample-format converters: table positions, layouts and channel sets, the value rules with
// their rounding and overflow cases, and input converters undoing output converters.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "tolk/convert.h"

namespace {

// One converter's world: a two-segment ring of device and caller buffers for the layout and
// types of a table position; conversions run on ring index 1.
struct harness {
    // R channels size the caller's buffers and A channels the device's. n must not exceed
    // frames_max, because make sizes each buffer for that many frames.
    int index, R, A, n;
    int D, T;  // device bytes, caller type
    bool dev_inter, user_inter;
    // Owns the memory behind all four pointer arrays. Growing the outer vector moves the inner
    // ones, and a moved vector keeps its heap block, so pointers already handed out stay valid.
    std::vector<std::vector<unsigned char>> storage;
    std::vector<void*> dev_in, dev_out, user_in, user_out;
    int sizes[2];
    io_device d{};
    io_format f{};

    harness(int index_, int requested, int active, int frames)
        : index(index_), R(requested), A(active), n(frames) {
        // The table index is read as bits: the low two give the type minus 1, 4 a four-byte device
        // word, 8 an interleaved caller, 16 a device with one buffer per channel. So 27 = 16 + 8 +
        // 3 means separate device channels, two-byte words and interleaved caller data of type 4.
        // Bit 32 is not decoded here; the test has to pass channel counts that suit it.
        D = (index & 4) ? 4 : 2;
        T = (index & 3) + 1;
        dev_inter = (index & 16) == 0;
        user_inter = (index & 8) != 0;
        const int user_bytes[] = {2, 4, 4, 8};
        // dev_in has to be made first: the loopback test takes the size of storage[b] for
        // dev_in[b], and storage[0] as its first buffer.
        make(dev_in, dev_inter, A, D);
        make(dev_out, dev_inter, A, D);
        make(user_in, user_inter, R, user_bytes[T - 1]);
        make(user_out, user_inter, R, user_bytes[T - 1]);
        d.in_count = d.out_count = A;
        d.in_count_req = d.out_count_req = R;
        d.bytes_per_sample = D;
        d.interleaved = dev_inter;
        sizes[0] = sizes[1] = frames;
        // d points into this object's own arrays, so a copied harness would still refer to the
        // original's memory.
        d.sizes = sizes;
        d.in_buf = dev_in.data();
        d.out_buf = dev_out.data();
        d.user_in = user_in.data();
        d.user_out = user_out.data();
        f.type = T;
        f.interleaved = user_inter;
    }
    static constexpr int frames_max = 6;

    // An interleaved layout gets one buffer per ring index, the other one buffer per ring index
    // and channel. With two channels of 4-byte words that is 2 buffers of 48 bytes or 4 of 24. The
    // 0xAB fill is nonzero in each sample type, so a word that was not written cannot pass for
    // silence.
    void make(std::vector<void*>& array, bool inter, int channels, int bytes) {
        int count = inter ? 2 : 2 * channels;
        for (int i = 0; i < count; ++i) {
            storage.emplace_back(
                static_cast<std::size_t>(frames_max * (inter ? channels : 1) * bytes), 0xAB);
            array.push_back(storage.back().data());
        }
    }

    // Position of frame j, channel c of ring index k in an array of that layout.
    static std::pair<int, int> at(bool inter, int channels, int k, int j, int c) {
        // With two channels, k = 1, j = 3, c = 1 is word 7 of buffer 1 when interleaved, and word
        // 3 of buffer 3 when not.
        return inter ? std::pair{k, j * channels + c} : std::pair{k * channels + c, j};
    }
    // A double holds every 16-bit and 32-bit integer exactly, so one return type serves both word
    // sizes and results can be compared for equality.
    double get_dev(const std::vector<void*>& a, int k, int j, int c) const {
        auto [b, i] = at(dev_inter, A, k, j, c);
        return D == 2 ? static_cast<const int16_t*>(a[b])[i] : static_cast<const int32_t*>(a[b])[i];
    }
    // v has to lie within the range of the device word, since casting a double outside it to an
    // integer is undefined.
    void set_dev(std::vector<void*>& a, int k, int j, int c, double v) {
        auto [b, i] = at(dev_inter, A, k, j, c);
        if (D == 2)
            static_cast<int16_t*>(a[b])[i] = static_cast<int16_t>(v);
        else
            static_cast<int32_t*>(a[b])[i] = static_cast<int32_t>(v);
    }
    double get_user(const std::vector<void*>& a, int k, int j, int c) const {
        auto [b, i] = at(user_inter, R, k, j, c);
        switch (T) {
            case 1: return static_cast<const int16_t*>(a[b])[i];
            case 2: return static_cast<const int32_t*>(a[b])[i];
            case 3: return static_cast<const float*>(a[b])[i];
            default: return static_cast<const double*>(a[b])[i];
        }
    }
    // The integer types drop any fraction of v and need it in range; float rounds it to single
    // precision. A test that needs the input as stored has to read it back with get_user.
    void set_user(std::vector<void*>& a, int k, int j, int c, double v) {
        auto [b, i] = at(user_inter, R, k, j, c);
        switch (T) {
            case 1: static_cast<int16_t*>(a[b])[i] = static_cast<int16_t>(v); break;
            case 2: static_cast<int32_t*>(a[b])[i] = static_cast<int32_t>(v); break;
            case 3: static_cast<float*>(a[b])[i] = static_cast<float>(v); break;
            default: static_cast<double*>(a[b])[i] = v; break;
        }
    }
    // Both calls go through the table at the harness's own index and name ring index 1.
    void convert_in() { io_in_table[index](d, f, 1); }
    void convert_out(int silence = 0) { io_out_table[index](d, f, 1, silence); }
};

// The last good row adds up as follows: 3 requested against 2 active channels gives 32, separate
// device channels 16, an interleaved caller 8, four-byte words 4 and type 4 another 3, in all 63.
// Word sizes 3 and 8 and types 0 and 5 have no position and give -1.
TEST(convert_test, table_positions) {
    struct index_case {
        int requested, active, dev_inter, user_inter, bytes, type, index;
    } cases[] = {
        {2, 2, 1, 0, 4, 2, 5},   // the wave backend with the bridge's format
        {1, 2, 1, 0, 4, 2, 37},  // the same, mono opened as stereo
        {2, 2, 0, 0, 4, 2, 21},  // the ASIO-type layout (used directly, without converter)
        {2, 2, 1, 1, 2, 1, 8},  {2, 2, 0, 1, 2, 4, 27}, {3, 2, 0, 1, 4, 4, 63},
        {2, 2, 1, 0, 3, 2, -1}, {2, 2, 1, 0, 8, 2, -1}, {2, 2, 1, 0, 4, 0, -1},
        {2, 2, 1, 0, 4, 5, -1},
    };
    for (const index_case& c : cases) {
        EXPECT_EQ(io_conv_index(c.requested, c.active, c.dev_inter, c.user_inter, c.bytes, c.type),
                  c.index);
    }
    // The later tests call through the table without a null check, so a gap has to show up here.
    for (int i = 0; i < io_conv_count; ++i) {
        ASSERT_NE(io_in_table[i], nullptr);
        ASSERT_NE(io_out_table[i], nullptr);
    }
}

// Value rules, each run through every layout of its types with one channel.
struct value_case {
    int bytes;  // device word
    int type;   // caller type
    double from;
    double to;
    double in_scale = 0, out_scale = 0;
};

// Converts one sample of the case in every layout of its types (one channel each side).
void check_value(const value_case& c, bool output) {
    // These are the four combinations of the interleaving bits 8 and 16. Bit 32 stays clear
    // because both sides have one channel.
    for (int layout : {0, 8, 16, 24}) {
        // Four-byte words with type 2 in layout 24 give 24 + 4 + 1 = 29.
        harness h(layout + 4 * (c.bytes == 4) + c.type - 1, 1, 1, 1);
        h.f.in_scale = c.in_scale;
        h.f.out_scale = c.out_scale;
        double result;
        if (output) {
            h.set_user(h.user_out, 1, 0, 0, c.from);
            h.convert_out();
            result = h.get_dev(h.dev_out, 1, 0, 0);
        } else {
            h.set_dev(h.dev_in, 1, 0, 0, c.from);
            h.convert_in();
            result = h.get_user(h.user_in, 1, 0, 0);
        }
        // The comparison allows only a few units in the last place of a double, so expected values
        // for float callers must be worked out in float, as the input cases do.
        EXPECT_DOUBLE_EQ(result, c.to) << "index " << h.index << " from " << c.from;
    }
}

TEST(convert_test, device_to_caller_values) {
    // Full scale is the largest positive word, so 32767 becomes 1.0 while -32768 comes out
    // slightly below -1.
    const double s16 = 1 / 32767.0, s32 = 1 / 2147483647.0;
    // Going from 16 to 32 bits multiplies by 65536, and going back is a shift that rounds down:
    // 65535 becomes 0 but -1 stays -1. The input scale multiplies the result.
    const value_case cases[] = {
        {2, 1, -32768, -32768},
        {2, 1, 12345, 12345},
        {2, 2, -32768, -2147483648.0},
        {2, 2, 1, 65536},
        {2, 3, -32768, -32768.0f * static_cast<float>(s16)},
        {2, 4, -32768, -32768 * s16},
        {2, 4, 32767, 2.0, 2.0},   // input scale 2
        {2, 4, 32767, 1.0, -3.0},  // a scale of 0 or less counts as 1
        {4, 1, -1, -1},            // arithmetic shift
        {4, 1, 2147483647, 32767},
        {4, 1, -2147483648.0, -32768},
        {4, 1, 65535, 0},
        {4, 2, -2147483648.0, -2147483648.0},
        {4, 3, 2147483647, 2147483647.0f * static_cast<float>(s32)},
        {4, 4, 2147483647, 1.0},
        {4, 4, -2147483648.0, -2147483648.0 * s32},
    };
    for (const value_case& c : cases)
        check_value(c, false);
}

TEST(convert_test, caller_to_device_values) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The output scale divides: 1.0 at scale 2 is 16383.5, which rounds up to 16384. For -0.5 the
    // sum is -16383.5 + 0.5 = -16383. In the integer rows the low 16 bits are dropped, so 3 *
    // 65536 + 65535 gives 3. The float row for -1.0 lands on -2^31 exactly, which still fits the
    // word.
    const value_case cases[] = {
        {2, 1, -32768, -32768},
        {2, 2, -1, -1},
        {2, 2, 65536 * 3 + 65535, 3},
        {2, 4, 1.0, 32767},
        {2, 4, -1.0, -32767},
        {2, 4, 0.5, 16384},  // floor(x + 0.5): half up
        {2, 4, -0.5, -16383},
        {2, 4, 1.0, 16384, 0, 2.0},  // output scale 2
        {2, 3, 2.0, -2},             // low 16 bits of 65534
        {2, 3, 1e6, 0},              // beyond 32 bits: -2^31, whose low 16 bits are 0
        {4, 1, -1, -65536},
        {4, 1, 32767, 2147418112},
        {4, 2, -2147483648.0, -2147483648.0},
        {4, 4, 1.0, 2147483647},
        {4, 4, -1.0, -2147483647},
        {4, 4, 2.0, -2147483648.0},  // out of range
        {4, 4, -1.0000001, -2147483648.0},
        {4, 4, nan, -2147483648.0},
        {4, 3, 1.0, -2147483648.0},  // the float factor is 2^31: just out of range
        {4, 3, 0.5, 1073741824},
        {4, 3, -1.0, -2147483648.0},
    };
    for (const value_case& c : cases)
        check_value(c, true);
}

// A value the caller's type and the device word both hold, for frame j, channel c.
double representable(int bytes, int type, uint32_t& seed) {
    // Unsigned arithmetic wraps, so this is a repeatable generator: the same starting seed gives
    // the same samples on each run.
    seed = seed * 1664525u + 1013904223u;
    // The upper 24 bits become a fraction below 1. Staying within 0.99 of full scale keeps the
    // products below in range for the integer types.
    const double unit = static_cast<double>(seed >> 8) / (1 << 24) * 1.98 - 0.99;  // (-0.99, 0.99)
    const double full = bytes == 2 ? 32767 : 2147483647;
    switch (type) {
        case 1: return std::round(unit * 32767);
        // A two-byte device keeps only the upper 16 bits of a 32-bit sample, so its values are
        // multiples of 65536 and lose nothing on the way.
        case 2: return bytes == 2 ? std::round(unit * 32767) * 65536 : std::round(unit * full);
        // For a two-byte device the samples are whole steps of 1/32767. With four-byte words the
        // plain value will do, as the rounding error stays within the test's tolerance.
        default: return bytes == 2 ? std::round(unit * 32767) / 32767 : unit;
    }
}

TEST(convert_test, input_converters_undo_output_converters) {
    for (int index = 0; index < io_conv_count; ++index) {
        const bool differ = index >= 32;
        // Positions from 32 on are for differing channel counts, so they get one caller channel
        // against two device channels.
        harness h(index, differ ? 1 : 2, 2, harness::frames_max);
        uint32_t seed = static_cast<uint32_t>(index) + 1;
        for (int j = 0; j < h.n; ++j) {
            for (int c = 0; c < h.R; ++c)
                h.set_user(h.user_out, 1, j, c, representable(h.D, h.T, seed));
        }
        h.convert_out();
        for (std::size_t b = 0; b < h.dev_out.size(); ++b) {
            // dev_in and dev_out have the same layout, so the size of dev_in's storage fits both.
            std::memcpy(h.dev_in[b], h.dev_out[b], h.storage[b].size());  // the device loops back
        }
        h.convert_in();
        // Integers have to come back exactly. One step of a 32-bit word is about 4.7e-10 of full
        // scale, and floats just below 1 are about 6e-8 apart, so both limits leave room for
        // rounding.
        const double tolerance = h.T == 3 ? 2e-7 : h.T == 4 ? 1e-9 : 0;
        for (int j = 0; j < h.n; ++j) {
            for (int c = 0; c < h.R; ++c) {
                EXPECT_NEAR(h.get_user(h.user_in, 1, j, c), h.get_user(h.user_out, 1, j, c),
                            tolerance)
                    << "index " << index << " frame " << j << " channel " << c;
            }
        }
        // Ring index 0 is never touched.
        EXPECT_EQ(h.storage[0][0], 0xAB) << index;
    }
}

TEST(convert_test, wave_bridge_pair_interleaves_channels) {
    // Index 5 is 4 + 1: interleaved four-byte device words, one caller buffer per channel, type 2.
    harness h(5, 2, 2, harness::frames_max);
    for (int i = 0; i < 2 * harness::frames_max; ++i)
        static_cast<int32_t*>(h.dev_in[1])[i] = i;
    h.convert_in();
    for (int j = 0; j < harness::frames_max; ++j) {
        EXPECT_EQ(h.get_user(h.user_in, 1, j, 0), 2 * j);      // device positions 0, 2, 4, ...
        EXPECT_EQ(h.get_user(h.user_in, 1, j, 1), 2 * j + 1);  // 1, 3, 5, ...
    }
    for (int j = 0; j < harness::frames_max; ++j) {
        h.set_user(h.user_out, 1, j, 0, 100 + j);
        h.set_user(h.user_out, 1, j, 1, -100 - j);
    }
    h.convert_out();
    auto* words = static_cast<const int32_t*>(h.dev_out[1]);
    EXPECT_EQ(words[0], 100);
    EXPECT_EQ(words[1], -100);
    // Word 10 is frame 5 of channel 0, hence 100 + 5; word 11 is channel 1 of the same frame.
    EXPECT_EQ(words[10], 105);
    EXPECT_EQ(words[11], -105);
}

TEST(convert_test, mono_pair_uses_the_left_channel) {
    harness h(37, 1, 2, harness::frames_max);
    // Device frame j holds the words 2j and 2j + 1, so a mono caller that gets the first channel
    // sees the even numbers.
    for (int i = 0; i < 2 * harness::frames_max; ++i)
        static_cast<int32_t*>(h.dev_in[1])[i] = i;
    h.convert_in();
    for (int j = 0; j < harness::frames_max; ++j)
        EXPECT_EQ(h.get_user(h.user_in, 1, j, 0), 2 * j);
    for (int j = 0; j < harness::frames_max; ++j)
        h.set_user(h.user_out, 1, j, 0, 7 + j);
    h.convert_out();
    // The mono sample goes to device channel 0 only; the other channel is zeroed, not given a
    // copy.
    for (int j = 0; j < harness::frames_max; ++j) {
        EXPECT_EQ(h.get_dev(h.dev_out, 1, j, 0), 7 + j);
        EXPECT_EQ(h.get_dev(h.dev_out, 1, j, 1), 0);
    }
}

TEST(convert_test, more_caller_channels_than_device_channels_get_zero) {
    // These five positions all have bit 32 set and between them cover the four layout pairs, both
    // word sizes and the four caller types.
    for (int index : {32, 37, 45, 50, 63}) {
        harness h(index, 3, 2, 2);
        // The caller's buffers still hold the 0xAB fill, so a zero in the third channel must have
        // been written by the converter.
        h.convert_in();
        for (int j = 0; j < 2; ++j)
            EXPECT_EQ(h.get_user(h.user_in, 1, j, 2), 0) << index;
    }
}

TEST(convert_test, silence_and_missing_buffers) {
    for (int index = 0; index < io_conv_count; ++index) {
        const int R = index >= 32 ? 1 : 2;
        harness h(index, R, 2, harness::frames_max);
        for (int j = 0; j < h.n; ++j) {
            for (int c = 0; c < R; ++c)
                h.set_user(h.user_out, 1, j, c, 1);
        }
        // The silence flag has to win over the samples just stored. The device buffers start at
        // 0xAB, so the zeros must be written, not merely left.
        h.convert_out(1);
        for (int j = 0; j < h.n; ++j) {
            for (int c = 0; c < 2; ++c)
                EXPECT_EQ(h.get_dev(h.dev_out, 1, j, c), 0) << index;
        }

        // Absent caller buffers: outputs are silent, inputs are left alone.
        std::fill(h.user_out.begin(), h.user_out.end(), nullptr);
        // The fills change the pointer arrays in place, so d still refers to them. This copy keeps
        // the input buffers reachable for the last check.
        std::vector<void*> kept = h.user_in;
        std::fill(h.user_in.begin(), h.user_in.end(), nullptr);
        // The silent pass left zeros behind, so a nonzero word is put back to show that the next
        // call writes silence itself.
        for (int c = 0; c < 2; ++c)
            h.set_dev(h.dev_out, 1, 0, c, 5);
        h.convert_out();
        h.convert_in();
        for (int c = 0; c < 2; ++c)
            EXPECT_EQ(h.get_dev(h.dev_out, 1, 0, c), 0) << index;
        // The last pointer belongs to ring index 1, the one convert_in was asked to fill.
        EXPECT_EQ(static_cast<unsigned char*>(kept[kept.size() - 1])[0], 0xAB) << index;
    }
}

}  // namespace
