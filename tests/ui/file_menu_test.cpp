// The File menu: the Open File dialog's type and name rules, the browser's keys and kept
// position, the info box of each file type, the open actions, saving and "&New".
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "acquisition/run_result.h"
#include "app/scratch_dir.h"
#include "app/start_up.h"
#include "base/run_state.h"
#include "base/settings.h"
#include "datafiles/abr_result.h"
#include "datafiles/bin_sample.h"
#include "datafiles/file_list.h"
#include "datafiles/record_name.h"
#include "datafiles/sweep_header.h"
#include "menu_fixture.h"
#include "platform/path.h"
#include "ui/display_layout.h"
#include "ui/menus/file_menu.h"
#include "ui/menus/main_menu.h"

namespace {

class file_menu_test : public menu_screen {
  protected:
    void SetUp() override {
        menu_screen::SetUp();
        ASSERT_EQ(program_start({.screen = true, .operator_present = true}), start_status::ready);
        clock_use_manual();
        today_override(&date_);
    }
    void TearDown() override {
        today_override(nullptr);
        file_menu_reset();
        routines_reset();
        run_state_reset();
        menu_screen::TearDown();
    }
    static std::string info_line(int kind, const char* name, int row) {
        char lines[info_lines][info_columns + 1];
        file_info_lines(kind, name, lines);
        return lines[row];
    }
    static std::string padded(const char* text) {
        std::string s(text);
        s.resize(info_columns, ' ');
        return s;
    }
    // A stored result with the fixture's patient, as a test leaves it.
    static void write_abr(const char* name) {
        fill_result(64, 20000);
        ASSERT_EQ(write_result(name), 0);
    }
    // The browser's entry names in directory order, as it lists them.
    static std::vector<std::string> listed(const char* pattern) {
        const int n = count_files(pattern);
        std::vector<char> table(static_cast<std::size_t>(n) * 25);
        list_files(pattern, 0, n, table.data(), 24);
        std::vector<std::string> names;
        for (int i = 0; i < n; ++i) {
            std::string s(table.data() + i * 25);
            names.push_back(s.substr(0, s.find(' ')));
        }
        return names;
    }
    static bool row_enabled(const char* label) {
        for (menu_item* r = file_menu_rows(); r->label; ++r)
            if (std::strcmp(r->label, label) == 0) return r->enabled != 0;
        ADD_FAILURE() << "no row " << label;
        return false;
    }

    calendar_date date_{26, 8, 22};
    scratch_dir dir_;
};

TEST_F(file_menu_test, the_type_sets_its_pattern_and_a_typed_name_keeps_three_extension_letters) {
    copy_text(files.browse_dir, "data/");
    type("tt");  // ABR -> BIN -> CAL
    press(27);
    open_file_dialog();
    EXPECT_STREQ(files.file_name, "data/*.CAL");
    EXPECT_EQ(files.type.index, FILE_CAL);

    struct name_case {
        const char* typed;
        const char* kept;
    } cases[] = {
        {"data.abrx", "data.abr"}, {"x/26I22A00.ABR", "x/26I22A00.ABR"}, {"a.b/file", "a.b/file"},
        {".profile", ".profile"},  {"d.x/name.long", "d.x/name.lon"},    {"name", "name"},
    };
    for (const auto& c : cases) {
        char name[64];
        copy_text(name, c.typed);
        cut_extension(name);
        EXPECT_STREQ(name, c.kept) << c.typed;
    }
    char dir[64];
    directory_part("sub/dir/data.abr", dir, sizeof dir);
    EXPECT_STREQ(dir, "sub/dir/");
}

TEST_F(file_menu_test, twenty_files_scroll_by_one_and_ctrl_end_shows_the_last_fifteen) {
    for (int i = 0; i < 20; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "F%d.ABR", 100 + i);
        scratch_dir::write(name, "x");
    }
    const std::vector<std::string> names = listed("*.ABR");
    ASSERT_EQ(names.size(), 20u);
    copy_text(files.file_name, "*.ABR");
    for (int i = 0; i < 14; ++i)
        key(SCAN_DOWN);
    key(SCAN_DOWN);  // from the 15th visible name: one entry further
    press(27);
    EXPECT_EQ(file_browser(), 0);
    EXPECT_EQ(files.first_visible, 1);
    EXPECT_EQ(files.selected, 15);

    headless_push_key(SCAN_END, 1, 0);  // Ctrl-End
    press(27);
    EXPECT_EQ(file_browser(), 0);
    EXPECT_EQ(files.first_visible, 5);
    EXPECT_EQ(files.selected, 19);
    // The list box holds the sixth to the twentieth name; the last one is selected.
    headless_push_key(SCAN_END, 1, 0);
    file_browser();  // meets the closed window: the list stays on the surface
    const int x = bar_cell_x(2) + 4 + char_width;
    const int top = 6 * row_height;
    char text[32];
    std::snprintf(text, sizeof text, "%-25s", names[5].c_str());
    EXPECT_TRUE(shows_text(x, top + line_height, text, WHITE, GREEN));
    std::snprintf(text, sizeof text, "%-25s", names[19].c_str());
    EXPECT_TRUE(shows_text(x, top + 15 * line_height, text, BLACK, WHITE));
}

TEST_F(file_menu_test, the_position_is_kept_for_the_same_pattern_and_the_choice_is_opened) {
    scratch_dir::write("A.SWP", "SW6");
    scratch_dir::write("B.SWP", "SW6");
    scratch_dir::write("C.SWP", "SW6");
    const std::vector<std::string> names = listed("*.SWP");
    files.type.index = FILE_SWP;
    copy_text(files.file_name, "*.SWP");
    key(SCAN_DOWN);
    key(SCAN_DOWN);
    press(27);
    file_browser();
    EXPECT_EQ(files.selected, 2);

    // The same pattern: the selection stays; Up and Enter accept the second name, whose open
    // action arms the playback once the dialog has gone.
    clear_quit();
    press('o');
    key(SCAN_UP);
    press(13);
    open_file_dialog();
    EXPECT_STREQ(files.file_name, names[1].c_str());
    EXPECT_EQ(settings.Run_mode, RUN_PLAYBACK);
    EXPECT_STREQ(settings.Record_File, names[1].c_str());

    // Another pattern starts at the top; nothing matching asks for the name instead.
    copy_text(files.file_name, "./*.SWP");
    press(27);
    file_browser();
    EXPECT_EQ(files.selected, 0);
    copy_text(files.file_name, "*.CAL");
    clear_quit();
    press(' ');
    EXPECT_EQ(file_browser(), 'N');
    // A click on the selected name accepts it as Enter does; Tab goes on to the name field.
    copy_text(files.file_name, "*.SWP");
    const int x = bar_cell_x(2) + 40;
    const int first_name_y = 6 * row_height + line_height - 2;
    click_at(x, first_name_y);
    EXPECT_EQ(file_browser(), KEY_ESC);
    press(9);
    EXPECT_EQ(file_browser(), 'N');
}

TEST_F(file_menu_test, the_info_box_tells_the_details_or_the_reason_of_each_type) {
    write_abr("good.ABR");
    EXPECT_EQ(info_line(FILE_ABR, "good.ABR", 0), padded("Last Name : Mustermann"));
    EXPECT_EQ(info_line(FILE_ABR, "good.ABR", 1), padded("First Name: Erika"));
    EXPECT_EQ(info_line(FILE_ABR, "good.ABR", 2), padded("Ear: L, ID: P-00042"));
    EXPECT_EQ(info_line(FILE_ABR, "good.ABR", 3), "Comment: left ear, quiet, ");
    // Test date, level, the first stop event (event 1: the maximum) and the stimulus.
    EXPECT_EQ(info_line(FILE_ABR, "good.ABR", 4), "22-Sep-26 60dB max Click:0");

    scratch_dir::write("torn.ABR", std::string(300, '\x07'));
    EXPECT_EQ(info_line(FILE_ABR, "torn.ABR", 0), padded("Not a valid ABR file."));
    {
        token_file* other = tcreate("other.CAL");
        token_set_type(*other, "TXT");
        twrite_header(*other);
        tclose(other);
    }
    EXPECT_EQ(info_line(FILE_CAL, "other.CAL", 0), padded("Not a valid ABR file."));
    EXPECT_EQ(info_line(FILE_ABR, "absent.ABR", 0), padded("Can't open the file."));

    ASSERT_EQ(write_sample_bin("list.BIN", 32, 3), 0);
    EXPECT_EQ(info_line(FILE_BIN, "list.BIN", 0), padded("Last Name : Doe"));
    EXPECT_EQ(info_line(FILE_BIN, "list.BIN", 2), padded("Ear: R, ID: ID-7"));
    EXPECT_EQ(info_line(FILE_BIN, "list.BIN", 4), padded("Records: 3, levels: 3"));
    EXPECT_EQ(info_line(FILE_BIN, "good.ABR", 0), padded("Not a valid BIN file."));
    EXPECT_EQ(info_line(FILE_BIN, "absent.BIN", 0), padded("Can't open the file."));

    sweep_header h{};
    h.level = 62.5f;
    h.single_stored = 120;
    h.size = 512;
    h.sweeps = 20;
    h.rate = 25000;
    h.channels = 3;
    h.sensitivity = 1;
    unsigned char bytes[sweep_header_max];
    sweep_encode_header(bytes, h);
    scratch_dir::write("rec.SWP", std::string(reinterpret_cast<char*>(bytes), sizeof bytes));
    const char* const swp[] = {"SW6 record file.", "Level: 62.5 dB", "SP at 120",
                               "Len: 512, Swp/set: 20", "Rate: 25000 Hz"};
    for (int i = 0; i < info_lines; ++i)
        EXPECT_EQ(info_line(FILE_SWP, "rec.SWP", i), padded(swp[i]));
    // An older version has fewer lines.
    std::memcpy(bytes, "SW2\0", 4);
    scratch_dir::write("old.SWP", std::string(reinterpret_cast<char*>(bytes), 18));
    EXPECT_EQ(info_line(FILE_SWP, "old.SWP", 2), padded("SP at 120"));
    EXPECT_EQ(info_line(FILE_SWP, "old.SWP", 3), padded(""));
    EXPECT_EQ(info_line(FILE_SWP, "good.ABR", 0), padded("Not a valid SWP file."));
}

TEST_F(file_menu_test, the_info_box_fills_after_a_pause_without_events) {
    write_abr("good.ABR");
    copy_text(files.file_name, "*.ABR");
    // The pause: the hook lets time pass at a mouse move, which brings no event.
    set_event_hook([](int) { clock_advance(400); });
    headless_push_mouse_move(5, 5);
    file_browser();
    set_event_hook(nullptr);
    const int x = bar_cell_x(2) + char_width * 27 + 20 + 4;
    EXPECT_TRUE(shows_text(x, 6 * row_height + line_height,
                           padded("Last Name : Mustermann").c_str(), BLACK, WHITE));
}

TEST_F(file_menu_test, a_fresh_result_is_named_at_its_first_save_and_rewritten_at_the_second) {
    write_abr(abr_work_file);
    copy_text(abr.data_file_name, not_saved_name);
    file_menu_result_shown();
    EXPECT_TRUE(row_enabled("&Save File"));
    EXPECT_FALSE(row_enabled("&Write Log File"));

    run.abr_count = 3;
    EXPECT_EQ(save_result_file(), 1);
    EXPECT_TRUE(box_line(1, 16, "File is saved in"));
    EXPECT_STREQ(abr.data_file_name, "26I22A03.ABR");
    EXPECT_FALSE(path_exists(abr_work_file));
    EXPECT_EQ(run.abr_count, 4);
    EXPECT_EQ(scratch_dir::read("evoka.cnt"), "    4     0");
    EXPECT_TRUE(row_enabled("&Write Log File"));

    clear_quit();
    copy_text(abr.patient.last_name, "Schmidt");
    EXPECT_EQ(save_result_file(), 1);
    EXPECT_FALSE(path_exists("26I22A04.ABR"));
    EXPECT_EQ(info_line(FILE_ABR, "26I22A03.ABR", 0), padded("Last Name : Schmidt"));

    // A calibration's block 0 is its own: only the patient is written into it.
    clear_quit();
    write_abr("26I22A05.CAL");
    const std::string header_before = scratch_dir::read("26I22A05.CAL").substr(0, 512);
    copy_text(abr.data_file_name, "26I22A05.CAL");
    files.shown_kind = FILE_CAL;
    abr.header.restarts = 77;
    copy_text(abr.patient.last_name, "Cavity");
    EXPECT_EQ(save_result_file(), 1);
    EXPECT_EQ(scratch_dir::read("26I22A05.CAL").substr(0, 512), header_before);
    EXPECT_EQ(info_line(FILE_CAL, "26I22A05.CAL", 0), padded("Last Name : Cavity"));

    // A file that cannot be written is reported with its name.
    clear_quit();
    copy_text(abr.data_file_name, "gone/26I22A09.ABR");
    EXPECT_EQ(save_result_file(), 0);
    EXPECT_TRUE(box_line(1, 19, "Can't save the file"));
    EXPECT_TRUE(box_line(2, 19, "gone/26I22A09.ABR"));
}

TEST_F(file_menu_test, opening_a_result_shows_it_and_new_forgets_it) {
    write_abr("26I22A07.ABR");
    abr_reset();
    EXPECT_EQ(open_result_file("26I22A07.ABR"), 0);
    EXPECT_STREQ(abr.data_file_name, "26I22A07.ABR");
    EXPECT_STREQ(abr.patient.last_name, "Mustermann");
    EXPECT_EQ(settings.size, 64);
    EXPECT_TRUE(row_enabled("&Save File"));
    EXPECT_EQ(file_menu_save_enabled(), 1);
    EXPECT_TRUE(row_enabled("&Write Log File"));
    // The summary panel names the file.
    EXPECT_TRUE(shows_text_to_edge(side_text_panel.left + 4,
                                   side_text_panel.top + 2 * line_height + 2, " 26I22A07.ABR",
                                   side_text_panel.foreground, side_text_panel.background));

    EXPECT_EQ(file_new(), KEY_ESC);
    EXPECT_FALSE(row_enabled("&Save File"));
    EXPECT_EQ(file_menu_save_enabled(), 0);
    EXPECT_FALSE(row_enabled("&Write Log File"));
    EXPECT_STREQ(abr.data_file_name, "");
    EXPECT_STREQ(abr.patient.last_name, "");
    EXPECT_STREQ(abr.patient.comment, "");

    ASSERT_EQ(write_sample_bin("list.BIN", 32, 2), 0);
    EXPECT_EQ(open_result_file("list.BIN"), 0);
    EXPECT_TRUE(row_enabled("S&elect Param"));
    EXPECT_TRUE(row_enabled("Write &Dat File"));
    EXPECT_EQ(abr.size, 32);
    EXPECT_EQ(abr.A1[3], sample_bin_sum(1, 0, 3));  // the last item's sums
    EXPECT_EQ(abr.B2[3], sample_bin_sum(1, 3, 3));
}

TEST_F(file_menu_test, the_report_rows_write_the_reports_of_the_opened_result) {
    write_abr("26I22A07.ABR");
    ASSERT_EQ(write_sample_bin("list.BIN", 32, 2), 0);
    const auto choose = [](char row) {
        headless_reset();
        clear_quit();
        headless_push_character(row);
        file_menu();
    };
    ASSERT_EQ(open_result_file("26I22A07.ABR"), 0);
    choose('d');  // a result file has no dat file
    choose('w');
    EXPECT_NE(scratch_dir::read("26I22A07.log").find("Mustermann"), std::string::npos);
    EXPECT_FALSE(path_exists("26I22A07.dat"));
    ASSERT_EQ(open_result_file("list.BIN"), 0);
    choose('w');  // nor a BIN file a log
    choose('d');
    EXPECT_FALSE(scratch_dir::read("list.dat").empty());
    EXPECT_FALSE(path_exists("list.log"));
}

}  // namespace
