// The file search through the program directory and PATH; the counter file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/text_field.h"
#include "datafiles/counter_file.h"
#include "platform/find_on_path.h"
#include "scratch_dir.h"

namespace {

namespace fs = std::filesystem;

// Checks find_on_path, which replaces a bare file name in the caller's buffer with the path of its
// first match, and the functions that write the counter file. SetUp builds three folders and
// points PATH at two of them and at one that does not exist; the search helper runs one lookup and
// keeps its return code in found_. The program directory is tried before PATH, while a name that
// exists as given or has a folder part is left as it is.
class find_on_path_test : public app_test {
  protected:
    void SetUp() override {
        app_test::SetUp();
        const char* old = std::getenv("PATH");
        saved_path_ = old ? old : "";
        fs::create_directories("one");
        fs::create_directories("two/");
        fs::create_directories("prog");
        scratch_dir::write("two/found.ini", "x");
        scratch_dir::write("prog/found.ini", "x");
        scratch_dir::write("two/only.ini", "x");
        std::string base = dir_.path().string();
        setenv("PATH", (base + "/one:" + base + "/two/:" + base + "/absent").c_str(), 1);
    }
    void TearDown() override {
        setenv("PATH", saved_path_.c_str(), 1);
        app_test::TearDown();
    }
    std::string search(std::string name) {
        char buffer[128];
        copy_text(buffer, name);
        found_ = find_on_path(buffer, sizeof buffer);
        return buffer;
    }
    std::string saved_path_;
    int found_ = -1;
};

TEST_F(find_on_path_test, order_and_rules) {
    std::string base = dir_.path().string();
    EXPECT_EQ(search(""), "");
    EXPECT_EQ(found_, 0);

    scratch_dir::write("here.ini", "x");
    EXPECT_EQ(search("here.ini"), "here.ini");  // an existing name stays as it is
    EXPECT_EQ(found_, 1);

    EXPECT_EQ(search("only.ini"), base + "/two/only.ini");  // no separator doubled
    EXPECT_EQ(found_, 1);

    // found.ini is in prog and in two, so the result shows which is tried first.
    copy_text(run.program_dir, base + "/prog/");
    EXPECT_EQ(search("found.ini"), base + "/prog/found.ini");  // program directory first
    EXPECT_EQ(found_, 1);

    EXPECT_EQ(search("one/only.ini"), "one/only.ini");  // a directory part: no search
    EXPECT_EQ(found_, 0);

    EXPECT_EQ(search("nowhere.ini"), "nowhere.ini");
    EXPECT_EQ(found_, 0);
}

TEST_F(find_on_path_test, long_candidates_are_skipped) {
    std::string deep = dir_.path().string() + "/" + std::string(100, 'd');
    fs::create_directories(deep);
    scratch_dir::write(deep + "/long-name.ini", "x");
    scratch_dir::write("two/long-name.ini", "x");
    setenv("PATH", (deep + ":" + dir_.path().string() + "/two").c_str(), 1);
    // 14 is the slash plus the 13 characters of long-name.ini; the check makes sure the first
    // candidate really is over the limit.
    ASSERT_GT(deep.size() + 14, path_candidate_max);
    EXPECT_EQ(search("long-name.ini"), dir_.path().string() + "/two/long-name.ini");
}

TEST_F(app_test, counter_file_clamps_and_formats) {
    run.abr_count = -4;
    run.cal_count = 12;
    EXPECT_EQ(write_counter_file(), 0);
    // The negative count is written as 0, and each number is right-aligned in five columns with a
    // blank between.
    EXPECT_EQ(scratch_dir::read(counter_file_name), "    0    12");
    EXPECT_EQ(count_saved_result(), 0);
    // Counting goes on from the clamped 0, not from -4, which would have given 0 again.
    EXPECT_EQ(scratch_dir::read(counter_file_name), "    1    12");
}

}  // namespace
