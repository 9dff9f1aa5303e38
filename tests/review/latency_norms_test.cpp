// The shipped norm tables and their arithmetic, and a norms file refused whole with its line.
#include "review/latency_norms.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "series_fixture.h"

namespace {

TEST(latency_norms, the_shipped_click_table_interpolates_between_its_rows_and_holds_beyond) {
    const norm_tables t = shipped_norms();
    ASSERT_EQ(t.click_rows, 3);
    EXPECT_NE(std::strstr(t.click_source, "Elberling"), nullptr);
    EXPECT_NE(std::strstr(t.tone_source, "Neely"), nullptr);
    struct {
        double level, mean, sd;
    } cases[] = {
        {20, 7.60, 0.79},   {40, 6.59, 0.74},   {60, 5.88, 0.25},
        {30, 7.095, 0.765}, {50, 6.235, 0.495},  // halfway between rows
        {10, 7.60, 0.79},   {80, 5.88, 0.25},    // beyond the table: the nearest row
    };
    for (const auto& c : cases) {
        const norm_band b = click_norm(t, c.level);
        ASSERT_TRUE(b.valid) << c.level;
        EXPECT_NEAR(b.mean_ms, c.mean, 1e-9) << c.level;
        EXPECT_NEAR(b.sd_ms, c.sd, 1e-9) << c.level;
        EXPECT_NEAR(b.low_ms, c.mean - 2 * c.sd, 1e-9) << c.level;
        EXPECT_NEAR(b.high_ms, c.mean + 2 * c.sd, 1e-9) << c.level;
    }
    // 20 to 60 dB nHL: 0.43 ms per 10 dB on average.
    EXPECT_NEAR((click_norm(t, 20).mean_ms - click_norm(t, 60).mean_ms) / 4, 0.43, 1e-9);
    EXPECT_EQ(click_norm_covers(t, 20), 1);
    EXPECT_EQ(click_norm_covers(t, 60), 1);
    EXPECT_EQ(click_norm_covers(t, 19.9), 0);
    EXPECT_EQ(click_norm_covers(t, 70), 0);
    EXPECT_FALSE(click_norm(norm_tables{}, 40).valid);
}

TEST(latency_norms, the_tone_burst_model_gives_its_latencies) {
    const norm_tables t = shipped_norms();
    // 5 + 12.9 x 5^(-0.7) x f^(-0.413): 9.181 ms at 1 kHz, 7.359 at 4 kHz, 70 dB SPL.
    EXPECT_NEAR(tone_norm(t, 1000, 70).mean_ms, 9.1813, 1e-3);
    EXPECT_NEAR(tone_norm(t, 4000, 70).mean_ms, 7.3587, 1e-3);
    EXPECT_NEAR(tone_norm(t, 1000, 70).high_ms - tone_norm(t, 1000, 70).low_ms, 2.0, 1e-9);
    // Higher levels and frequencies shorten it.
    EXPECT_LT(tone_norm(t, 1000, 90).mean_ms, tone_norm(t, 1000, 70).mean_ms);
    EXPECT_FALSE(tone_norm(t, 0, 70).valid);
}

// A norms file with one line replaced, read from memory.
int read_text(const std::string& text, norm_tables& t, char* message, std::size_t size) {
    std::FILE* f = fmemopen(const_cast<char*>(text.data()), text.size(), "rb");
    const int r = norms_read(f, t, message, size);
    std::fclose(f);
    return r;
}

const char* const good =
    "[click_v]\nsource = A (2000)\nrow = 20 7.6 0.8\nrow = 60 5.9 0.3\n"
    "[tone_v]\na = 5\nb = 12.9\nc = 5\nd = 0.413\nband = 1\n"
    "[search]\ni_before_v = 3.3 4.9\niii_before_v = 1.4 2.6\ntrough_ms = 2\nagree_ms = 0.2\n";

TEST(latency_norms, a_file_with_any_unusable_line_is_refused_whole_with_its_line) {
    norm_tables t{};
    char message[200];
    ASSERT_EQ(read_text(good, t, message, sizeof message), 0) << message;
    EXPECT_EQ(t.click_rows, 2);
    EXPECT_STREQ(t.click_source, "A (2000)");
    EXPECT_DOUBLE_EQ(t.agree_ms, 0.2);

    struct {
        const char* from;
        const char* to;
        const char* line;  // where the message points
    } cases[] = {
        {"row = 60 5.9 0.3", "row = 10 5.9 0.3", "line 4"},           // levels not rising
        {"row = 60 5.9 0.3", "row = 60 5.9", "line 4"},               // a number missing
        {"row = 60 5.9 0.3", "row = 60 5.9 0.3 7", "line 4"},         // one too many
        {"row = 60 5.9 0.3", "row = 60 nan 0.3", "line 4"},           // not finite
        {"row = 60 5.9 0.3", "row = 60 5.9x 0.3", "line 4"},          // not a number
        {"c = 5", "c = 1", "line 8"},                                 // out of range
        {"agree_ms = 0.2", "agreement = 0.2", "line 15"},             // unknown key
        {"[search]", "[serach]", "line 11"},                          // unknown section
        {"i_before_v = 3.3 4.9", "i_before_v = 4.9 3.3", "line 12"},  // range not rising
        {"band = 1\n", "", "line 14"},                                // a part missing at the end
    };
    for (const auto& c : cases) {
        std::string text = good;
        text.replace(text.find(c.from), std::strlen(c.from), c.to);
        norm_tables kept = t;
        EXPECT_EQ(read_text(text, kept, message, sizeof message), 1) << c.to;
        EXPECT_NE(std::strstr(message, c.line), nullptr) << c.to << ": " << message;
        EXPECT_EQ(kept.click_rows, 2) << c.to;  // left as it was
        EXPECT_DOUBLE_EQ(kept.click[1].latency_ms, 5.9) << c.to;
    }
    EXPECT_EQ(norms_read_file("/nonexistent/norms.ini", t, message, sizeof message), 2);
    EXPECT_NE(std::strstr(message, "/nonexistent/norms.ini"), nullptr);
}

}  // namespace
