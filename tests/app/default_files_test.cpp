// Where the settings file and the card list are found when the current directory has none.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/ini_reader.h"
#include "base/settings.h"
#include "base/text_field.h"
#include "platform/default_files.h"
#include "scratch_dir.h"

namespace {

namespace fs = std::filesystem;

// Restores one environment variable at the end of the test.
struct saved_variable {
    explicit saved_variable(const char* name) : name_(name) {
        const char* v = std::getenv(name);
        had_ = v != nullptr;
        if (had_) value_ = v;
    }
    ~saved_variable() {
        if (had_)
            setenv(name_, value_.c_str(), 1);
        else
            unsetenv(name_);
    }
    const char* name_;
    bool had_;
    std::string value_;
};

class default_files_test : public app_test {
  protected:
    std::string find(const std::string& name) {
        char buffer[256];
        copy_text(buffer, name);
        found_ = find_default_file(buffer, sizeof buffer);
        return buffer;
    }
    std::string base() const { return dir_.path().string(); }
    saved_variable xdg_{"XDG_CONFIG_HOME"};
    saved_variable home_{"HOME"};
    int found_ = -1;
};

TEST_F(default_files_test, folders_in_order) {
    setenv("XDG_CONFIG_HOME", "/x/config", 1);
    EXPECT_EQ(default_file_folders(),
              (std::vector<std::string>{"/x/config/evoka/", "/etc/evoka/", "/usr/share/evoka/"}));
    // Unset or empty: the folder under the home directory, as the desktop has it.
    for (const char* xdg : {static_cast<const char*>(nullptr), ""}) {
        if (xdg)
            setenv("XDG_CONFIG_HOME", xdg, 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        setenv("HOME", "/home/op", 1);
        EXPECT_EQ(default_file_folders().front(), "/home/op/.config/evoka/");
        unsetenv("HOME");
        EXPECT_EQ(default_file_folders().front(), "/etc/evoka/");
    }
}

TEST_F(default_files_test, current_directory_first_then_the_configuration_folder) {
    setenv("XDG_CONFIG_HOME", (base() + "/config").c_str(), 1);
    fs::create_directories("config/evoka");
    scratch_dir::write("config/evoka/both.ini", "x");
    scratch_dir::write("config/evoka/only.ini", "x");
    scratch_dir::write("both.ini", "x");
    EXPECT_EQ(find("both.ini"), "both.ini");
    EXPECT_EQ(found_, 1);
    EXPECT_EQ(find("only.ini"), base() + "/config/evoka/only.ini");
    EXPECT_EQ(found_, 1);
    // A name with a folder is taken as it is; a missing name stays.
    EXPECT_EQ(find("sub/only.ini"), "sub/only.ini");
    EXPECT_EQ(found_, 0);
    EXPECT_EQ(find("absent.ini"), "absent.ini");
    EXPECT_EQ(found_, 0);
    // A path that does not fit the buffer is not cut to another name.
    char small[8];
    copy_text(small, "only.ini");
    EXPECT_EQ(find_default_file(small, sizeof small), 0);
}

TEST_F(default_files_test, settings_come_from_the_configuration_folder) {
    setenv("XDG_CONFIG_HOME", (base() + "/config").c_str(), 1);
    fs::create_directories("config/evoka");
    scratch_dir::write("config/evoka/evoka.ini", "[ABR]\nMin_Sets = 17\n");
    read_settings("evoka.ini");
    EXPECT_EQ(settings.Min_Sets, 17);
    // The one in the current directory wins.
    scratch_dir::write("evoka.ini", "[ABR]\nMin_Sets = 9\n");
    read_settings("evoka.ini");
    EXPECT_EQ(settings.Min_Sets, 9);
    EXPECT_STREQ(settings.ini_read, "evoka.ini");
    read_settings("absent.ini");
    EXPECT_STREQ(settings.ini_read, "");
}

// The files the settings name: beside the settings file, the current directory, then the
// configuration and shipped folders; a name with folders is looked for in each.
TEST_F(default_files_test, data_files_beside_the_settings_file_first) {
    setenv("XDG_CONFIG_HOME", (base() + "/config").c_str(), 1);
    fs::create_directories("config/evoka/tables");
    fs::create_directories("conf/tables");
    fs::create_directories("tables");
    for (const char* f :
         {"config/evoka/tables/a.txt", "config/evoka/tables/b.txt", "config/evoka/tables/c.txt",
          "tables/a.txt", "tables/b.txt", "conf/tables/a.txt"})
        scratch_dir::write(f, "x");
    const std::string absolute = base() + "/tables/b.txt";
    const struct {
        const char* name;
        const char* settings_file;
        std::string found;  // "" not found
    } cases[] = {
        {"tables/a.txt", "conf/evoka.ini", "conf/tables/a.txt"},
        {"tables/b.txt", "conf/evoka.ini", "tables/b.txt"},
        {"tables/a.txt", "", "tables/a.txt"},
        {"tables/a.txt", "evoka.ini", "tables/a.txt"},  // found in the current directory
        {"tables/c.txt", nullptr, base() + "/config/evoka/tables/c.txt"},
        {"tables/d.txt", "conf/evoka.ini", ""},
        {absolute.c_str(), "conf/evoka.ini", absolute},
        {"/no/such/table.txt", "conf/evoka.ini", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        char buffer[256];
        copy_text(buffer, c.name);
        EXPECT_EQ(find_data_file(buffer, sizeof buffer, c.settings_file), c.found.empty() ? 0 : 1);
        EXPECT_EQ(std::string(buffer), c.found.empty() ? c.name : c.found);
    }
}

}  // namespace
