// The batch runner: printing with invalid entries logged, the keys between files, the request
// that runs once, a single argument kept for review, and the cavity calibration's patient.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/batch_runner.h"
#include "app/command_line.h"
#include "app/program.h"
#include "app/scratch_dir.h"
#include "app/start_up.h"
#include "base/run_state.h"
#include "datafiles/abr_result.h"
#include "entry/calibration.h"
#include "platform/path.h"
#include "ui/menu_fixture.h"
#include "ui/menus/file_menu.h"

namespace {

int prints = 0;
std::vector<std::string> printed;
void count_print() {
    ++prints;
    printed.emplace_back(abr.data_file_name);
}

class batch_test : public menu_screen {
  protected:
    void SetUp() override {
        menu_screen::SetUp();
        ASSERT_EQ(program_start({.screen = true, .operator_present = true}), start_status::ready);
        clock_use_manual();
        prints = 0;
        printed.clear();
        menu_set_print_routine(count_print);
        fill_result(64, 20000);
        for (const char* name : {"one.ABR", "two.ABR", "three.ABR"})
            ASSERT_EQ(write_result(name), 0);
        scratch_dir::write("torn.ABR", std::string(600, 'x'));
    }
    void TearDown() override {
        batch_reset();
        file_menu_reset();
        run_state_reset();
        menu_screen::TearDown();
    }
    static std::vector<std::string> log_lines() {
        std::vector<std::string> lines;
        std::string text = scratch_dir::read(batch_log_name);
        for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos;
             at = end + 1)
            lines.push_back(text.substr(at, end - at));
        return lines;
    }
    scratch_dir dir_;
};

TEST_F(batch_test, printing_logs_each_invalid_entry_and_prints_the_others) {
    // Plain arguments, one of them a file that does not exist.
    const char* argv[] = {"wevoka", "-p", "one.ABR", "missing.ABR", "two.ABR"};
    ASSERT_EQ(parse_command_line(5, argv), command_line_result::run);
    ASSERT_EQ(run_batch(run.arg_list_file), 3);
    EXPECT_EQ(prints, 2);
    EXPECT_EQ(printed, (std::vector<std::string>{"one.ABR", "two.ABR"}));
    EXPECT_EQ(log_lines(), std::vector<std::string>{
                               "Open missing.ABR error!  Not a valid ABR file, or does not exist"});

    // The next batch empties the log at its first failure; with -b each file shown gets its
    // latency page before it is printed.
    scratch_dir::write("list.txt", "torn.ABR\nthree.ABR\ngone.ABR\n");
    run.batch_latency = 1;
    static int pages;
    pages = 0;
    batch_set_latency_page([] { pages += 10 * (prints + 1); });
    ASSERT_EQ(run_batch("list.txt"), 3);
    EXPECT_EQ(pages, 30);  // once, before the third print
    EXPECT_EQ(log_lines(), (std::vector<std::string>{
                               "Open torn.ABR error!  Not a valid ABR file, or does not exist",
                               "Open gone.ABR error!  Not a valid ABR file, or does not exist"}));
    EXPECT_EQ(prints, 3);
    EXPECT_EQ(run_batch("no-such-list.txt"), 0);
    path_remove(run.arg_list_file);
}

TEST_F(batch_test, space_goes_on_escape_ends_and_an_invalid_entry_is_shown) {
    scratch_dir::write("list.txt", "one.ABR\ntorn.ABR\ntwo.ABR\nthree.ABR\n");
    press('q');  // ignored
    press(' ');  // one.ABR -> next
    press('k');  // closes the box about torn.ABR
    press(27);   // two.ABR: the batch ends
    EXPECT_EQ(run_batch("list.txt"), 3);
    EXPECT_STREQ(abr.data_file_name, "two.ABR");
    EXPECT_FALSE(path_exists(batch_log_name));
    EXPECT_EQ(prints, 0);
    // Without a key left the box about an invalid entry stays on the surface.
    scratch_dir::write("bad.txt", "torn.ABR\n");
    run_batch("bad.txt");
    EXPECT_TRUE(box_line(2, 34, "Not a valid ABR file"));
    EXPECT_TRUE(box_line(3, 34, "or even not exist"));
}

// The main loop runs a requested batch at its first pass only: File "New" redraws without it.
TEST_F(batch_test, a_batch_runs_once_per_request) {
    scratch_dir::write("list.txt", "one.ABR\ntwo.ABR\n");
    copy_text(run.batch_list_file, "list.txt");
    run.batch_print = 1;
    batch_request();
    press('x');  // after "Finished", left for the menu (which ignores it)
    press('f');
    press('n');  // File > New: the bar closes, the loop makes its next pass
    main_loop();
    EXPECT_EQ(prints, 2);
    EXPECT_EQ(run_requested_batches(), 0);
    batch_request();
    clear_quit();
    press('x');
    EXPECT_EQ(run_requested_batches(), 1);
    EXPECT_EQ(prints, 4);
}

TEST_F(batch_test, a_single_plain_argument_stays_open_for_review) {
    const char* argv[] = {"wevoka", "-p", "three.ABR"};
    ASSERT_EQ(parse_command_line(3, argv), command_line_result::run);
    batch_request();
    press(' ');
    EXPECT_EQ(run_requested_batches(), 1);
    EXPECT_STREQ(abr.data_file_name, "three.ABR");
    bool save_enabled = false;
    for (menu_item* r = file_menu_rows(); r->label; ++r)
        if (std::string(r->label) == "&Save File") save_enabled = r->enabled;
    EXPECT_TRUE(save_enabled);
    path_remove(run.arg_list_file);
}

TEST(cavity_patient_test, the_calibration_names_the_day_and_the_id) {
    patient_info p{};
    copy_text(p.id, "kept");
    copy_text(p.comment, "a comment");
    cavity_patient(p, 26, 8, 2, nullptr);
    EXPECT_STREQ(p.last_name, "Calibration");
    EXPECT_STREQ(p.first_name, "Daily");
    EXPECT_STREQ(p.birth_date, "02-Sep-26");
    EXPECT_STREQ(p.id, "kept");
    cavity_patient(p, 7, 0, 31, "ABCDEFGHIJKLMN");
    EXPECT_STREQ(p.birth_date, "31-Jan-07");
    EXPECT_STREQ(p.id, "ABCDEFGHIJK");  // the first 11 characters
}

}  // namespace
