// The browser's directory listing, the wildcard match and the little-endian fields.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "datafile_fixture.h"
#include "datafiles/file_list.h"
#include "datafiles/le.h"
#include "platform/path.h"

namespace {

using file_list_test = datafile_test;

TEST(name_matches, wildcards_ignore_case) {
    struct case_t {
        const char* pattern;
        const char* name;
        bool match;
    };
    const case_t cases[] = {
        {"*.ABR", "26I22A00.abr", true},
        {"*.abr", "26I22A00.ABR", true},
        {"*.ABR", "26I22A00.ABRX", false},
        {"*.ABR", "ABR", false},
        {"26?22*.abr", "26I22A00.Abr", true},
        {"26?22*.abr", "26I2A00.abr", false},
        {"*", "", true},
        {"", "", true},
        {"", "a", false},
        {"a*b*c", "aXXbYYc", true},
        {"a*b*c", "aXXbYY", false},
        {"**?", "x", true},
        {"*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
    };
    for (const case_t& c : cases)
        EXPECT_EQ(name_matches(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

TEST(le_fields, integers_floats_and_text_keep_their_bytes) {
    unsigned char b[16] = {};
    le_put_i16(b, -32000);
    EXPECT_EQ(b[0], 0x00);
    EXPECT_EQ(b[1], 0x83);
    EXPECT_EQ(le_get_i16(b), -32000);
    le_put_i32(b + 2, -2);
    EXPECT_EQ(b[2], 0xfe);
    EXPECT_EQ(b[5], 0xff);
    EXPECT_EQ(le_get_i32(b + 2), -2);
    le_put_f32(b + 6, 1.0f);
    EXPECT_EQ(b[9], 0x3f);
    EXPECT_EQ(b[8], 0x80);
    EXPECT_EQ(le_get_f32(b + 6), 1.0f);

    unsigned char field[6];
    le_put_text(field, sizeof field, "ABCDEFGH");  // cut to 5 and terminated
    EXPECT_EQ(std::string(reinterpret_cast<char*>(field)), "ABCDE");
    const unsigned char unterminated[4] = {'W', 'X', 'Y', 'Z'};
    char out[10];
    le_get_text(out, unterminated, 4);
    EXPECT_STREQ(out, "WXYZ");
    char small[3];
    le_get_text(small, unterminated, 4);
    EXPECT_STREQ(small, "WX");
}

TEST_F(file_list_test, count_and_list_in_directory_order) {
    std::filesystem::create_directory("data");
    for (const char* name : {"one.ABR", "two.abr", "three.cal", "a-very-long-result-name.Abr"})
        scratch_dir::write(std::string("data/") + name, "x");
    std::filesystem::create_directory("data/sub.abr");  // a directory entry matches as well

    EXPECT_EQ(count_files("data/*.abr"), 4);
    EXPECT_EQ(count_files("data/*.CAL"), 1);
    EXPECT_EQ(count_files("data/*.swp"), 0);
    EXPECT_EQ(count_files("missing/*.abr"), 0);
    scratch_dir::write("here.ABR", "x");
    EXPECT_EQ(count_files("*.abr"), 1);

    constexpr int width = 12;
    std::vector<char> table(4 * (width + 1), '#');
    EXPECT_EQ(list_files("data/*.abr", 0, 4, table.data(), width), 4);
    std::set<std::string> names;
    for (int i = 0; i < 4; ++i) {
        const char* slot = &table[i * (width + 1)];
        ASSERT_EQ(slot[width], '\0');
        names.insert(slot);
    }
    EXPECT_EQ(names, (std::set<std::string>{"one.ABR     ", "two.abr     ", "sub.abr     ",
                                            "a-very-long-"}));

    // A window into the same order: entries 1 and 2 only; slots past the matches stay.
    std::vector<char> part(3 * (width + 1), '#');
    EXPECT_EQ(list_files("data/*.abr", 1, 3, part.data(), width), 2);
    EXPECT_STREQ(&part[0], &table[1 * (width + 1)]);
    EXPECT_STREQ(&part[width + 1], &table[2 * (width + 1)]);
    std::vector<char> tail(3 * (width + 1), '#');
    EXPECT_EQ(list_files("data/*.abr", 3, 6, tail.data(), width), 1);
    EXPECT_STREQ(&tail[0], &table[3 * (width + 1)]);
    EXPECT_EQ(tail[width + 1], '#');
}

}  // namespace
