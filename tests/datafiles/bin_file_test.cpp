// The BIN file: every field through the writer and the reader, the offsets of the format, a file
// left by a crash, and the refusals of damaged files.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bin_sample.h"
#include "datafile_fixture.h"
#include "file_size_limit.h"
#include "platform/file_io.h"

namespace {

float peek_float(const std::vector<unsigned char>& b, std::size_t at) {
    const uint32_t u = static_cast<uint32_t>(peek32(b, at));
    float v;
    __builtin_memcpy(&v, &u, sizeof v);
    return v;
}

using bin_file_test = datafile_test;

TEST_F(bin_file_test, every_field_survives_the_round_trip_at_its_offset) {
    constexpr int n = 1024;
    ASSERT_EQ(write_sample_bin("list.bin", n, 3), 0);
    const std::vector<unsigned char> b = bytes_of("list.bin");
    ASSERT_EQ(b.size(), 638u + 3 * 16454u);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 6), std::string("EVOKA\0", 6));
    EXPECT_EQ(peek16(b, 8), 70);
    EXPECT_EQ(peek32(b, 10), 16454);
    EXPECT_EQ(peek32(b, 16), 32000);
    EXPECT_EQ(peek32(b, 20), n);
    EXPECT_EQ(peek16(b, 24), 2);
    EXPECT_EQ(peek16(b, 78), 3);
    EXPECT_EQ(peek16(b, 102), 402);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[36])), "tones.lst");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[84])), "22-Sep-26");
    // The third record (i = 2) starts at 638 + 2 x 16454 = 33546.
    EXPECT_EQ(peek16(b, 33546 + 28), 2002);
    EXPECT_EQ(peek16(b, 33546 + 30), 3);
    EXPECT_FLOAT_EQ(peek_float(b, 33546 + 70 + 4 * 5), sample_bin_sum(2, 0, 5));

    bin_reader f{};
    ASSERT_EQ(bin_open_read(f, "list.bin"), BIN_OK);
    const bin_header want = sample_bin_header(n, 32000);
    const bin_header& h = f.header;
    EXPECT_EQ(f.held, 3);
    EXPECT_EQ(h.records, 3);
    EXPECT_EQ(h.list_type, want.list_type);
    EXPECT_EQ(h.list_items, want.list_items);
    EXPECT_FLOAT_EQ(h.gain, want.gain);
    EXPECT_EQ(h.run_time, want.run_time);
    EXPECT_EQ(h.sweeps, want.sweeps);
    EXPECT_STREQ(h.patient.last_name, "Doe");
    EXPECT_EQ(h.patient.ear, 'R');
    for (int i = 0; i < 6; ++i)
        EXPECT_FLOAT_EQ(h.sensitivities[i], want.sensitivities[i]);
    EXPECT_EQ(h.params.peak_marks[5], 222);
    EXPECT_EQ(h.params.events[3].time_ms, 4567);
    std::vector<float> sums(4 * n);
    for (int i = 0; i < 3; ++i) {
        bin_record r{};
        ASSERT_EQ(bin_read_record(f, i, r, sums.data()), 0);
        const bin_record e = sample_bin_record(i);
        EXPECT_FLOAT_EQ(r.signal_freq, e.signal_freq);
        EXPECT_FLOAT_EQ(r.masker_freq, e.masker_freq);
        EXPECT_FLOAT_EQ(r.signal_level, e.signal_level);
        EXPECT_FLOAT_EQ(r.masker_duration, e.masker_duration);
        EXPECT_FLOAT_EQ(r.signal_start, e.signal_start);
        EXPECT_EQ(r.sweeps, e.sweeps);
        EXPECT_EQ(r.item, e.item);
        EXPECT_FLOAT_EQ(r.W_A, e.W_A);
        for (int k = 0; k < bin_mark_count; ++k)
            EXPECT_EQ(r.marks[k], e.marks[k]);
        for (int s = 0; s < 4; ++s)
            EXPECT_FLOAT_EQ(sums[s * n + n - 1], sample_bin_sum(i, s, n - 1));
    }
    bin_record r{};
    EXPECT_EQ(bin_read_record(f, 3, r, nullptr), 1);
    bin_close_read(f);
}

TEST_F(bin_file_test, a_run_cut_short_leaves_the_records_completed_so_far) {
    ASSERT_EQ(write_sample_bin("crash.bin", 64, 2, false), 0);
    bin_reader f{};
    ASSERT_EQ(bin_open_read(f, "crash.bin"), BIN_OK);
    EXPECT_EQ(f.header.records, 2);
    EXPECT_EQ(f.held, 2);
    bin_close_read(f);
    // A crash while the third record was being written: its bytes are partly there.
    std::vector<unsigned char> b = bytes_of("crash.bin");
    b.resize(b.size() + 300, 0x55);
    write_bytes("crash.bin", b);
    ASSERT_EQ(bin_open_read(f, "crash.bin"), BIN_OK);
    EXPECT_EQ(f.held, 2);
    bin_close_read(f);
    // A header claiming more records than the file holds reads only the whole ones.
    b = bytes_of("crash.bin");
    poke16(b, 78, 9);
    b.resize(638 + 70 + 16 * 64 + 10);
    write_bytes("crash.bin", b);
    ASSERT_EQ(bin_open_read(f, "crash.bin"), BIN_OK);
    EXPECT_EQ(f.header.records, 9);
    EXPECT_EQ(f.held, 1);
    bin_close_read(f);
}

// A disk that fills while a record is written: the record is not counted, and the file is cut
// back to the records its header counts, both at once and when the file is finished.
TEST_F(bin_file_test, a_record_the_disk_takes_in_part_leaves_no_bytes) {
    constexpr int n = 64;
    const auto whole = [](int records) {
        return static_cast<std::uintmax_t>(bin_record_offset(n, records));
    };
    bin_header h = sample_bin_header(n, 32000);
    bin_writer w{};
    ASSERT_EQ(bin_create(w, "full.bin", h), 0);
    std::vector<float> sums(4 * n, 1.5f);
    const float* s = sums.data();
    ASSERT_EQ(bin_write_record(w, h, sample_bin_record(0), s, s + n, s + 2 * n, s + 3 * n), 0);
    {
        file_size_limit disk(whole(1) + 500);  // room for 500 bytes of the second record
        EXPECT_EQ(bin_write_record(w, h, sample_bin_record(1), s, s + n, s + 2 * n, s + 3 * n), 1);
        EXPECT_EQ(std::filesystem::file_size("full.bin"), whole(1)) << "cut as the write fails";
        EXPECT_EQ(h.records, 1);
    }
    // A torn tail left some other way goes when the file is finished.
    std::vector<unsigned char> tail(300, 0x55);
    ASSERT_EQ(file_seek(w.handle, whole(1)), 0);
    ASSERT_EQ(file_write(w.handle, tail.data(), tail.size()), tail.size());
    ASSERT_EQ(bin_finish(w, h), 0);
    EXPECT_EQ(std::filesystem::file_size("full.bin"), whole(1));
    bin_reader f{};
    ASSERT_EQ(bin_open_read(f, "full.bin"), BIN_OK);
    EXPECT_EQ(f.header.records, 1);
    EXPECT_EQ(f.held, 1);
    bin_close_read(f);
}

TEST_F(bin_file_test, damaged_files_are_refused) {
    ASSERT_EQ(write_sample_bin("good.bin", 32, 1), 0);
    const std::vector<unsigned char> good = bytes_of("good.bin");
    struct case_t {
        const char* what;
        void (*damage)(std::vector<unsigned char>&);
        int refusal;
    };
    const case_t cases[] = {
        {"no magic", [](std::vector<unsigned char>& b) { b[4] = 'B'; }, BIN_NOT_BIN},
        {"header cut", [](std::vector<unsigned char>& b) { b.resize(637); }, BIN_SHORT},
        {"empty", [](std::vector<unsigned char>& b) { b.clear(); }, BIN_NOT_BIN},
        {"fixed part", [](std::vector<unsigned char>& b) { poke16(b, 8, 71); }, BIN_BAD_LAYOUT},
        {"record size", [](std::vector<unsigned char>& b) { poke32(b, 10, 70 + 16 * 33); },
         BIN_BAD_LAYOUT},
        {"N zero", [](std::vector<unsigned char>& b) { poke32(b, 20, 0); }, BIN_BAD_LAYOUT},
        {"N huge",
         [](std::vector<unsigned char>& b) {
             poke32(b, 20, 1 << 28);
             poke32(b, 10, 70 + (16 << 28));
         },
         BIN_BAD_LAYOUT},
        {"negative count", [](std::vector<unsigned char>& b) { poke16(b, 78, -1); },
         BIN_BAD_LAYOUT},
        {"no rate", [](std::vector<unsigned char>& b) { poke32(b, 16, 0); }, BIN_BAD_LAYOUT},
    };
    for (const case_t& c : cases) {
        std::vector<unsigned char> b = good;
        c.damage(b);
        write_bytes("bad.bin", b);
        bin_reader f{};
        EXPECT_EQ(bin_open_read(f, "bad.bin"), c.refusal) << c.what;
        EXPECT_EQ(f.handle, -1) << c.what;
    }
    bin_reader f{};
    EXPECT_EQ(bin_open_read(f, "missing.bin"), BIN_CANNOT_OPEN);
    std::filesystem::create_directory("dir.bin");
    EXPECT_EQ(bin_open_read(f, "dir.bin"), BIN_NOT_REGULAR);
    EXPECT_STREQ(bin_refusal_text(BIN_NOT_BIN), "is not a BIN file.");
}

}  // namespace
