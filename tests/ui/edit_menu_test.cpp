// What a test leaves for the Edit item: its saved ABR file, a list run's BIN file, or the work
// file of a BIN file that was not saved.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "acquisition/run_result.h"
#include "app/scratch_dir.h"
#include "app/start_up.h"
#include "base/text_field.h"
#include "datafiles/abr_file.h"
#include "datafiles/abr_result.h"
#include "datafiles/bin_file.h"
#include "datafiles/bin_sample.h"
#include "entry/list_run.h"
#include "platform/window_headless.h"
#include "reset_all.h"
#include "review/loaded_result.h"
#include "ui/menu_fixture.h"
#include "ui/menus/edit_menu.h"
#include "ui/menus/file_menu.h"
#include "ui/menus/main_menu.h"
#include "ui/view.h"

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

// The Edit item in the program's window: what it opens after a test, a save and File > New.
class edit_item : public menu_screen {
  protected:
    std::unique_ptr<scratch_dir> dir;
    void SetUp() override {
        menu_screen::SetUp();
        dir = std::make_unique<scratch_dir>();
        ASSERT_EQ(program_start({.screen = true}), start_status::ready);
    }
    void TearDown() override {
        file_menu_reset();
        routines_reset();
        menu_screen::TearDown();
        reset_all();
        dir.reset();
    }
    // The Edit item with Esc queued: the sweep length of the result it opened, 0 for none.
    static int edit_opens() {
        view_reset();
        press(27);
        edit_menu();
        headless_reset();  // the Esc of an Edit item that opened nothing
        return view_data.points;
    }
};

TEST_F(edit_item, opens_what_a_test_left_and_nothing_after_file_new) {
    // A test whose result is kept in the work file until it is saved.
    routines.abr_test_entry = [] {
        fill_result(64, 20000);
        ASSERT_EQ(write_result(abr_work_file), 0);
        copy_text(abr.data_file_name, not_saved_name);
        file_menu_result_shown();
    };
    test_then_load();
    EXPECT_EQ(edit_opens(), 64);
    // Saved from the File menu: Edit opens the saved file, the work file being gone.
    press(' ');  // "File is saved in"
    ASSERT_EQ(save_result_file(), 1);
    EXPECT_EQ(edit_opens(), 64);
    EXPECT_STREQ(last_reviewed.name, abr.data_file_name);

    file_new();
    EXPECT_EQ(loaded.kind, LOADED_NONE);
    EXPECT_EQ(edit_opens(), 0);

    // A BIN file opened, then File > New.
    ASSERT_EQ(write_sample_bin("list.BIN", 32, 2), 0);
    ASSERT_EQ(open_result_file("list.BIN"), 0);
    EXPECT_EQ(edit_opens(), 32);
    file_new();
    EXPECT_EQ(edit_opens(), 0);
}

}  // namespace
