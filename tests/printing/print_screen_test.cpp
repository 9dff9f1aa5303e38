// print_screen on a headless screen: Ghostscript's rendering of its EPS against the program's own
// PNG dump, the label stamp, the port file, the print command and the failures it reports.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/find_on_path.h"
#include "print_fixture.h"
#include "ui/event_codes.h"
#include "ui/events.h"
#include "ui/hot_keys.h"
#include "ui/menus/print_output.h"
#include "ui/screen_png.h"

namespace {

// The colour Ghostscript gives a palette index: paper for 0 to 7; in colour the printer's table
// of hex digits, each digit d the 8-bit level 17 d.
uint32_t printed_colour(int index, bool colour) {
    static const uint32_t table[16] = {
        0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF,
        0x000000, 0x000099, 0x008800, 0x006644, 0x990000, 0x660066, 0x884400, 0x333333,
    };
    if (!colour) return index >= 8 ? 0x000000 : 0xFFFFFF;
    return table[index];
}

int palette_index(uint32_t rgb) {
    for (int i = 0; i < 16; ++i)
        if (screen_palette[i] == rgb) return i;
    return -1;
}

bool have_ghostscript() {
    return shell("gs --version > /dev/null 2>&1") == 0;
}

// Renders the EPS on a letter page at the resolution (dots per inch) into a picture, without
// smoothing.
bool render(const std::filesystem::path& eps, const char* resolution, rgb_picture& out) {
    const std::filesystem::path png = eps.parent_path() / "page.png";
    return shell(std::string("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=png16m -r") + resolution +
                 " -dGraphicsAlphaBits=1 -dDEVICEWIDTHPOINTS=612 -dDEVICEHEIGHTPOINTS=792 "
                 "-dFIXEDMEDIA -sOutputFile=" +
                 png.string() + " " + eps.string() + " 2>&1") == 0 &&
           read_png(png, out);
}

TEST_F(print_test, GhostscriptRendersTheScreenTurnedAQuarter) {
    if (!have_ghostscript()) GTEST_SKIP() << "gs is not installed";
    const rgb_picture screen = dumped_test_screen();
    ASSERT_EQ(screen.width, width);
    for (int type : {PRINT_POSTSCRIPT, PRINT_COLOR_POSTSCRIPT}) {
        SCOPED_TRACE(type);
        const bool colour = type == PRINT_COLOR_POSTSCRIPT;
        printer.Type = type;
        printer.Orient = ORIENT_LANDSCAPE;
        print_screen();
        EXPECT_TRUE(lines_.empty());
        // At 64 dots per inch the 540 x 720 point picture area is 480 x 640 dots.
        rgb_picture rendered;
        ASSERT_TRUE(render(dir_ / "screen.ps", "64", rendered));
        ASSERT_EQ(rendered.width, 544);  // 612 x 792 points at 64 dpi
        ASSERT_EQ(rendered.height, 704);
        // The picture's corner is 36 points (32 dots) in from the page's lower left; page row
        // 32 + x holds screen column x, page column 32 + c the screen row 479 - c.
        const int top = 704 - 32 - 640;
        int wrong = 0;
        for (int x = 0; x < 640; ++x)
            for (int c = 0; c < 480; ++c) {
                const int index = palette_index(screen.at(x, 479 - c));
                ASSERT_GE(index, 0);
                wrong += rendered.at(32 + c, top + x) != printed_colour(index, colour);
            }
        EXPECT_EQ(wrong, 0);
        // Outside the picture the paper stays white.
        EXPECT_EQ(rendered.at(10, 10), 0xFFFFFFu);
        EXPECT_EQ(rendered.at(530, 690), 0xFFFFFFu);
    }
}

TEST_F(print_test, GhostscriptRendersPortraitUprightAtThreeQuarters) {
    if (!have_ghostscript()) GTEST_SKIP() << "gs is not installed";
    const rgb_picture screen = dumped_test_screen();
    ASSERT_EQ(screen.width, width);
    printer.Type = PRINT_COLOR_POSTSCRIPT;
    printer.Orient = ORIENT_PORTRAIT;
    print_screen();
    // At 256/3 dots per inch the three-quarter picture (405 x 540 points) is 480 x 640 dots
    // again. It spans x 39 to 579 and y 351 to 756 points of the page: its top edge falls on
    // dot row 939 - 896 = 43, its left edge at 46.2 dots, so dot column 46 + x holds column x.
    rgb_picture rendered;
    ASSERT_TRUE(render(dir_ / "screen.ps", "85.33333333", rendered));
    ASSERT_EQ(rendered.height, 939);
    int wrong = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            wrong +=
                rendered.at(46 + x, 43 + y) != printed_colour(palette_index(screen.at(x, y)), true);
    EXPECT_EQ(wrong, 0);
}

TEST_F(print_test, LabelIsStampedInThePrintAndRemovedAfter) {
    menu_bar_item bar[] = {{"&File", nullptr}, {"&Test", nullptr}, {nullptr, nullptr}};
    menu_bar_set(bar);
    screen_clear();
    menu_bar_draw(nullptr);
    const std::vector<uint32_t> before = snapshot();
    copy_text(printer.Label, "Clinic North");
    printer.Type = PRINT_PCL;
    printer.Orient = ORIENT_LANDSCAPE;
    print_screen();
    EXPECT_EQ(snapshot(), before);  // the bar is drawn again

    // The label's white text shows in the bar strip of the print, and nothing of the bar's
    // items (black on white) is left under it.
    const std::string job = read_file(dir_ / "screen.ps");
    // Row k of a Landscape job is screen column k, its first byte the bottom rows: the bar
    // strip is in its last bytes. Each row is "ESC *b60W" and 60 bytes.
    const pcl_layout l = pcl_layout_for(width, height, ORIENT_LANDSCAPE);
    const std::size_t first_row = job.find("\x1b*b60W");
    ASSERT_NE(first_row, std::string::npos);
    ASSERT_EQ(job.size(), first_row + std::size_t(width) * (6 + l.row_bytes) + 2);
    int ink_in_label = 0, ink_beyond = 0;
    const int label_right = 4 + 12 * char_width;
    for (int x = 0; x < width; ++x) {
        const std::size_t row = first_row + std::size_t(x) * (6 + l.row_bytes) + 6;
        for (int y = 0; y < row_height; ++y) {
            const int j = height - 1 - y;
            const bool set = (static_cast<unsigned char>(job[row + j / 8]) >> (7 - j % 8)) & 1;
            (x >= 4 && x < label_right ? ink_in_label : ink_beyond) += set;
        }
    }
    EXPECT_GT(ink_in_label, 50);  // white text dots
    EXPECT_EQ(ink_beyond, 0);     // the rest of the strip is the blue background
}

TEST_F(print_test, EmptyLabelLeavesTheScreenAndPrintsItAsItIs) {
    draw_test_screen();
    const std::vector<uint32_t> before = snapshot();
    const std::vector<uint8_t> indices = screen_indices();
    printer.Type = PRINT_POSTSCRIPT;
    print_screen();
    EXPECT_EQ(snapshot(), before);
    const std::string eps = read_file(dir_ / "screen.ps");
    const std::string expected = eps_output({indices.data(), width, height}, false, printer.Orient,
                                            {printer.creator, printer.title, ""});
    // All but the creation date, which is the time of the print.
    const std::size_t date = eps.find("%%CreationDate: ");
    ASSERT_NE(date, std::string::npos);
    EXPECT_EQ(eps.substr(eps.find("%%Title")), expected.substr(expected.find("%%Title")));
    EXPECT_EQ(eps.find('\n', date) - date, 16 + 24u);
}

TEST_F(print_test, PortFileHoldsTheNewestPrintAndNoWorkFileStays) {
    printer.Type = PRINT_PCL;
    screen_clear();
    print_screen();
    const std::string blank = read_file(dir_ / "screen.ps");
    fill_rect(0, 0, width - 1, height - 1, WHITE);
    print_screen();
    const std::string white = read_file(dir_ / "screen.ps");
    EXPECT_NE(white, blank);
    EXPECT_EQ(white.size(), blank.size());
    int files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir_))
        ++files;
    EXPECT_EQ(files, 2);  // screen.ps and the temporary directory
    EXPECT_TRUE(lines_.empty());
}

TEST_F(print_test, FileThatCannotBeCreatedIsReportedByName) {
    const std::string port = (dir_ / "missing" / "screen.ps").string();
    set_port(port);
    print_screen();
    ASSERT_EQ(lines_.size(), 1u);
    EXPECT_NE(lines_[0].find(port), std::string::npos) << lines_[0];
    EXPECT_FALSE(std::filesystem::exists(dir_ / "missing"));
}

TEST_F(print_test, CommandGetsTheTemporaryFileWhichIsRemovedAfter) {
    draw_test_screen();
    printer.Type = PRINT_PCL;
    const std::filesystem::path copy = dir_ / "copied.pcl";
    set_port("!sh -c 'cp \"$0\" " + copy.string() + "'");
    print_screen();
    EXPECT_TRUE(lines_.empty());
    const std::vector<uint8_t> indices = screen_indices();
    EXPECT_EQ(read_file(copy), pcl_output({indices.data(), width, height}, printer.Orient));
    EXPECT_EQ(temp_files(), 0);
}

TEST_F(print_test, FailingCommandIsReportedWithItsCommandLine) {
    set_port("!sh -c 'exit 3'");
    print_screen();
    ASSERT_EQ(lines_.size(), 1u);
    EXPECT_NE(lines_[0].find("sh -c 'exit 3' " + (dir_ / "tmp").string() + "/evoka-print-"),
              std::string::npos)
        << lines_[0];
    EXPECT_NE(lines_[0].find("status 3"), std::string::npos) << lines_[0];
    EXPECT_EQ(temp_files(), 0);
}

// Esc while the command runs leaves it running with its file; print_collect later removes the
// file and reports a failure, once the command has ended.
TEST_F(print_test, EscLeavesTheCommandRunningUntilCollected) {
    draw_test_screen();
    printer.Type = PRINT_PCL;
    const std::filesystem::path go = dir_ / "go", copy = dir_ / "copied.pcl";
    // The command gives up after about ten seconds, so that a fault here cannot hang the suite.
    const std::string wait = "i=0; while [ ! -e " + go.string() +
                             " ] && [ $i -lt 1000 ]; do sleep 0.01; i=$((i+1)); done; ";
    for (int status : {0, 4}) {
        SCOPED_TRACE(status);
        lines_.clear();
        std::filesystem::remove(go);
        set_port("!sh -c '" + wait + "cp \"$0\" " + copy.string() + "; exit " +
                 std::to_string(status) + "'");
        clear_quit();
        event_post(KEY_ESC);
        print_screen();
        EXPECT_EQ(temp_files(), 1);
        EXPECT_EQ(print_collect(), 1);
        EXPECT_TRUE(lines_.empty());
        std::ofstream{go};
        for (int i = 0; i < 5000 && print_collect() > 0; ++i)
            usleep(2000);
        EXPECT_EQ(print_collect(), 0);
        EXPECT_EQ(temp_files(), 0);
        const std::vector<uint8_t> indices = screen_indices();
        EXPECT_EQ(read_file(copy), pcl_output({indices.data(), width, height}, printer.Orient));
        if (status == 0) {
            EXPECT_TRUE(lines_.empty());
        } else {
            ASSERT_EQ(lines_.size(), 1u);
            EXPECT_NE(lines_[0].find("status 4"), std::string::npos) << lines_[0];
        }
    }
}

TEST_F(print_test, CtrlWPrintsOnceInstalled) {
    hot_keys_hook(23);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "screen.ps"));
    print_install();
    hot_keys_hook(23);
    EXPECT_TRUE(std::filesystem::exists(dir_ / "screen.ps"));
}

}  // namespace
