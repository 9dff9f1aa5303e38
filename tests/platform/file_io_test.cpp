// Opening outside files for reading: only regular files, never a wait on a FIFO or a device, and
// the simulator's INI file read through that door.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/file_io.h"
#include "platform/sim_config.h"

namespace {

class file_io_test : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the generated name over the X characters, so the pattern has to be a
        // writable array and not a literal.
        char pattern[] = "/tmp/evoka-file-io-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    // Removing by name never opens an entry, so the FIFOs and sockets the tests leave here cannot
    // block it.
    void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }
    std::string at(const char* name) const { return dir_ + "/" + name; }
    void write(const char* name, const std::string& text) const {
        // A failed assertion returns from this helper only: the test is marked as failed, but its
        // body goes on.
        std::FILE* f = std::fopen(at(name).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    std::string dir_;
};

TEST_F(file_io_test, only_regular_files_open_and_the_reason_is_given) {
    write("plain.txt", "twelve bytes");
    // Nothing ever writes to this FIFO, so an ordinary blocking open for reading would hang the
    // test instead of failing it.
    ASSERT_EQ(mkfifo(at("pipe").c_str(), 0600), 0);
    int server = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(server, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string socket_name = at("socket");
    // sun_path is a short fixed array. The strict comparison leaves room for the terminator, which
    // the copy below includes.
    ASSERT_LT(socket_name.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, socket_name.c_str(), socket_name.size() + 1);
    ASSERT_EQ(bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // The link shows that the file behind a name is what counts, not the link itself.
    ASSERT_EQ(symlink(at("pipe").c_str(), at("link-to-pipe").c_str()), 0);

    // A max_bytes of 0 means no limit. The 12 bytes of plain.txt therefore pass with 0 and with
    // 12, and are refused with 11.
    struct case_t {
        std::string name;
        std::uint64_t max_bytes;
        file_refusal refusal;
    };
    const case_t cases[] = {
        {at("plain.txt"), 0, file_opened},
        {at("plain.txt"), 12, file_opened},
        {at("plain.txt"), 11, file_too_large},
        {at("absent"), 0, file_cannot_open},
        {"", 0, file_cannot_open},
        {dir_, 0, file_not_regular},
        {at("pipe"), 0, file_not_regular},
        {at("link-to-pipe"), 0, file_not_regular},
        {socket_name, 0, file_not_regular},
        {"/dev/zero", 0, file_not_regular},
        {"/dev/null", 0, file_not_regular},
    };
    for (const case_t& c : cases) {
        file_refusal refusal = file_opened;
        std::FILE* f = text_open_regular(c.name.c_str(), c.max_bytes, refusal);
        EXPECT_EQ(refusal, c.refusal) << c.name;
        EXPECT_EQ(f != nullptr, c.refusal == file_opened) << c.name;
        if (f) {
            char text[16] = {};
            // The buffer is larger than the file, so a count of exactly 12 also shows that the
            // stream ends where the file does.
            EXPECT_EQ(std::fread(text, 1, sizeof text, f), 12u);  // reads as a plain stream
            std::fclose(f);
        }
        // file_check takes no size limit, so the row refused only for its size counts as openable
        // here.
        EXPECT_EQ(file_check(c.name.c_str()),
                  c.refusal == file_too_large ? file_opened : c.refusal);
    }
    close(server);
    EXPECT_STREQ(file_refusal_text(file_not_regular), "is not a regular file");
}

TEST_F(file_io_test, the_simulator_file_skips_a_mark_and_refuses_a_fifo) {
    // The three leading bytes are the UTF-8 byte order mark. Fast pacing differs from the default,
    // so it can only come from a section header recognised behind the mark.
    write("sim.ini", "\xEF\xBB\xBF[SIMULATOR]\npacing = fast\n");
    ASSERT_EQ(mkfifo(at("pipe.ini").c_str(), 0600), 0);
    // The environment takes precedence over the file, so values inherited from the caller would
    // hide what the file says.
    unsetenv("EVOKA_SIM_PACING");
    unsetenv("EVOKA_SIM_WORLD");
    unsetenv("EVOKA_SIM_SEED");
    setenv("EVOKA_SIM_INI", at("sim.ini").c_str(), 1);
    EXPECT_EQ(sim_read_config().pacing, sim_fast);
    setenv("EVOKA_SIM_INI", at("pipe.ini").c_str(), 1);
    EXPECT_EQ(sim_read_config().pacing, sim_real_time);  // at once, with the defaults
    unsetenv("EVOKA_SIM_INI");
}

}  // namespace

namespace {

// A missing file and an empty one both give an empty string, so a match with non-empty text also
// proves that the file exists.
std::string contents(const std::string& name) {
    std::string text;
    if (std::FILE* f = std::fopen(name.c_str(), "rb")) {
        char buffer[64];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
            text.append(buffer, n);
        std::fclose(f);
    }
    return text;
}

// Both ways of renaming without replacing: the system's flag, and a hard link where a file system
// refuses the flag. A file that has the name, even a link that points nowhere, stays as it was.
TEST_F(file_io_test, a_rename_without_replace_never_takes_an_existing_name) {
    for (const bool by_link : {false, true}) {
        SCOPED_TRACE(by_link ? "link" : "flag");
        // The switch forces the hard-link way even where the file system accepts the flag, so both
        // ways run on any machine.
        file_rename_by_link = by_link;
        write("work", "new calibration");
        write("old.cal", "cavity calibration");
        // The link's target does not exist, so a check that follows links would take the name for
        // free.
        ASSERT_EQ(symlink("nowhere", at("dangling.cal").c_str()), 0);
        // The results are 2 for a name already taken, 1 for another failure such as a missing
        // source, and 0 for success.
        EXPECT_EQ(file_rename_new(at("work").c_str(), at("old.cal").c_str()), 2);
        EXPECT_EQ(file_rename_new(at("work").c_str(), at("dangling.cal").c_str()), 2);
        EXPECT_EQ(contents(at("old.cal")), "cavity calibration");
        EXPECT_EQ(contents(at("work")), "new calibration");
        EXPECT_EQ(file_rename_new(at("missing").c_str(), at("free.cal").c_str()), 1);
        EXPECT_EQ(file_rename_new(at("work").c_str(), at("free.cal").c_str()), 0);
        EXPECT_EQ(contents(at("free.cal")), "new calibration");
        EXPECT_EQ(access(at("work").c_str(), F_OK), -1);
        // The second round creates the same names again, and symlink fails on an existing one. The
        // quotes close before the star so that the shell still expands it.
        std::system(("rm -f '" + dir_ + "'/*").c_str());
    }
    // The switch is global and would otherwise carry over into later tests of this process.
    file_rename_by_link = false;
}

}  // namespace
