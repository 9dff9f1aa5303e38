// The date-based naming rule.
#include <gtest/gtest.h>

#include <string>

#include "app/scratch_dir.h"
#include "datafiles/record_name.h"

namespace {

class record_name_test : public ::testing::Test {
  protected:
    void SetUp() override {
        calendar_date date{26, 8, 22};
        today_override(&date);
    }
    void TearDown() override { today_override(nullptr); }
    static void touch(const std::string& name) { scratch_dir::write(name, ""); }
    static std::string serial(int i) {
        if (i < 100) return {static_cast<char>('0' + i / 10), static_cast<char>('0' + i % 10)};
        return {static_cast<char>('A' + (i - 100) / 26), static_cast<char>('A' + (i - 100) % 26)};
    }
    scratch_dir dir_;
};

TEST_F(record_name_test, empty_directory_gives_serial_00) {
    char name[64];
    int index = 0;
    EXPECT_EQ(make_record_name('A', "ABR", name, sizeof name, index), 0);
    EXPECT_STREQ(name, "26I22A00.ABR");
    EXPECT_EQ(index, 0);
}

TEST_F(record_name_test, digits_then_letters_then_none) {
    for (int i = 0; i < 100; ++i)
        touch("26I22A" + serial(i) + ".ABR");
    char name[64];
    int index = 0;
    EXPECT_EQ(make_record_name('A', "ABR", name, sizeof name, index), 0);
    EXPECT_STREQ(name, "26I22AAA.ABR");
    EXPECT_EQ(index, 100);

    for (int i = 100; i < record_serial_count; ++i)
        touch("26I22A" + serial(i) + ".ABR");
    index = 0;
    EXPECT_EQ(make_record_name('A', "ABR", name, sizeof name, index), 1);
    EXPECT_STREQ(name, "26I22A##.ABR");
    EXPECT_EQ(index, 0);
}

TEST_F(record_name_test, search_starts_at_the_index) {
    char name[64];
    int index = 5;
    make_record_name('A', "ABR", name, sizeof name, index);
    EXPECT_STREQ(name, "26I22A05.ABR");  // 00 to 04 are not looked at

    index = 127;  // letters from j = 27: "BB"
    make_record_name('C', "CAL", name, sizeof name, index);
    EXPECT_STREQ(name, "26I22CBB.CAL");
    EXPECT_EQ(index, 127);

    touch("26I22CZZ.CAL");
    index = 775;
    EXPECT_EQ(make_record_name('C', "CAL", name, sizeof name, index), 1);
}

TEST_F(record_name_test, month_letters_and_small_buffers) {
    calendar_date january{7, 0, 3};
    today_override(&january);
    char name[64];
    int index = 0;
    make_record_name('B', "TMP", name, sizeof name, index);
    EXPECT_STREQ(name, "07A03B00.TMP");

    calendar_date december{99, 11, 31};
    today_override(&december);
    char small[8];
    make_record_name('B', "TMP", small, sizeof small, index);
    EXPECT_STREQ(small, "99L31B0");
}

TEST(today, reports_the_local_date) {
    int year, month, day;
    today(year, month, day);
    EXPECT_GE(year, 0);
    EXPECT_LT(year, 100);
    EXPECT_GE(month, 0);
    EXPECT_LT(month, 12);
    EXPECT_GE(day, 1);
    EXPECT_LE(day, 31);
}

}  // namespace
