// The float and double output converters give, for every input, the device word of the value
// rule: the product with full scale / scale rounded half up, the most negative 32-bit value
// outside the 32-bit range or for a value that is not a number, 16-bit words keeping the low
// 16 bits. Checked against that rule written out sample by sample, over the boundaries of both
// word sizes, the specials and some millions of random values, in each layout the converters
// treat apart (runs, stereo merge, one buffer per channel) and at lengths that leave tails.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "tolk/convert.h"

namespace {

// The rule, one sample at a time, as a reader of the device words would state it.
template <class Dev, class User>
Dev rule(User v, User factor) {
    const User product = v * factor;
    const double rounded = std::floor(static_cast<double>(product) + 0.5);
    int32_t i = INT32_MIN;
    if (rounded >= -2147483648.0 && rounded <= 2147483647.0) i = static_cast<int32_t>(rounded);
    if constexpr (sizeof(Dev) == 2) {
        return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(i)));
    } else {
        return i;
    }
}

template <class User>
std::vector<User> inputs(double full_scale, double scale, std::size_t random_count) {
    std::vector<User> v;
    const User inf = std::numeric_limits<User>::infinity();
    for (User x : {User(0), -User(0), inf, -inf, std::numeric_limits<User>::quiet_NaN(),
                   std::numeric_limits<User>::denorm_min(), std::numeric_limits<User>::max(),
                   std::numeric_limits<User>::lowest(), User(1), User(-1)})
        v.push_back(x);
    // Around every boundary the words have: the ends of both word ranges, the halves that
    // round, and 2^31 where the 32-bit range ends.
    const double per_count = scale / full_scale;
    for (double edge : {0.0, 32767.0, 32768.0, 65535.0, 65536.0, 2147483647.0, 2147483648.0,
                        4294967296.0, 1e12}) {
        for (double sign : {1.0, -1.0}) {
            for (double d : {-1.0, -0.5, 0.0, 0.5, 1.0}) {
                User x = static_cast<User>(sign * (edge + d) * per_count);
                for (int step = 0; step < 4; ++step) {
                    v.push_back(x);
                    v.push_back(std::nextafter(x, inf));
                    v.push_back(std::nextafter(x, -inf));
                    x = std::nextafter(x, inf);
                }
            }
        }
    }
    std::mt19937_64 random(20261221);
    std::uniform_real_distribution<double> near_range(-1.5 * scale, 1.5 * scale);
    for (std::size_t i = 0; i < random_count; ++i) {
        v.push_back(static_cast<User>(near_range(random)));
        // Any bit pattern: huge values, infinities and not-a-numbers of every payload.
        if constexpr (sizeof(User) == 4)
            v.push_back(std::bit_cast<float>(static_cast<uint32_t>(random())));
        else
            v.push_back(std::bit_cast<double>(random()));
    }
    return v;
}

// Runs the converter of the layout over the values in segments of `frames` and compares each
// device word with the rule; the count of words that differ.
template <class Dev, class User>
long long mismatches(bool dev_inter, bool user_inter, double scale, int frames,
                     const std::vector<User>& values) {
    constexpr int channels = 2;
    const int type = std::is_same_v<User, float> ? 3 : 4;
    const int index = io_conv_index(channels, channels, dev_inter, user_inter, sizeof(Dev), type);
    const io_out_conv conv = io_out_table[static_cast<std::size_t>(index)];
    const std::size_t per_segment = static_cast<std::size_t>(frames) * channels;
    std::vector<User> user(per_segment);
    std::vector<Dev> device(per_segment);
    void* user_ptr[2 * channels];
    void* dev_ptr[2 * channels];
    for (int c = 0; c < channels; ++c) {
        // Ring index 1 of a two-segment ring; one buffer per channel where the layout says so.
        user_ptr[user_inter ? 1 : channels + c] =
            user_inter ? user.data() : user.data() + c * frames;
        dev_ptr[dev_inter ? 1 : channels + c] =
            dev_inter ? device.data() : device.data() + c * frames;
    }
    const int sizes[2] = {frames, frames};
    io_device d{};
    d.in_count = d.out_count = d.in_count_req = d.out_count_req = channels;
    d.bytes_per_sample = sizeof(Dev);
    d.interleaved = dev_inter;
    d.sizes = sizes;
    d.out_buf = dev_ptr;
    d.user_out = user_ptr;
    io_format f{};
    f.type = type;
    f.interleaved = user_inter;
    f.out_scale = scale;
    const double full = sizeof(Dev) == 2 ? 32767.0 : 2147483647.0;
    const User factor = static_cast<User>(full / scale);
    long long wrong = 0;
    for (std::size_t at = 0; at < values.size(); at += per_segment) {
        for (std::size_t i = 0; i < per_segment; ++i)
            user[i] = values[(at + i) % values.size()];
        conv(d, f, 1, 0);
        for (int c = 0; c < channels; ++c) {
            for (int j = 0; j < frames; ++j) {
                const User v =
                    user[user_inter ? std::size_t(j * channels + c) : std::size_t(c * frames + j)];
                const Dev w =
                    device[dev_inter ? std::size_t(j * channels + c) : std::size_t(c * frames + j)];
                if (w != rule<Dev, User>(v, factor) && ++wrong <= 5)
                    ADD_FAILURE() << "value " << v << " gave " << w << ", the rule says "
                                  << rule<Dev, User>(v, factor);
            }
        }
    }
    return wrong;
}

template <class Dev, class User>
void check_every_layout(std::size_t random_count) {
    for (double scale : {1.0, 0.37}) {
        const double full = sizeof(Dev) == 2 ? 32767.0 : 2147483647.0;
        const std::vector<User> values = inputs<User>(full, scale, random_count);
        struct layout {
            bool dev_inter, user_inter;
            int frames;
        } layouts[] = {
            {true, true, 1027}, {true, false, 509}, {false, false, 1021}, {false, true, 7}};
        for (const layout& l : layouts) {
            SCOPED_TRACE(testing::Message() << "device interleaved " << l.dev_inter << ", caller "
                                            << l.user_inter << ", scale " << scale);
            EXPECT_EQ((mismatches<Dev, User>(l.dev_inter, l.user_inter, scale, l.frames, values)),
                      0);
        }
    }
}

TEST(float_output_converters, FloatToSixteenBitWordsFollowTheRule) {
    check_every_layout<int16_t, float>(500000);
}
TEST(float_output_converters, FloatToThirtyTwoBitWordsFollowTheRule) {
    check_every_layout<int32_t, float>(500000);
}
TEST(float_output_converters, DoubleToSixteenBitWordsFollowTheRule) {
    check_every_layout<int16_t, double>(500000);
}
TEST(float_output_converters, DoubleToThirtyTwoBitWordsFollowTheRule) {
    check_every_layout<int32_t, double>(500000);
}

}  // namespace
