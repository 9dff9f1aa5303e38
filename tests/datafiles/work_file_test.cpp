// Saving a work file under its final name, counting it, and what a save does when the disk
// refuses its writes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "abr_result.h"
#include "base/run_state.h"
#include "datafile_fixture.h"
#include "datafiles/counter_file.h"
#include "datafiles/work_file.h"
#include "file_size_limit.h"
#include "platform/path.h"

namespace {

class work_file_test : public datafile_test {
  protected:
    void SetUp() override {
        datafile_test::SetUp();
        run_state_reset();
        fill_result(256, 20000);
        for (int i = 0; i < abr.size; ++i) {
            abr.A1[i] = abr.A2[i] = 1000.0f + i;
            abr.B1[i] = abr.B2[i] = -2892.0f * abr.header.pairs;
        }
    }
    // Writes the result into "out.abr" and saves it as name.
    static int save_result(const char* name) {
        token_file* work = tcreate(abr_work_file);
        if (!work) return -1;
        store_result(*work);
        return save_abr_result(work, name);
    }
};

TEST_F(work_file_test, saving_renames_the_synced_work_file_and_counts_it) {
    run.abr_count = 4;
    ASSERT_EQ(save_result("26I22A04.ABR"), 0);
    EXPECT_FALSE(path_exists(abr_work_file));
    EXPECT_EQ(std::filesystem::file_size("26I22A04.ABR"), 11264u);
    EXPECT_EQ(run.abr_count, 5);
    EXPECT_EQ(scratch_dir::read("evoka.cnt"), "    5     0");
    EXPECT_FALSE(path_exists(counter_work_file_name));

    // Nothing to save: nothing is counted, no file appears.
    EXPECT_EQ(save_abr_result(nullptr, "26I22A05.ABR"), 1);
    EXPECT_EQ(run.abr_count, 5);
    EXPECT_FALSE(path_exists("26I22A05.ABR"));
    scratch_dir::write("work.cal", "calibration");
    EXPECT_EQ(save_work_file("work.cal", "missing-dir/26I22A00.CAL"), 1);
    EXPECT_EQ(scratch_dir::read("work.cal"), "calibration");  // keeps its work name
}

TEST_F(work_file_test, a_save_whose_writes_fail_keeps_its_work_name_and_counts_nothing) {
    run.abr_count = 4;
    ASSERT_EQ(write_counter_file(), 0);
    // Limits inside the reserved layout, inside the records and at the last block's end.
    for (rlim_t limit : {rlim_t{600}, rlim_t{7882}, rlim_t{11263}}) {
        SCOPED_TRACE(limit);
        int status;
        {
            file_size_limit small(limit);
            status = save_result("26I22A04.ABR");
        }
        EXPECT_EQ(status, 1);
        EXPECT_TRUE(path_exists(abr_work_file));
        EXPECT_FALSE(path_exists("26I22A04.ABR"));
        EXPECT_EQ(run.abr_count, 4);
        EXPECT_EQ(scratch_dir::read("evoka.cnt"), "    4     0");
    }
}

TEST_F(work_file_test, a_counter_file_that_cannot_be_written_keeps_its_old_counters) {
    run.abr_count = 4;
    run.cal_count = 2;
    ASSERT_EQ(write_counter_file(), 0);
    run.abr_count = 12345;
    {
        file_size_limit small(5);  // the new counters need 11 bytes
        EXPECT_EQ(write_counter_file(), 1);
    }
    EXPECT_EQ(scratch_dir::read("evoka.cnt"), "    4     2");
    EXPECT_FALSE(path_exists(counter_work_file_name));
    EXPECT_EQ(write_counter_file(), 0);
    EXPECT_EQ(scratch_dir::read("evoka.cnt"), "12345     2");
}

TEST_F(work_file_test, a_patch_replaces_bytes_across_copy_chunks_or_leaves_the_file_as_it_was) {
    std::string bytes(200000, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7);
    { std::ofstream("big.bin", std::ios::binary) << bytes; }
    const std::string patch(20, 'P');
    ASSERT_EQ(patch_file("big.bin", "big.tmp", 65530, patch.data(), patch.size()), 0);
    std::string expected = bytes;
    expected.replace(65530, 20, patch);
    const auto read = [] {
        std::ifstream in("big.bin", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    EXPECT_EQ(read(), expected);
    // Beyond the end, a missing file, a disk that refuses the copy: nothing changes.
    EXPECT_EQ(patch_file("big.bin", "big.tmp", 199990, patch.data(), patch.size()), 1);
    EXPECT_EQ(patch_file("missing.bin", "big.tmp", 0, patch.data(), patch.size()), 1);
    {
        const file_size_limit limit(100000);
        EXPECT_EQ(patch_file("big.bin", "big.tmp", 0, patch.data(), patch.size()), 1);
    }
    EXPECT_EQ(read(), expected);
    EXPECT_FALSE(std::filesystem::exists("big.tmp"));
}

// A patient-details update replaces the stored file whole and changes only the patient (and,
// with more than one record, the header); a fresh save gets a new name and never replaces one.
TEST_F(work_file_test, a_patient_update_copies_changes_and_renames) {
    ASSERT_EQ(write_result("26I22A04.ABR"), 0);
    const std::vector<unsigned char> before = bytes_of("26I22A04.ABR");
    token_file* stored = open_abr("26I22A04.ABR", 0);
    ASSERT_NE(stored, nullptr);
    ASSERT_EQ(load_abr(*stored), 0);  // the header as the file holds it
    tclose(stored);
    patient_info changed = abr.patient;
    copy_text(changed.last_name, "Schmidt");
    abr_header header = abr.header;
    header.restarts = 9;
    const abr_patient_update update{&changed, &header, &abr.params};
    ASSERT_EQ(save_abr_patient("26I22A04.ABR", "26I22A04.ABR", update), 0);
    EXPECT_FALSE(path_exists("evoka.sav"));

    const std::vector<unsigned char> after = bytes_of("26I22A04.ABR");
    ASSERT_EQ(after.size(), before.size());
    std::size_t differing = 0;
    for (std::size_t i = 0; i < after.size(); ++i)
        differing += after[i] != before[i];
    EXPECT_GT(differing, 0u);
    EXPECT_LE(differing, 11u);  // the last name's bytes and the restarts word
    token_file* f = open_abr("26I22A04.ABR", 0);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(load_abr(*f), 0);
    tclose(f);
    EXPECT_STREQ(abr.patient.last_name, "Schmidt");
    EXPECT_STREQ(abr.patient.first_name, "Erika");
    EXPECT_EQ(abr.header.restarts, 9);

    // A new name: the source stays, a name already taken is refused, a missing directory fails.
    EXPECT_EQ(save_abr_patient("26I22A04.ABR", "26I22A05.ABR", update), 0);
    EXPECT_TRUE(path_exists("26I22A04.ABR"));
    EXPECT_EQ(bytes_of("26I22A05.ABR"), after);
    EXPECT_EQ(save_abr_patient("26I22A04.ABR", "26I22A05.ABR", update), 2);
    EXPECT_EQ(save_abr_patient("26I22A04.ABR", "missing-dir/26I22A06.ABR", update), 1);
    EXPECT_FALSE(path_exists("evoka.sav"));

    // What is not an ABR file is not touched.
    scratch_dir::write("notes.ABR", "not a result");
    EXPECT_EQ(save_abr_patient("notes.ABR", "notes.ABR", update), 1);
    EXPECT_EQ(scratch_dir::read("notes.ABR"), "not a result");
    EXPECT_EQ(save_abr_patient("absent.ABR", "absent.ABR", update), 1);
    EXPECT_FALSE(path_exists("absent.ABR"));
}

}  // namespace
