// The 128 converters: each table position is its own instantiation of one template per
// direction, so the layout and the value rule are fixed at compile time, not tested per sample.
#include "tolk/convert.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

namespace {

// [SECTION] The combination of a table position

template <int I>
struct shape {
    static constexpr bool differ = (I & 32) != 0;     // requested != active channels
    static constexpr bool dev_inter = (I & 16) == 0;  // device buffer holds all channels
    static constexpr bool user_inter = (I & 8) != 0;  // caller buffer holds all channels
    using dev_t = std::conditional_t<(I & 4) != 0, int32_t, int16_t>;
    using user_t = std::conditional_t<
        (I & 3) == 0, int16_t,
        std::conditional_t<(I & 3) == 1, int32_t, std::conditional_t<(I & 3) == 2, float, double>>>;
};

template <class Dev>
constexpr double full_scale = sizeof(Dev) == 2 ? 32767.0 : 2147483647.0;

double effective(double scale) {
    return scale > 0 ? scale : 1.0;
}

// [SECTION] Values, device to caller

// The factor of the float conversions: s / full scale, in the caller's float type. Integer
// callers use no factor (converting one to their type could overflow it).
template <class Dev, class User>
User in_factor(double s) {
    if constexpr (!std::is_floating_point_v<User>) return User{1};
    return static_cast<User>(s / full_scale<Dev>);
}

template <class Dev, class User>
User in_value(Dev v, User factor) {
    if constexpr (std::is_floating_point_v<User>) {
        return static_cast<User>(v) * factor;
    } else if constexpr (sizeof(Dev) == sizeof(User)) {
        return v;
    } else if constexpr (sizeof(Dev) == 2) {  // 16 -> 32: shift left by 16
        return static_cast<int32_t>(v) * 65536;
    } else {  // 32 -> 16: arithmetic shift right by 16
        return static_cast<int16_t>(v >> 16);
    }
}

// [SECTION] Values, caller to device

// The factor of the float conversions: full scale / t, in the caller's float type; none for
// integer callers.
template <class Dev, class User>
User out_factor(double t) {
    if constexpr (!std::is_floating_point_v<User>) return User{1};
    return static_cast<User>(full_scale<Dev> / t);
}

// A rounded value as a 32-bit integer; outside the range (or not a number) it is the most
// negative value, written out because a plain conversion would be undefined.
int32_t to_int32(double rounded) {
    if (rounded >= -2147483648.0 && rounded <= 2147483647.0) return static_cast<int32_t>(rounded);
    return INT32_MIN;
}

template <class Dev, class User>
Dev out_value(User v, User factor) {
    if constexpr (std::is_floating_point_v<User>) {
        User product = v * factor;
        int32_t i = to_int32(std::floor(static_cast<double>(product) + 0.5));
        if constexpr (sizeof(Dev) == 2) {
            return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(i)));
        } else {
            return i;
        }
    } else if constexpr (sizeof(Dev) == sizeof(User)) {
        return v;
    } else if constexpr (sizeof(Dev) == 4) {  // 16 -> 32
        return static_cast<int32_t>(v) * 65536;
    } else {  // 32 -> 16
        return static_cast<int16_t>(v >> 16);
    }
}

void copy_block(void* to, const void* from, std::size_t bytes) {
    auto* t = static_cast<unsigned char*>(to);
    auto* f = static_cast<const unsigned char*>(from);
    if (t + bytes <= f || f + bytes <= t) {
        std::memcpy(t, f, bytes);
    } else {
        std::memmove(t, f, bytes);
    }
}

// [SECTION] Converters

template <int I>
void convert_in(const io_device& d, const io_format& f, int k) {
    using S = shape<I>;
    using Dev = typename S::dev_t;
    using User = typename S::user_t;
    constexpr bool same = std::is_same_v<Dev, User>;
    const int A = d.in_count;
    const int R = d.in_count_req;
    const int n = d.sizes[k];
    if (n <= 0) return;
    const User factor = in_factor<Dev, User>(effective(f.in_scale));

    if constexpr (!S::differ && S::dev_inter && S::user_inter) {
        // Both sides interleaved with the same channels: one run of n x A samples.
        auto* to = static_cast<User*>(d.user_in[k]);
        const auto* from = static_cast<const Dev*>(d.in_buf[k]);
        const std::size_t count = static_cast<std::size_t>(n) * A;
        if (!to) return;
        if constexpr (same) {
            copy_block(to, from, count * sizeof(Dev));
        } else {
            for (std::size_t i = 0; i < count; ++i)
                to[i] = in_value<Dev, User>(from[i], factor);
        }
        return;
    }

    if constexpr (S::dev_inter && !S::user_inter) {
        // Stereo split in one pass over the frames (the common case of the wave backend).
        if (A == 2 && R == 2 && d.user_in[2 * k] && d.user_in[2 * k + 1]) {
            const auto* from = static_cast<const Dev*>(d.in_buf[k]);
            auto* left = static_cast<User*>(d.user_in[2 * k]);
            auto* right = static_cast<User*>(d.user_in[2 * k + 1]);
            for (int j = 0; j < n; ++j) {
                left[j] = in_value<Dev, User>(from[2 * j], factor);
                right[j] = in_value<Dev, User>(from[2 * j + 1], factor);
            }
            return;
        }
    }

    for (int c = 0; c < R; ++c) {
        auto* to = static_cast<User*>(S::user_inter ? d.user_in[k] : d.user_in[k * R + c]);
        if (!to) continue;
        const int to_step = S::user_inter ? R : 1;
        to += S::user_inter ? c : 0;
        if (c >= A) {
            for (int j = 0; j < n; ++j)
                to[j * to_step] = 0;
            continue;
        }
        const auto* from =
            static_cast<const Dev*>(S::dev_inter ? d.in_buf[k] : d.in_buf[k * A + c]);
        const int from_step = S::dev_inter ? A : 1;
        from += S::dev_inter ? c : 0;
        if constexpr (same && !S::dev_inter && !S::user_inter) {
            copy_block(to, from, static_cast<std::size_t>(n) * sizeof(Dev));
        } else {
            for (int j = 0; j < n; ++j) {
                to[j * to_step] = in_value<Dev, User>(from[j * from_step], factor);
            }
        }
    }
}

template <int I>
void convert_out(const io_device& d, const io_format& f, int k, int silence) {
    using S = shape<I>;
    using Dev = typename S::dev_t;
    using User = typename S::user_t;
    constexpr bool same = std::is_same_v<Dev, User>;
    const int A = d.out_count;
    const int R = d.out_count_req;
    const int n = d.sizes[k];
    if (n <= 0) return;
    const User factor = out_factor<Dev, User>(effective(f.out_scale));

    if constexpr (!S::differ && S::dev_inter && S::user_inter) {
        auto* to = static_cast<Dev*>(d.out_buf[k]);
        const auto* from = silence ? nullptr : static_cast<const User*>(d.user_out[k]);
        const std::size_t count = static_cast<std::size_t>(n) * A;
        if (!from) {
            std::memset(to, 0, count * sizeof(Dev));
        } else if constexpr (same) {
            copy_block(to, from, count * sizeof(Dev));
        } else {
            for (std::size_t i = 0; i < count; ++i)
                to[i] = out_value<Dev, User>(from[i], factor);
        }
        return;
    }

    if constexpr (S::dev_inter && !S::user_inter) {
        // Stereo merge in one pass over the frames.
        if (!silence && A == 2 && R == 2 && d.user_out[2 * k] && d.user_out[2 * k + 1]) {
            auto* to = static_cast<Dev*>(d.out_buf[k]);
            const auto* left = static_cast<const User*>(d.user_out[2 * k]);
            const auto* right = static_cast<const User*>(d.user_out[2 * k + 1]);
            for (int j = 0; j < n; ++j) {
                to[2 * j] = out_value<Dev, User>(left[j], factor);
                to[2 * j + 1] = out_value<Dev, User>(right[j], factor);
            }
            return;
        }
    }

    for (int c = 0; c < A; ++c) {
        auto* to = static_cast<Dev*>(S::dev_inter ? d.out_buf[k] : d.out_buf[k * A + c]);
        const int to_step = S::dev_inter ? A : 1;
        to += S::dev_inter ? c : 0;
        const User* from = nullptr;
        if (!silence && c < R) {
            from = static_cast<const User*>(S::user_inter ? d.user_out[k] : d.user_out[k * R + c]);
        }
        if (!from) {
            for (int j = 0; j < n; ++j)
                to[j * to_step] = 0;
            continue;
        }
        const int from_step = S::user_inter ? R : 1;
        from += S::user_inter ? c : 0;
        if constexpr (same && !S::dev_inter && !S::user_inter) {
            copy_block(to, from, static_cast<std::size_t>(n) * sizeof(Dev));
        } else {
            for (int j = 0; j < n; ++j) {
                to[j * to_step] = out_value<Dev, User>(from[j * from_step], factor);
            }
        }
    }
}

template <std::size_t... I>
constexpr std::array<io_in_conv, io_conv_count> make_in_table(std::index_sequence<I...>) {
    return {&convert_in<static_cast<int>(I)>...};
}

template <std::size_t... I>
constexpr std::array<io_out_conv, io_conv_count> make_out_table(std::index_sequence<I...>) {
    return {&convert_out<static_cast<int>(I)>...};
}

}  // namespace

const std::array<io_in_conv, io_conv_count> io_in_table =
    make_in_table(std::make_index_sequence<io_conv_count>{});
const std::array<io_out_conv, io_conv_count> io_out_table =
    make_out_table(std::make_index_sequence<io_conv_count>{});

int io_conv_index(int requested, int active, int device_interleaved, int caller_interleaved,
                  int device_bytes, int caller_type) {
    if (device_bytes != 2 && device_bytes != 4) return -1;
    if (caller_type < 1 || caller_type > 4) return -1;
    return 32 * (requested != active) + 16 * (device_interleaved == 0) +
           8 * (caller_interleaved != 0) + 4 * (device_bytes == 4) + (caller_type - 1);
}
