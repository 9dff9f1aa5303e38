// The desktop's file chooser against a fake portal on a private session bus: a chosen file, a
// cancelled dialog, no portal at all, and the File menu's "&Browse..." row on top of it.
#include <gtest/gtest.h>
#include <signal.h>
#include <systemd/sd-bus.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "app/scratch_dir.h"
#include "app/start_up.h"
#include "base/settings.h"
#include "platform/file_chooser.h"
#include "ui/menu_fixture.h"
#include "ui/menus/file_menu.h"

namespace {

// A dbus-daemon of our own, which the session bus address points at while it lives.
class private_bus {
  public:
    private_bus() {
        const char* old = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        // The address is copied before setenv replaces the variable, since the pointer from getenv
        // need not outlive that. The flag keeps an unset variable apart from one set to an empty
        // string, so the destructor can restore either.
        if (old) old_address_ = old, had_address_ = true;
        // With --fork the daemon goes into the background, so pclose below returns while the bus
        // runs on. The address line is read first and the pid line second.
        std::FILE* out =
            popen("dbus-daemon --session --fork --print-address=1 --print-pid=1 2>/dev/null", "r");
        if (!out) return;
        char address[512] = "", pid[32] = "";
        if (std::fgets(address, sizeof address, out) && std::fgets(pid, sizeof pid, out)) {
            // fgets keeps the newline, which would otherwise become part of the address.
            address[std::strcspn(address, "\n")] = 0;
            pid_ = std::atoi(pid);
            address_ = address;
        }
        pclose(out);
        // Only a daemon that reported both lines takes over the variable. Otherwise the address
        // stays as it was, and running() lets the fixtures skip.
        if (!address_.empty()) setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
    }
    ~private_bus() {
        // A pid of 0 would make kill signal the test's own process group, so nothing is sent
        // unless a pid was read.
        if (pid_ > 0) kill(pid_, SIGTERM);
        if (had_address_)
            setenv("DBUS_SESSION_BUS_ADDRESS", old_address_.c_str(), 1);
        else
            unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
    bool running() const { return pid_ > 0 && !address_.empty(); }

  private:
    std::string address_, old_address_;
    bool had_address_ = false;
    int pid_ = 0;
};

// The portal's FileChooser.OpenFile on its own connection and thread: it answers every call
// with the request object of the caller's token, then sends that object's Response.
class fake_portal {
  public:
    // This finds the bus through the environment, so a private_bus has to exist first. On any
    // failure serving_ stays false and no thread starts. The object and the name are set up before
    // the thread runs, because from then on only that thread may use the connection.
    fake_portal(uint32_t response, std::string uri) : response_(response), uri_(std::move(uri)) {
        if (sd_bus_open_user(&bus_) < 0) return;
        // sd-bus keeps a pointer to this table instead of a copy, so it is static and outlives the
        // connection.
        static const sd_bus_vtable vtable[] = {
            SD_BUS_VTABLE_START(0),
            SD_BUS_METHOD("OpenFile", "ssa{sv}", "o", open_file, SD_BUS_VTABLE_UNPRIVILEGED),
            SD_BUS_VTABLE_END};
        // The object is registered before the name is requested, so whoever finds the name also
        // finds OpenFile behind it. Passing this makes the instance the context of open_file.
        if (sd_bus_add_object_vtable(bus_, nullptr, "/org/freedesktop/portal/desktop",
                                     "org.freedesktop.portal.FileChooser", vtable, this) < 0 ||
            sd_bus_request_name(bus_, "org.freedesktop.portal.Desktop", 0) < 0)
            return;
        serving_ = true;
        thread_ = std::thread([this] {
            // Everything pending is handled before the thread sleeps. The wait is at most 20000
            // microseconds, so a set stop_ is noticed within about 20 ms even on a silent bus.
            while (!stop_) {
                while (sd_bus_process(bus_, nullptr) > 0) {}
                sd_bus_wait(bus_, 20000);
            }
        });
    }
    // The thread is joined before the connection closes, since it may still be inside
    // sd_bus_process. Closing also gives up the portal's name, which a later fake_portal needs: it
    // requests the name without asking to replace an owner.
    ~fake_portal() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        sd_bus_flush_close_unref(bus_);
    }
    bool serving() const { return serving_; }
    // Written on the portal's thread before the reply goes out, so a test reads them after its
    // call has returned. patterns is appended to and not cleared, so it has to be checked before a
    // second call to the same portal.
    std::string title, filter_name, patterns;  // what the last call asked for

  private:
    // Runs on the portal's thread, inside sd_bus_process. The arguments must be read in the order
    // of the signature: the two strings, then the dictionary of options.
    static int open_file(sd_bus_message* m, void* context, sd_bus_error*) {
        auto& p = *static_cast<fake_portal*>(context);
        const char *parent = nullptr, *title = nullptr;
        sd_bus_message_read(m, "ss", &parent, &title);
        p.title = title ? title : "";
        std::string token;
        sd_bus_message_enter_container(m, 'a', "{sv}");
        // Each option is a key followed by a variant. Every branch must consume the whole variant,
        // because sd-bus refuses to leave a dictionary entry that still has unread content, and
        // the walk would stall there.
        while (sd_bus_message_enter_container(m, 'e', "sv") > 0) {
            const char* key = nullptr;
            sd_bus_message_read(m, "s", &key);
            if (std::strcmp(key, "handle_token") == 0) {
                const char* t = nullptr;
                sd_bus_message_read(m, "v", "s", &t);
                token = t;
            } else if (std::strcmp(key, "filters") == 0) {
                // The value is a list of filters, each a name with a list of (kind, glob) pairs.
                // Only the first filter is recorded, its globs joined by spaces: "*.ABR" and
                // "*.abr" become "*.ABR *.abr".
                sd_bus_message_enter_container(m, 'v', "a(sa(us))");
                sd_bus_message_enter_container(m, 'a', "(sa(us))");
                sd_bus_message_enter_container(m, 'r', "sa(us)");
                const char* name = nullptr;
                sd_bus_message_read(m, "s", &name);
                p.filter_name = name;
                sd_bus_message_enter_container(m, 'a', "(us)");
                uint32_t kind = 0;
                const char* glob = nullptr;
                while (sd_bus_message_read(m, "(us)", &kind, &glob) > 0)
                    p.patterns += std::string(p.patterns.empty() ? "" : " ") + glob;
                // The exits undo the enters from the inside out: the glob list, the filter, then
                // the filter list and the variant.
                sd_bus_message_exit_container(m);
                sd_bus_message_exit_container(m);
                sd_bus_message_skip(m, nullptr);
                sd_bus_message_exit_container(m);
                sd_bus_message_exit_container(m);
            } else {
                sd_bus_message_skip(m, "v");
            }
            sd_bus_message_exit_container(m);
        }
        // The request path is built from the caller's unique name and token. The leading colon is
        // dropped and dots become underscores, as a path element may hold neither: ":1.5" with
        // token "t" gives ".../request/1_5/t".
        std::string sender(sd_bus_message_get_sender(m) + 1);
        for (char& c : sender)
            if (c == '.') c = '_';
        const std::string path = "/org/freedesktop/portal/desktop/request/" + sender + "/" + token;
        // The reply is sent before the signal on the same connection. The Response follows at
        // once, so a caller has to be listening on the path it worked out itself and not wait for
        // this reply to learn it.
        sd_bus_reply_method_return(m, "o", path.c_str());

        sd_bus_message* signal = nullptr;
        sd_bus_message_new_signal(p.bus_, &signal, path.c_str(), "org.freedesktop.portal.Request",
                                  "Response");
        // The body is the response code and a dictionary of results. Without a URI the dictionary
        // is sent empty, as in the cancelled case.
        sd_bus_message_append(signal, "u", p.response_);
        sd_bus_message_open_container(signal, 'a', "{sv}");
        if (!p.uri_.empty()) sd_bus_message_append(signal, "{sv}", "uris", "as", 1, p.uri_.c_str());
        sd_bus_message_close_container(signal);
        sd_bus_send(p.bus_, signal, nullptr);
        sd_bus_message_unref(signal);
        // A positive result tells sd-bus that the call is handled; the reply has already been sent
        // above.
        return 1;
    }

    uint32_t response_;
    std::string uri_;
    sd_bus* bus_ = nullptr;
    bool serving_ = false;
    // Set by the destructor on the test's thread and read by the portal's thread, hence atomic.
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

int keep_alive_calls = 0;
int count_keep_alive(void*) {
    ++keep_alive_calls;
    return 0;
}

// The members are built before SetUp runs, so the private bus is already in the environment when a
// test creates its portal.
class file_chooser_test : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!bus_.running()) GTEST_SKIP() << "dbus-daemon could not start a private session bus";
        // The space in the name forces the URI to differ from the path, so the test can tell
        // whether the chooser decodes it.
        chosen_ = (dir_.path() / "My Result.ABR").string();
        scratch_dir::write(chosen_, "x");
    }
    int choose(char* path, std::size_t size) {
        const file_chooser_request request{"Open File", "ABR Files (*.ABR)", "*.ABR", "."};
        return file_chooser_open(request, path, size, count_keep_alive, nullptr);
    }
    scratch_dir dir_;
    private_bus bus_;
    std::string chosen_;
};

TEST_F(file_chooser_test, the_portal_returns_the_chosen_path_or_nothing) {
    char path[261];
    {
        // The URI escapes the space; the filter carries both cases of the pattern.
        std::string uri = "file://" + chosen_;
        uri.replace(uri.find(' '), 1, "%20");
        fake_portal portal(0, uri);
        ASSERT_TRUE(portal.serving());
        EXPECT_EQ(choose(path, sizeof path), chooser_chosen);
        EXPECT_EQ(std::string(path), chosen_);
        EXPECT_EQ(portal.title, "Open File");
        EXPECT_EQ(portal.filter_name, "ABR Files (*.ABR)");
        EXPECT_EQ(portal.patterns, "*.ABR *.abr");
        // A path longer than the caller's room is not cut to another file's name.
        EXPECT_EQ(choose(path, 8), chooser_unavailable);
    }
    {
        // Response 1 without a URI plays the cancelled dialog. The portal before it ended with its
        // block, which freed the name on the bus.
        fake_portal portal(1, "");
        ASSERT_TRUE(portal.serving());
        EXPECT_EQ(choose(path, sizeof path), chooser_cancelled);
        EXPECT_STREQ(path, "");
    }
    {
        // The portal reports success for a file that was never created, so a good response alone
        // must not count as a choice.
        fake_portal portal(0, "file://" + (dir_.path() / "gone.ABR").string());
        ASSERT_TRUE(portal.serving());
        EXPECT_EQ(choose(path, sizeof path), chooser_unavailable);
    }
    // No portal on the bus, and no bus at all.
    EXPECT_EQ(choose(path, sizeof path), chooser_unavailable);
    // The daemon still runs, but the address now names a socket that does not exist. The fixture's
    // private_bus puts the original address back when it is destroyed.
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
    EXPECT_EQ(choose(path, sizeof path), chooser_unavailable);
}

// The File menu's "&Browse..." row takes the chosen path as the file name and its directory as
// the browse directory, and opens it as its type does; a cancelled choice changes nothing.
class browse_row_test : public menu_screen {
  protected:
    void SetUp() override {
        menu_screen::SetUp();
        if (!bus_.running()) GTEST_SKIP() << "dbus-daemon could not start a private session bus";
        ASSERT_EQ(program_start({.screen = true, .operator_present = true}), start_status::ready);
        clock_use_manual();
    }
    // gtest calls TearDown after a skip in SetUp as well, so this also runs when program_start was
    // not reached.
    void TearDown() override {
        file_menu_reset();
        menu_screen::TearDown();
    }
    scratch_dir dir_;
    private_bus bus_;
};

TEST_F(browse_row_test, a_chosen_sweep_file_is_armed_for_playback) {
    const std::string chosen = (dir_.path() / "take.SWP").string();
    scratch_dir::write(chosen, "SW6");
    // The selected type decides the wildcard in the file name and the filter sent to the portal,
    // both checked below.
    files.type.index = FILE_SWP;
    {
        fake_portal portal(1, "");
        ASSERT_TRUE(portal.serving());
        // Both keys are given before the dialog opens: 'b' for the browse row, whose portal
        // reports a cancel, then Escape (27) to leave.
        press('b');
        press(27);
        open_file_dialog();
        EXPECT_STREQ(files.file_name, "*.SWP");
        EXPECT_EQ(settings.Run_mode, 0);
    }
    clear_quit();
    fake_portal portal(0, "file://" + chosen);
    ASSERT_TRUE(portal.serving());
    press('b');
    open_file_dialog();
    EXPECT_EQ(portal.filter_name, "SWP Files (*.SWP)");
    EXPECT_EQ(std::string(files.file_name), chosen);
    // The browse directory keeps a trailing slash: choosing "/tmp/x/take.SWP" gives "/tmp/x/",
    // while the file name holds the full path.
    EXPECT_EQ(std::string(files.browse_dir), dir_.path().string() + "/");
    EXPECT_EQ(settings.Run_mode, RUN_PLAYBACK);
    EXPECT_EQ(std::string(settings.Record_File), chosen);
}

}  // namespace
