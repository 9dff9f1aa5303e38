// What a test leaves for the Edit item: its saved ABR file, a list run's BIN file, or the work
// file of a BIN file that was not saved.
#include <gtest/gtest.h>

#include <string>

#include "acquisition/run_result.h"
#include "app/scratch_dir.h"
#include "base/text_field.h"
#include "datafiles/abr_file.h"
#include "datafiles/bin_file.h"
#include "entry/list_run.h"
#include "reset_all.h"
#include "review/loaded_result.h"
#include "ui/menus/edit_menu.h"
#include "ui/menus/main_menu.h"

namespace {

class edit_menu_test : public ::testing::Test {
  protected:
    scratch_dir dir;
    void SetUp() override { reset_all(); }
    void TearDown() override { reset_all(); }
};

TEST_F(edit_menu_test, the_result_a_test_leaves_becomes_the_loaded_result) {
    struct entry_case {
        void (*entry)();
        int kind;
        const char* name;
    } cases[] = {
        {[] { copy_text(abr.data_file_name, "26L17A00.ABR"); }, LOADED_ABR, "26L17A00.ABR"},
        {[] {
             list_run.bin_opened = 1;
             copy_text(list_run.bin_name, "26I22B00.BIN");
         },
         LOADED_BIN, "26I22B00.BIN"},
        {[] {
             list_run.bin_opened = 1;
             copy_text(list_run.bin_name, "26I22B01.BIN");
             scratch_dir::write(bin_work_file, "EVOKA");  // the BIN file was not saved
         },
         LOADED_BIN, not_saved_name},
    };
    for (const entry_case& c : cases) {
        routines.abr_test_entry = c.entry;
        test_then_load();
        EXPECT_EQ(loaded.kind, c.kind) << c.name;
        EXPECT_STREQ(loaded.name, c.name);
    }
    // A single test after a list run: the list's state does not carry over.
    routines.abr_test_entry = [] { copy_text(abr.data_file_name, "26L17A01.ABR"); };
    test_then_load();
    EXPECT_EQ(loaded.kind, LOADED_ABR);
    EXPECT_STREQ(loaded.name, "26L17A01.ABR");
}

}  // namespace
