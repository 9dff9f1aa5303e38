// The stop-threshold table: its text reads back, and damaged text is refused with its line.
#include "datafiles/stop_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/settings.h"
#include "base/text_field.h"

namespace {

stop_table sample() {
    stop_table t{};
    t.measure = QM_FMP;
    t.spending = SPEND_LATE;
    t.alpha = 0.01;
    t.min_sets = 3;
    t.sets = 6;
    t.sweeps = 20;
    t.window[0] = 4;
    t.window[1] = 14;
    t.filter[0] = 30;
    t.filter[1] = 1500;
    copy_text(t.weighting, "VAR");
    t.null_tests = 2000;
    t.seed = 77;
    t.looks = 4;
    const float thresholds[] = {6.25f, 5.5f, 4.75f, 4.125f};
    for (int k = 0; k < 4; ++k)
        t.threshold[k] = thresholds[k];
    return t;
}

std::string text_of(const stop_table& t) {
    std::string s(stop_table_format(t, nullptr, 0), '\0');
    stop_table_format(t, s.data(), s.size() + 1);
    return s;
}

TEST(stop_table, the_written_table_reads_back) {
    const stop_table t = sample();
    const std::string text = text_of(t);
    stop_table r{};
    char error[64];
    ASSERT_EQ(stop_table_parse(text.data(), text.size(), r, error, sizeof error), 0) << error;
    EXPECT_EQ(r.measure, QM_FMP);
    EXPECT_EQ(r.spending, SPEND_LATE);
    EXPECT_DOUBLE_EQ(r.alpha, 0.01);
    EXPECT_EQ(r.min_sets, 3);
    EXPECT_EQ(r.sets, 6);
    EXPECT_EQ(r.sweeps, 20);
    EXPECT_STREQ(r.weighting, "VAR");
    EXPECT_EQ(r.filter[0], 30);
    EXPECT_EQ(r.filter[1], 1500);
    EXPECT_EQ(r.window[1], 14);
    EXPECT_EQ(r.null_tests, 2000);
    EXPECT_EQ(r.seed, 77u);
    EXPECT_EQ(r.looks, 4);
    for (int c = 3; c <= 6; ++c)
        EXPECT_EQ(stop_table_threshold(r, c), t.threshold[c - 3]) << c;
    EXPECT_EQ(stop_table_threshold(r, 2), 0.0f);
    EXPECT_EQ(stop_table_threshold(r, 7), 0.0f);

    // A fixed-length test's table: its one look at the end.
    stop_table end = sample();
    end.spending = SPEND_END;
    end.min_sets = 6;
    end.looks = 1;
    end.threshold[0] = 3.25f;
    const std::string end_text = text_of(end);
    ASSERT_EQ(stop_table_parse(end_text.data(), end_text.size(), r, error, sizeof error), 0)
        << error;
    EXPECT_EQ(r.spending, SPEND_END);
    EXPECT_EQ(r.looks, 1);
    EXPECT_EQ(stop_table_threshold(r, 6), 3.25f);
    EXPECT_EQ(stop_table_threshold(r, 5), 0.0f);
}

TEST(stop_table, damaged_tables_are_refused_with_their_line) {
    const std::string good = text_of(sample());
    auto replaced = [&](const char* from, const char* to) {
        std::string s = good;
        const std::size_t at = s.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) s.replace(at, std::strlen(from), to);
        return s;
    };
    const struct {
        const char* name;
        std::string text;
        const char* error;
    } cases[] = {
        {"empty", "", "line 0: measure, spending, alpha, min_sets or sets missing"},
        {"cut_before_the_last_look", good.substr(0, good.rfind("look")),
         "line 15: not every look has a threshold"},
        {"look_skipped", replaced("look 4 ", "look 5 "), "line 14: look out of order"},
        {"threshold_not_positive", replaced("5.5\n", "-5.5\n"),
         "line 14: threshold is not a positive number"},
        {"threshold_not_a_number", replaced("5.5\n", "nan\n"),
         "line 14: threshold is not a positive number"},
        {"measure_unknown", replaced("Fmp", "SNR"), "line 2: measure is not Fsp or Fmp"},
        {"unknown_line", replaced("seed 77", "colour 77"), "line 12: unknown line"},
        {"bytes_of_nothing", std::string("\0\xff\x01 look", 7), "line 1: unknown line"},
        {"too_many_looks", replaced("sets 6", "sets 2000"), "line 13: too many looks"},
        {"spending_unknown", replaced("spending late", "spending soon"),
         "line 3: spending is not even, late or end"},
        {"end_with_four_looks", replaced("spending late", "spending end"),
         "line 16: an end table has one look"},
    };
    for (const auto& c : cases) {
        stop_table r = sample();
        char error[64];
        EXPECT_EQ(stop_table_parse(c.text.data(), c.text.size(), r, error, sizeof error), 1)
            << c.name;
        EXPECT_STREQ(error, c.error) << c.name;
        EXPECT_EQ(r.looks, 0) << c.name << ": the table is cleared";
    }
}

}  // namespace
