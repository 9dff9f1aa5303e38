// The printer dialog edits the printer setup: its choice rows step the language and the
// orientation, its text row the port. The File menu's print, report and picture rows write their
// files once the menu has gone.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/settings.h"
#include "datafiles/abr_result.h"
#include "print_fixture.h"
#include "ui/menu_fixture.h"
#include "ui/menus/print_screen.h"

namespace {

using printer_dialog_test = menu_screen;

TEST_F(printer_dialog_test, ChoiceRowsStepTypeAndOrientation) {
    settings_reset();
    ASSERT_EQ(printer.Type, PRINT_COLOR_POSTSCRIPT);
    ASSERT_EQ(printer.Orient, ORIENT_PORTRAIT);
    press('t');  // Color PostScript wraps round to PostScript
    press('t');  // PCL
    press('o');  // Landscape
    press(27);
    printer_dialog();
    EXPECT_EQ(printer.Type, PRINT_PCL);
    EXPECT_EQ(printer.Orient, ORIENT_LANDSCAPE);
    settings_reset();
}

TEST_F(printer_dialog_test, PortRowEditsThePort) {
    settings_reset();
    press('p');
    for (int i = 0; i < 9; ++i)
        key(0x53);  // Delete, over "screen.ps" from the editor's start
    type("!lpr -P ward");
    press(13);
    press(27);
    printer_dialog();
    EXPECT_STREQ(printer.Port, "!lpr -P ward");
    settings_reset();
}

}  // namespace

// [SECTION] The File menu's rows

namespace {

std::vector<std::string> reported;

class file_rows_test : public menu_screen {
  protected:
    void SetUp() override {
        menu_screen::SetUp();
        settings_reset();
        char pattern[] = "/tmp/evoka-file-rows-XXXXXX";
        dir_ = mkdtemp(pattern);
        reported.clear();
        print_set_reporter([](const char* line) { reported.emplace_back(line); });
    }
    void TearDown() override {
        print_set_reporter(nullptr);
        abr.data_file_name[0] = 0;
        std::filesystem::remove_all(dir_);
        settings_reset();
        menu_screen::TearDown();
    }
    // Activates the row by its accelerator in a box of the four File rows.
    static void activate(char accelerator) {
        static menu_item rows[] = {
            {"&Print Screen ( ^W )", nullptr, KIND_ACTION, 0, 0, 1, file_print_screen},
            {"Write &Report", nullptr, KIND_ACTION, 0, 0, 1, file_write_report},
            {"Save P&NG", nullptr, KIND_ACTION, 0, 0, 1, file_save_picture},
            {nullptr, nullptr, 0, 0, 0, 0, nullptr},
        };
        press(accelerator);
        menu_run(100, 100, rows);
    }
    std::filesystem::path dir_;
};

TEST_F(file_rows_test, ReportAndPictureGoBesideTheCurrentResult) {
    fill_result(128, 32000);
    const std::filesystem::path result = dir_ / "26I22A00.ABR";
    ASSERT_EQ(write_result(result.c_str()), 0);
    copy_text(abr.data_file_name, result.string());
    activate('r');
    EXPECT_TRUE(std::filesystem::exists(dir_ / "26I22A00.pdf"));
    activate('n');
    rgb_picture picture;
    ASSERT_TRUE(read_png(dir_ / "26I22A00.png", picture));
    EXPECT_EQ(picture.width, width);
    EXPECT_EQ(picture.pixels, snapshot());  // the box has gone
    copy_text(printer.Port, (dir_ / "print.ps").string());
    activate('p');
    EXPECT_TRUE(std::filesystem::exists(dir_ / "print.ps"));
    EXPECT_TRUE(reported.empty());
}

TEST_F(file_rows_test, ReportWithoutASavedResultSaysSo) {
    copy_text(abr.data_file_name, "Not Saved");
    activate('r');
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_NE(reported[0].find("No saved result"), std::string::npos) << reported[0];
}

TEST(with_extension, ReplacesTheLastExtensionOfTheFileName) {
    EXPECT_EQ(with_extension("26I22A00.ABR", ".pdf"), "26I22A00.pdf");
    EXPECT_EQ(with_extension("/data/v1.2/26I22A00.BIN", ".pdf"), "/data/v1.2/26I22A00.pdf");
    EXPECT_EQ(with_extension("/data/v1.2/result", ".png"), "/data/v1.2/result.png");
}

}  // namespace
