// The card database: the built-in table, the configuration-file reader and the card type of a
// device with its lazy filling of channels 2 to 8.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "script_backend.h"
#include "tolk/card_db.h"
#include "tolk/tolk.h"

namespace {

struct card_test : ::testing::Test {
    void SetUp() override { script_reset(); }
    void TearDown() override { io_reset(); }
    static void load(const std::string& text) { card_load_text(text.data(), text.size()); }
};

TEST_F(card_test, built_in_table) {
    EXPECT_EQ(card_count, 11);
    const card_info& gina = card_table[5];
    EXPECT_STREQ(gina.Name, "Gina3G");
    EXPECT_EQ(gina.bits, 24);
    EXPECT_EQ(gina.left, 8);
    EXPECT_EQ(gina.nbps, 4);
    EXPECT_EQ(gina.ncad, 2);
    EXPECT_EQ(gina.ncda, 6);
    EXPECT_DOUBLE_EQ(gina.ad_mv_fs[0], -8.183);  // negative, as the card gives it
    EXPECT_DOUBLE_EQ(gina.da_mv_fs[0], 7.849);
    EXPECT_EQ(gina.da_mv_fs[1], 0);  // filled only on use
    EXPECT_STREQ(card_table[0].Name, "Default");
    EXPECT_EQ(card_table[0].bits, 16);
    EXPECT_EQ(card_table[0].nbps, 2);
    EXPECT_STREQ(card_table[10].Name, "Babyface");
    EXPECT_EQ(card_table[11].Name[0], 0);
}

TEST_F(card_test, stores_a_section_closed_by_a_blank_line) {
    load(
        "[CardType11]\nName=My Card\nbits=24\nleft=8\nnbps=4\nncad=2\nncda=2\n"
        "ad_mv_fs=2000 2000\nda_mv_fs=1000\n\n");
    const card_info& c = card_table[11];
    EXPECT_STREQ(c.Name, "My Card");
    EXPECT_EQ(c.bits, 24);
    EXPECT_EQ(c.left, 8);
    EXPECT_EQ(c.nbps, 4);
    EXPECT_EQ(c.ncad, 2);
    EXPECT_EQ(c.ncda, 2);
    for (int ch = 0; ch < 8; ++ch) {
        EXPECT_DOUBLE_EQ(c.ad_mv_fs[ch], 2.0);
        EXPECT_DOUBLE_EQ(c.da_mv_fs[ch], 1.0);
    }
    card_fill_channels();
    EXPECT_EQ(card_count, 12);
}

TEST_F(card_test, sections_without_a_closing_line_are_dropped) {
    struct file_case {
        const char* text;
        bool first_stored;   // "One" into entry 12
        bool second_stored;  // "Two" into entry 13
    } cases[] = {
        {"[CardType12]\nName=One\n[CardType13]\nName=Two\n\n", false, true},
        {"[CardType12]\nName=One\n[CardType13]\nName=Two\n", false, false},
        {"[CardType12]\nName=One\n[CardType13]\nName=Two", false, false},
        {"[CardType12]\nName=One\n# note\n[CardType13]\nName=Two\r\n \t\r\n", true, true},
        {"[cardtype12]\nNAME=One\nend\n", true, false},
    };
    for (const file_case& c : cases) {
        card_reset();
        load(c.text);
        EXPECT_STREQ(card_table[12].Name, c.first_stored ? "One" : "") << c.text;
        EXPECT_STREQ(card_table[13].Name, c.second_stored ? "Two" : "") << c.text;
    }
}

TEST_F(card_test, section_index_outside_the_table_stores_nothing) {
    load("[CardType25]\nName=Far\nbits=24\n\n[CardType-1]\nName=Below\n\n");
    for (int i = 0; i < card_max_types; ++i) {
        EXPECT_STRNE(card_table[i].Name, "Far");
        EXPECT_STRNE(card_table[i].Name, "Below");
    }
    EXPECT_STREQ(card_table[10].Name, "Babyface");

    // A section replaces a built-in entry wholly; [CardType] without a number is entry 0.
    load("[CardType]\nName=Plain\nbits=16\n\n[CardType3]\nName=Indigo\n\n");
    EXPECT_STREQ(card_table[0].Name, "Plain");
    EXPECT_STREQ(card_table[3].Name, "Indigo");
    EXPECT_EQ(card_table[3].bits, 0);
    EXPECT_EQ(card_table[3].ad_mv_fs[0], 0);
}

TEST_F(card_test, value_fields) {
    struct value_case {
        const char* line;
        uint32_t gdsr;
        int bits;
    } cases[] = {
        {"gdsr=1F0", 496, 0},
        {"gdsr=09", 9, 0},
        {"gdsr 0x1f0", 496, 0},
        {"gdsr=  ab-cd", 0xabcd, 0},
        {"bits=24", 0, 24},
        {"BITS:-16", 0, -16},
        {"bits=99999999999", 0, 2147483647},
        {"bits", 0, 0},
        {"gdsr", 0, 0},
    };
    for (const value_case& c : cases) {
        load(std::string("[CardType14]\nName=X\n") + c.line + "\n\n");
        EXPECT_EQ(card_table[14].gdsr, c.gdsr) << c.line;
        EXPECT_EQ(card_table[14].bits, c.bits) << c.line;
    }
}

TEST_F(card_test, millivolt_lists_repeat_their_last_value) {
    struct list_case {
        const char* line;
        double volts[8];
    } cases[] = {
        {"ad_mv_fs=2000", {2, 2, 2, 2, 2, 2, 2, 2}},
        {"ad_mv_fs=2000 1500", {2, 1.5, 1.5, 1.5, 1.5, 1.5, 1.5, 1.5}},
        {"ad_mv_fs=1 2 3 4 5 6 7 8 9", {.001, .002, .003, .004, .005, .006, .007, .008}},
        {"ad_mv_fs=\t-500   x 250", {-.5, 0, .25, .25, .25, .25, .25, .25}},
        {"ad_mv_fs=", {0, 0, 0, 0, 0, 0, 0, 0}},
        {"ad_mv_fs", {0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const list_case& c : cases) {
        load(std::string("[CardType15]\nName=X\n") + c.line + "\n\n");
        for (int ch = 0; ch < 8; ++ch) {
            EXPECT_DOUBLE_EQ(card_table[15].ad_mv_fs[ch], c.volts[ch]) << c.line << " " << ch;
        }
    }
}

TEST_F(card_test, long_lines_are_read_in_pieces) {
    // The name line is cut after 79 characters; the rest is a line of its own, which closes.
    std::string name(100, 'n');
    load("[CardType16]\nName=" + name + "\nbits=24\n\n");
    EXPECT_EQ(std::string(card_table[16].Name), std::string(39, 'n'));
    EXPECT_EQ(card_table[16].bits, 0);  // stored before bits was read

    // A line of exactly 79 characters is one line.
    load("[CardType17]\nName=" + std::string(74, 'm') + "\nbits=24\n\n");
    EXPECT_EQ(card_table[17].bits, 24);
}

TEST_F(card_test, device_names_match_card_types_by_prefix) {
    script[0].names = {"Babyface Analog 1", "babyface", "Baby", "Gina3G"};
    ASSERT_EQ(io_num_dev(), 4);
    EXPECT_EQ(io_card_type(0), 10);
    EXPECT_EQ(io_card_type(1), 10);
    EXPECT_EQ(io_card_type(2), 0);
    EXPECT_EQ(io_card_type(3), 5);
    // Channels are filled up to the card's own counts; the negative value is copied.
    EXPECT_DOUBLE_EQ(card_table[5].ad_mv_fs[1], -8.183);
    EXPECT_EQ(card_table[5].ad_mv_fs[2], 0);
    EXPECT_DOUBLE_EQ(card_table[5].da_mv_fs[5], 7.849);
    EXPECT_EQ(card_table[5].da_mv_fs[6], 0);
}

TEST_F(card_test, no_devices_gives_the_default_type_untouched) {
    EXPECT_EQ(io_num_dev(), 0);
    EXPECT_EQ(io_card_type(0), 0);
    EXPECT_EQ(card_table[5].da_mv_fs[1], 0);
}

TEST_F(card_test, channel_filling_keeps_values_given) {
    script[0].names = {"Six Channel"};
    load("[CardType11]\nName=Six\nncad=6\nncda=12\nad_mv_fs=2000 0 1500 0\nda_mv_fs=1000 0\n\n");
    // The list 2000 0 1500 0 gives channels 5 to 8 the last value read: 0.
    ASSERT_EQ(io_num_dev(), 1);
    EXPECT_EQ(io_card_type(0), 11);
    const double ad[8] = {2.0, 2.0, 1.5, 2.0, 2.0, 2.0, 0, 0};
    for (int ch = 0; ch < 8; ++ch) {
        EXPECT_DOUBLE_EQ(card_table[11].ad_mv_fs[ch], ad[ch]) << ch;
        EXPECT_DOUBLE_EQ(card_table[11].da_mv_fs[ch], 1.0) << ch;  // ncda above 8: all eight
    }
}

TEST_F(card_test, initialisation_reads_the_file_named_by_the_environment) {
    std::string path = ::testing::TempDir() + "tolk_test.cfg";
    std::FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs(
        "[CardType1]\nName=USB Box\nbits=24\nnbps=4\nncad=2\nncda=2\n"
        "ad_mv_fs=3000\nda_mv_fs=1500\n\n[CardType2]\n\n",
        f);
    std::fclose(f);
    script_reset(path.c_str());
    script[0].names = {"usb box 2", "M-Audio Delta 44"};
    ASSERT_EQ(io_num_dev(), 2);
    EXPECT_EQ(io_card_type(0), 1);
    EXPECT_EQ(card_count, 2);       // entry 2 now has an empty name and ends the table
    EXPECT_EQ(io_card_type(1), 0);  // "M-Audio Delta" was replaced
    double da[8];
    double ad[8];
    io_get_cal(0, da, ad);
    EXPECT_DOUBLE_EQ(ad[1], 3.0);
    EXPECT_DOUBLE_EQ(da[1], 1.5);
    EXPECT_EQ(io_find_dev(io_kind_any), 0);
    std::remove(path.c_str());

    EXPECT_EQ(card_load_file("/nonexistent/tolk.cfg"), 1);
}

TEST_F(card_test, a_byte_order_mark_does_not_hide_the_first_section) {
    load("\xEF\xBB\xBF[CardType1]\nName=Marked Box\nbits=24\n\n");
    EXPECT_STREQ(card_table[1].Name, "Marked Box");
    std::string path = ::testing::TempDir() + "tolk_marked.cfg";
    std::FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("\xEF\xBB\xBF[CardType2]\nName=Marked File\n\n", f);
    std::fclose(f);
    EXPECT_EQ(card_load_file(path.c_str()), 0);
    EXPECT_STREQ(card_table[2].Name, "Marked File");
    std::remove(path.c_str());
}

TEST_F(card_test, a_file_that_is_not_regular_or_a_path_too_long_is_refused) {
    std::string fifo = ::testing::TempDir() + "tolk_pipe.cfg";
    std::remove(fifo.c_str());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(card_load_file(fifo.c_str()), 2);  // at once: no wait for a writer
    EXPECT_EQ(card_load_file("/dev/zero"), 2);
    EXPECT_EQ(card_load_file("/tmp"), 2);
    std::remove(fifo.c_str());

    // A longer path is not cut to another file's name: "/tmp/" and 250 more characters would
    // otherwise open "/tmp/xxx...x" (255 characters), which exists here.
    std::string cut = "/tmp/" + std::string(250, 'x');
    std::string whole = cut + ".cfg";
    std::FILE* f = std::fopen(cut.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("[CardType1]\nName=Wrong File\n\n", f);
    std::fclose(f);
    setenv("TOLK.CFG", whole.c_str(), 1);
    EXPECT_EQ(card_load_file(whole.c_str()), 2);
    card_load();
    unsetenv("TOLK.CFG");
    std::remove(cut.c_str());
    EXPECT_STRNE(card_table[1].Name, "Wrong File");
}

// The card list shipped beside the settings file says what the built-in table says: loaded
// into an empty table it gives every entry back, field by field.
TEST_F(card_test, shipped_card_list_is_the_built_in_table) {
    const auto built_in = card_table;
    card_table = {};
    const char* data = std::getenv("EVOKA_TEST_DATA");
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(card_load_file((std::string(data) + "/../tolk.cfg").c_str()), 0);
    for (int i = 0; i < card_max_types; ++i) {
        SCOPED_TRACE(i);
        const card_info &a = built_in[i], &b = card_table[i];
        EXPECT_STREQ(a.Name, b.Name);
        EXPECT_EQ(a.bits, b.bits);
        EXPECT_EQ(a.left, b.left);
        EXPECT_EQ(a.nbps, b.nbps);
        EXPECT_EQ(a.ncad, b.ncad);
        EXPECT_EQ(a.ncda, b.ncda);
        EXPECT_EQ(a.gdsr, b.gdsr);
        for (int ch = 0; ch < 8; ++ch) {
            // Channel 1 as built in; the file's last value repeats where the table has 0.
            if (a.ad_mv_fs[ch] != 0 || ch == 0) {
                EXPECT_DOUBLE_EQ(a.ad_mv_fs[ch], b.ad_mv_fs[ch]);
            }
            if (a.da_mv_fs[ch] != 0 || ch == 0) {
                EXPECT_DOUBLE_EQ(a.da_mv_fs[ch], b.da_mv_fs[ch]);
            }
        }
    }
}

}  // namespace
