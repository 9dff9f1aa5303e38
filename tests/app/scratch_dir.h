// A fresh scratch directory that the test runs in; removed with everything in it afterwards.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "base/run_state.h"
#include "base/settings.h"
#include "datafiles/record_name.h"

class scratch_dir {
  public:
    scratch_dir() {
        char pattern[] = "/tmp/evoka-test-XXXXXX";
        path_ = mkdtemp(pattern);
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(path_);
    }
    ~scratch_dir() {
        std::filesystem::current_path(old_);
        std::filesystem::remove_all(path_);
    }
    const std::filesystem::path& path() const { return path_; }

    static void write(const std::filesystem::path& name, const std::string& text) {
        std::ofstream(name, std::ios::binary) << text;
    }
    static std::string read(const std::filesystem::path& name) {
        std::ifstream in(name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

  private:
    std::filesystem::path path_;
    std::filesystem::path old_;
};

// Each test starts from the built-in defaults, in its own directory, on 22 September 2026.
class app_test : public ::testing::Test {
  protected:
    void SetUp() override {
        settings_reset();
        run_state_reset();
        today_override(&date_);
    }
    void TearDown() override { today_override(nullptr); }

    calendar_date date_{26, 8, 22};
    scratch_dir dir_;
};
