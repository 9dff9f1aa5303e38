// The 128 converters: each table position is its own instantiation of one template per
// direction, so the layout and the value rule are fixed at compile time, not tested per sample.
#include "tolk/convert.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#include "base/vector_clones.h"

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

// A float sample as a device word: the product with the factor (in the caller's float type),
// rounded half up in double, as a 32-bit integer, or the most negative one when it lies outside
// that range or is not a number (chosen before the conversion, which is then always defined);
// 16-bit words keep its low 16 bits.
template <class Dev, class User>
inline Dev float_word(User v, User factor) {
    const User product = v * factor;
    const double rounded = std::floor(static_cast<double>(product) + 0.5);
    const bool inside = rounded >= -2147483648.0 && rounded <= 2147483647.0;
    const int32_t i = static_cast<int32_t>(inside ? rounded : -2147483648.0);
    if constexpr (sizeof(Dev) == 2) {
        return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(i)));
    } else {
        return i;
    }
}

template <class Dev, class User>
Dev out_value(User v, User factor) {
    if constexpr (std::is_floating_point_v<User>) {
        return float_word<Dev, User>(v, factor);
    } else if constexpr (sizeof(Dev) == sizeof(User)) {
        return v;
    } else if constexpr (sizeof(Dev) == 4) {  // 16 -> 32
        return static_cast<int32_t>(v) * 65536;
    } else {  // 32 -> 16
        return static_cast<int16_t>(v >> 16);
    }
}

// [SECTION] Runs of float samples

// The two shapes that carry nearly all float output: a contiguous run (both sides interleaved
// alike, or one channel to one buffer) and a stereo merge into interleaved device words. The
// plain loops are the rule itself; on x86-64 processors with AVX2 eight samples go at a time,
// with exactly the rule's results (the tests compare the two over every boundary).

template <class Dev, class User>
void plain_run(const User* from, Dev* to, int n, User factor) {
    for (int j = 0; j < n; ++j)
        to[j] = float_word<Dev, User>(from[j], factor);
}

template <class Dev, class User>
void plain_merge(const User* left, const User* right, Dev* to, int n, User factor) {
    for (int j = 0; j < n; ++j) {
        to[2 * j] = float_word<Dev, User>(left[j], factor);
        to[2 * j + 1] = float_word<Dev, User>(right[j], factor);
    }
}

#ifdef EVOKA_AVX2_KERNELS

// Eight float samples as 32-bit values. A float product needs no widening: converted to the
// nearest integer (ties to even: the processor's rounding mode, which the program never
// changes and on which the products rely as much), it is the rule's value except at an exact
// half that went down, which the difference (exact for every float below 2^23, and no float
// above has a fraction) finds and moves up. The conversion's answer for a value outside the
// 32-bit range or not a number is the most negative value, as the rule's.
[[gnu::target("avx2")]] inline __m256i eight_words(const float* p, float factor) {
    const __m256 product = _mm256_mul_ps(_mm256_loadu_ps(p), _mm256_set1_ps(factor));
    const __m256i words = _mm256_cvtps_epi32(product);
    const __m256 down = _mm256_sub_ps(product, _mm256_cvtepi32_ps(words));
    const __m256i half = _mm256_castps_si256(_mm256_cmp_ps(down, _mm256_set1_ps(0.5f), _CMP_EQ_OQ));
    return _mm256_sub_epi32(words, half);  // the mask is -1 where a half went down
}

// Four double samples: the rule as it stands, floor(product + 0.5), then the truncation.
[[gnu::target("avx2")]] inline __m128i four_words(const double* p, double factor) {
    const __m256d x = _mm256_mul_pd(_mm256_loadu_pd(p), _mm256_set1_pd(factor));
    return _mm256_cvttpd_epi32(_mm256_floor_pd(_mm256_add_pd(x, _mm256_set1_pd(0.5))));
}
[[gnu::target("avx2")]] inline __m256i eight_words(const double* p, double factor) {
    return _mm256_set_m128i(four_words(p + 4, factor), four_words(p, factor));
}

// Stores eight 32-bit values as device words; 16-bit words keep the low halves (shifted up and
// back, so that the saturating pack changes nothing).
template <class Dev>
[[gnu::target("avx2")]] inline void store_eight(Dev* to, __m256i w) {
    if constexpr (sizeof(Dev) == 4) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), w);
    } else {
        const __m256i low = _mm256_srai_epi32(_mm256_slli_epi32(w, 16), 16);
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packs_epi32(low, low), 0x08);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm256_castsi256_si128(packed));
    }
}

template <class Dev, class User>
[[gnu::target("avx2")]] void avx2_run(const User* from, Dev* to, int n, User factor) {
    int j = 0;
    for (; j + 8 <= n; j += 8)
        store_eight(to + j, eight_words(from + j, factor));
    plain_run(from + j, to + j, n - j, factor);
}

template <class Dev, class User>
[[gnu::target("avx2")]] void avx2_merge(const User* left, const User* right, Dev* to, int n,
                                        User factor) {
    int j = 0;
    for (; j + 8 <= n; j += 8) {
        const __m256i l = eight_words(left + j, factor);
        const __m256i r = eight_words(right + j, factor);
        if constexpr (sizeof(Dev) == 2) {
            // Each 32-bit lane becomes one frame: the left word's low half, then the right's.
            const __m256i frames = _mm256_or_si256(_mm256_and_si256(l, _mm256_set1_epi32(0xFFFF)),
                                                   _mm256_slli_epi32(r, 16));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + 2 * j), frames);
        } else {
            // Pairs within each 128-bit lane, then the lanes put in order.
            const __m256i low = _mm256_unpacklo_epi32(l, r);
            const __m256i high = _mm256_unpackhi_epi32(l, r);
            store_eight(to + 2 * j, _mm256_permute2x128_si256(low, high, 0x20));
            store_eight(to + 2 * j + 8, _mm256_permute2x128_si256(low, high, 0x31));
        }
    }
    plain_merge(left + j, right + j, to + 2 * j, n - j, factor);
}

#endif

template <class Dev, class User>
void out_run(const User* from, Dev* to, int n, User factor) {
#ifdef EVOKA_AVX2_KERNELS
    if (cpu_has_avx2()) return avx2_run(from, to, n, factor);
#endif
    plain_run(from, to, n, factor);
}

template <class Dev, class User>
void out_merge(const User* left, const User* right, Dev* to, int n, User factor) {
#ifdef EVOKA_AVX2_KERNELS
    if (cpu_has_avx2()) return avx2_merge(left, right, to, n, factor);
#endif
    plain_merge(left, right, to, n, factor);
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
        } else if constexpr (std::is_floating_point_v<User>) {
            out_run(from, to, static_cast<int>(count), factor);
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
            if constexpr (std::is_floating_point_v<User>) {
                out_merge(left, right, to, n, factor);
            } else {
                for (int j = 0; j < n; ++j) {
                    to[2 * j] = out_value<Dev, User>(left[j], factor);
                    to[2 * j + 1] = out_value<Dev, User>(right[j], factor);
                }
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
        } else if constexpr (std::is_floating_point_v<User> && !S::dev_inter && !S::user_inter) {
            out_run(from, to, n, factor);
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
