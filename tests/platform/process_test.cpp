// The command interpreter's exit statuses and temporary files.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/process.h"

namespace {

TEST(run_command, ReportsTheStatusTheCommandEndsWith) {
    // A command killed by a signal reports 128 plus its number, so KILL (9) gives 137. An unknown
    // command gives the shell's own 127 and still counts as started, because the shell itself ran.
    const struct {
        const char* command;
        int status;
    } cases[] = {
        {"true", 0},
        {"exit 5", 5},
        {"kill -KILL $$", 128 + 9},
        {"read line", 1},  // standard input is at its end at once: the command never waits
        {"no-such-command-here 2>/dev/null", 127},
    };
    for (const auto& c : cases) {
        const command_outcome o = run_command(c.command);
        EXPECT_EQ(o.started, 1) << c.command;
        EXPECT_EQ(o.status, c.status) << c.command;
        EXPECT_EQ(command_succeeded(o), c.status == 0) << c.command;
    }
    EXPECT_EQ(run_command(nullptr).started, 0);
}

TEST(temp_file, NewFilesAreUniqueAndInTheTemporaryDirectory) {
    char pattern[] = "/tmp/evoka-process-test-XXXXXX";
    const std::filesystem::path dir = mkdtemp(pattern);
    const char* old = std::getenv("TMPDIR");
    // The value is copied before setenv changes the variable; afterwards old serves only to tell
    // whether it was set.
    const std::string kept = old ? old : "";
    setenv("TMPDIR", dir.c_str(), 1);
    char a[256], b[256], beside[256];
    ASSERT_EQ(temp_file_new("evoka-print", a, sizeof a), 0);
    ASSERT_EQ(temp_file_new("evoka-print", b, sizeof b), 0);
    EXPECT_STRNE(a, b);
    EXPECT_EQ(std::filesystem::path(a).parent_path(), dir);
    // Searching backwards from position 0 can match only at the start, so a result of 0 means the
    // name begins with the prefix.
    EXPECT_EQ(std::filesystem::path(a).filename().string().rfind("evoka-print-", 0), 0u);
    // The file already exists, empty, when the call returns, so its name is taken from then on.
    EXPECT_EQ(std::filesystem::file_size(a), 0u);
    // This file goes next to the given path and extends its name, whatever TMPDIR says.
    ASSERT_EQ(temp_file_beside((dir / "screen.ps").c_str(), beside, sizeof beside), 0);
    EXPECT_EQ(std::string(beside).rfind((dir / "screen.ps.").string(), 0), 0u);
    // Eight bytes cannot hold the path: the call fails and leaves an empty string, not a shortened
    // name.
    char small[8];
    EXPECT_EQ(temp_file_new("evoka-print", small, sizeof small), 1);
    EXPECT_STREQ(small, "");
    EXPECT_EQ(temp_file_beside((dir / "missing" / "x").c_str(), beside, sizeof beside), 1);
    if (old)
        setenv("TMPDIR", kept.c_str(), 1);
    else
        unsetenv("TMPDIR");
    std::filesystem::remove_all(dir);
}

}  // namespace
