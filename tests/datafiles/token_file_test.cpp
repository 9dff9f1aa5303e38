// The token-file container: initial images, layout, record transfer and refusals.
#include <gtest/gtest.h>

#include <filesystem>

#include "datafile_fixture.h"
#include "datafiles/le.h"
#include "datafiles/token_file.h"

namespace {

using token_file_test = datafile_test;

TEST_F(token_file_test, blocks_per_record_and_file_size_follow_the_layout) {
    struct case_t {
        int words, blocks;
    };
    for (case_t c : {case_t{256, 1}, {257, 2}, {1024, 4}, {1, 1}, {16384, 64}, {0, 0}, {16385, 0}})
        EXPECT_EQ(token_blocks_per_record(c.words), c.blocks) << c.words;

    token_file* f = tcreate("ten.tok");
    ASSERT_NE(f, nullptr);
    token_set_layout(*f, 10, 1024);
    tinit(*f);
    EXPECT_EQ(token_data_blocks(*f), 40);
    tclose(f);
    EXPECT_EQ(std::filesystem::file_size("ten.tok"), 26624u);  // (1 + 40 + 1 + 10) x 512
}

TEST_F(token_file_test, new_file_carries_the_initial_values) {
    token_file* f = tcreate("new.tok");
    ASSERT_NE(f, nullptr);
    token_set_layout(*f, 2, 300);
    tinit(*f);
    tclose(f);
    auto b = bytes_of("new.tok");
    ASSERT_EQ(b.size(), (1u + 4 + 1 + 2) * 512);
    EXPECT_EQ(peek16(b, 10), 4);
    EXPECT_EQ(peek32(b, 116), 1);
    EXPECT_EQ(peek16(b, 120), 3);
    EXPECT_EQ(peek16(b, 122), 1);
    EXPECT_EQ(peek16(b, 124), -32000);
    EXPECT_EQ(peek16(b, 126), 11111);
    EXPECT_EQ(b[128], 0);
    EXPECT_EQ(peek16(b, 256), 1);
    for (int i = 0; i < 14; ++i)
        EXPECT_EQ(peek32(b, 258 + 4 * i), 1) << i;
    for (int i = 314; i < 512; ++i)
        ASSERT_EQ(b[i], 0) << i;
    std::size_t index = 5 * 512;
    EXPECT_EQ(peek16(b, index + 0), 2);
    EXPECT_EQ(peek16(b, index + 2), 300);
    EXPECT_EQ(peek16(b, index + 6), 0);
    for (int label : {8, 14, 20})
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[index + label])), "     ");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[index + 26])), " ");
    std::size_t last = 7 * 512;  // the reserving block: the record-header image
    EXPECT_EQ(peek16(b, last + 0), 1);
    EXPECT_EQ(peek32(b, last + 2), 1);
    EXPECT_EQ(peek32(b, last + 6), 0);
}

TEST_F(token_file_test, records_round_trip_in_whole_blocks) {
    token_file* f = tcreate("rec.tok");
    ASSERT_NE(f, nullptr);
    token_set_layout(*f, 3, 257);  // B = 2: the buffer holds 512 words
    tinit(*f);
    std::vector<int16_t> one(512), two(512);
    for (int i = 0; i < 512; ++i) {
        one[i] = static_cast<int16_t>(i * 37 - 9000);
        two[i] = static_cast<int16_t>(-i);
    }
    EXPECT_EQ(twrite_record(two.data(), two.size(), 2, *f), 1024);
    EXPECT_EQ(twrite_record(one.data(), one.size(), 1, *f), 1024);
    EXPECT_EQ(twrite_record(one.data(), one.size(), 0, *f), 0);
    EXPECT_EQ(f->last_record, 1);
    tclose(f);

    token_file* g = topen("rec.tok");
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(token_current_record(*g), 1);
    EXPECT_EQ(le_get_i16(g->rechdr + tr_number), 1);  // the current record's header is read
    std::vector<int16_t> back(512, 7);
    EXPECT_EQ(tread_record(back.data(), back.size(), 0, *g), -1);
    EXPECT_EQ(back, std::vector<int16_t>(512, 7));  // r = 0 reads nothing
    EXPECT_EQ(tread_record(back.data(), back.size(), 2, *g), 1024);
    EXPECT_EQ(back, two);
    EXPECT_EQ(le_get_i32(g->rechdr + tr_first_block), 3);
    EXPECT_EQ(tread_record(back.data(), back.size(), 1, *g), 1024);
    EXPECT_EQ(back, one);
    // A buffer smaller than the whole blocks is refused rather than overrun.
    EXPECT_EQ(tread_record(back.data(), 257, 1, *g), 0);
    tclose(g);
}

TEST_F(token_file_test, topen_refuses_what_is_not_a_token_file) {
    scratch_dir::write("text.txt", std::string(600, 'x') + "\nnot a token file\n");
    scratch_dir::write("empty.tok", "");
    std::vector<unsigned char> short_magic(125, 0);
    poke16(short_magic, 123, -32000);  // the magic one byte early, file ends mid-field
    write_bytes("short.tok", short_magic);
    for (const char* name : {"text.txt", "empty.tok", "short.tok", "missing.tok"})
        EXPECT_EQ(topen(name), nullptr) << name;
}

TEST_F(token_file_test, data_past_the_end_of_the_file_reads_as_zeros) {
    token_file* f = tcreate("cut.tok");
    ASSERT_NE(f, nullptr);
    token_set_layout(*f, 1, 512);  // blocks: header, 2 data, index, record header = 5
    tinit(*f);
    std::vector<int16_t> w(512, 1234);
    twrite_record(w.data(), w.size(), 1, *f);
    tclose(f);
    struct case_t {
        int32_t first_block;
        long bytes;
    };
    // The last block of the file, then the header block and before the file's start: a hostile
    // record header.
    for (case_t c : {case_t{4, 512}, case_t{0, 0}, case_t{-3, 0}, case_t{1 << 30, 0}}) {
        auto b = bytes_of("cut.tok");
        poke32(b, 4 * 512 + 2, c.first_block);
        write_bytes("hostile.tok", b);
        token_file* g = topen("hostile.tok");
        ASSERT_NE(g, nullptr);
        std::vector<int16_t> back(512, -1);
        EXPECT_EQ(tread_record(back.data(), back.size(), 1, *g), c.bytes) << c.first_block;
        for (int i = static_cast<int>(c.bytes / 2); i < 512; ++i)
            ASSERT_EQ(back[i], 0) << i;
        tclose(g);
    }
}

TEST_F(token_file_test, tinit_reports_write_failures) {
    token_file* f = tcreate("ro.tok");
    ASSERT_NE(f, nullptr);
    tclose(f);
    token_file* g = topen("ro.tok");  // read-only: every write fails
    ASSERT_EQ(g, nullptr);            // a truncated new file has no magic yet
    f = tcreate("ro.tok");
    token_set_layout(*f, 1, 256);
    tinit(*f);
    tclose(f);
    g = topen("ro.tok");
    ASSERT_NE(g, nullptr);
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    tinit(*g);
    std::string out = testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.rfind("tinit: error writing header: ", 0), 0u) << err;
    EXPECT_EQ(out, "not enough contiguous free disk space\n");
    tclose(g);
}

TEST_F(token_file_test, type_text_is_bounded_and_terminated) {
    token_file* f = tcreate("type.tok");
    ASSERT_NE(f, nullptr);
    token_set_type(*f, std::string(300, 'T').c_str());
    char type[200];
    token_type(*f, type, sizeof type);
    EXPECT_EQ(std::string(type), std::string(127, 'T'));
    tclose(f);
}

}  // namespace
