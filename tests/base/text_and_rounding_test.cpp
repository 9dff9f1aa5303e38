// The ground-floor helpers every reader leans on: the leading-integer reader, the
// case-insensitive prefix, and rounding with halves away from zero.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/rounding.h"
#include "base/text_field.h"

namespace {

TEST(leading_int, ReadsSignDigitsAndSaturates) {
    struct case_t {
        const char* text;
        int value;
        int digits_end;  // offset of the first character after the digits
    };
    const case_t cases[] = {
        {"42", 42, 2},
        {" \t-17 rest", -17, 5},
        {"+8x", 8, 2},
        {"", 0, 0},
        {"x12", 0, 0},
        {"-", 0, 1},
        {"2147483647", 2147483647, 10},
        {"2147483648", std::numeric_limits<int>::max(), 10},
        {"-2147483648", std::numeric_limits<int>::min(), 11},
        {"-99999999999999999999", std::numeric_limits<int>::min(), 21},
        {"123456789012345678901234567890", std::numeric_limits<int>::max(), 30},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.text);
        const char* end = nullptr;
        EXPECT_EQ(leading_int(c.text, &end), c.value);
        EXPECT_EQ(end - c.text, c.digits_end);
    }
}

TEST(starts_with_nocase, ComparesAsciiLettersOnlyWithoutCase) {
    EXPECT_TRUE(starts_with_nocase("CardDeluxe Analog 1", "carddeluxe"));
    EXPECT_TRUE(starts_with_nocase("anything", ""));
    EXPECT_FALSE(starts_with_nocase("Card", "CardDeluxe")) << "a prefix longer than the text";
    EXPECT_FALSE(starts_with_nocase("[cardtype", "{CardType")) << "'[' is not '{' in another case";
    EXPECT_TRUE(same_text_nocase("[SYSTEM]", "[system]"));
    EXPECT_FALSE(same_text_nocase("rate", "rates"));
}

TEST(rounding, HalvesGoAwayFromZeroAndWordsSaturate) {
    struct case_t {
        double v;
        double rounded;
        int word;
    };
    const case_t cases[] = {
        {2.5, 3, 3},
        {-2.5, -3, -3},
        {2.4999, 2, 2},
        {-0.5, -1, -1},
        {0.49999999999999994, 0, 0},
        {1e9, 1e9, 32767},
        {-1e9, -1e9, -32768},
        {32766.5, 32767, 32767},
        {-32767.5, -32768, -32768},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.v);
        EXPECT_EQ(round_half_away(c.v), c.rounded);
        EXPECT_EQ(round_to_word(c.v), c.word);
    }
    EXPECT_EQ(round_to_word(std::nan("")), 0);
}

}  // namespace
