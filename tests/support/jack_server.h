// A JACK server of the tests' own: jackd with its dummy driver under a name no other test uses,
// made the default server of this process, ready when a client can connect to it.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/asio_host.h"
#include "platform/asio_jack.h"
#include "platform/find_on_path.h"

extern char** environ;

class jack_server {
  public:
    // True when jackd is installed (the tests that need it skip otherwise).
    static bool installed() { return !jackd_path().empty(); }

    // Starts `jackd --no-realtime -n NAME -d dummy -r RATE -p PERIOD [DRIVER_ARGS]` (without
    // --no-realtime when realtime is set: the server and its clients' process threads then run
    // with real-time scheduling where the system allows it, as JACK does by default) and waits
    // until it answers (at most 60 s); ready() says whether it did. A server that gives up at
    // once (JACK keeps a few servers per user: tests run in parallel beside other suites wait
    // for a place) is started again until the deadline. NAME is PREFIX, the process id and a
    // count: the tests' prefix is not the soak benchmark's, so that tests run beside a soak
    // never start a server of its kind.
    explicit jack_server(int rate = 48000, int period = 256,
                         std::vector<std::string> driver_args = {}, const char* prefix = "ejt",
                         bool realtime = false)
        : rate_(std::to_string(rate)),
          period_(std::to_string(period)),
          driver_args_(std::move(driver_args)),
          realtime_(realtime) {
        static std::atomic<int> count{0};
        name_ = prefix + std::to_string(getpid()) + "_" + std::to_string(count++);
        ready_ = start();
        setenv("JACK_DEFAULT_SERVER", name_.c_str(), 1);
        asio_host_reset();  // the next enumeration finds this server
    }

    ~jack_server() {
        asio_host_reset();  // our client leaves first, so the server removes what it kept for it
        stop(SIGTERM);
        // A killed server leaves its entry in JACK's server registry; a server of the same name
        // takes it over and gives it back when it ends in order.
        if (killed_ && start()) stop(SIGTERM);
        if (killed_) {  // and the semaphore of our client, which only the server removes
            const std::string sem = "/dev/shm/jack_sem." + std::to_string(getuid()) + "_" + name_;
            std::remove((sem + "_evoka").c_str());
        }
        unsetenv("JACK_DEFAULT_SERVER");
        asio_host_reset();
    }

    // Ends the server: SIGTERM for an orderly end, SIGKILL for one that dies.
    void stop(int signal) {
        if (pid_ <= 0) return;
        kill(pid_, signal);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
        killed_ = killed_ || signal == SIGKILL;
    }

    // Runs one of JACK's tools (found on PATH) against this server; its exit status, -1 when it
    // did not run.
    int run(std::initializer_list<const char*> args) const {
        std::vector<char*> argv;
        for (const char* a : args)
            argv.push_back(const_cast<char*>(a));
        argv.push_back(nullptr);
        pid_t pid = -1;
        if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
        int status = 0;
        if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
        return WEXITSTATUS(status);
    }

    bool ready() const { return ready_; }
    const std::string& name() const { return name_; }

  private:
    bool start() {
        const std::string path = jackd_path();
        if (path.empty()) return false;
        std::vector<const char*> argv = {path.c_str(), "--no-realtime", "-n", name_.c_str(),
                                         "-d",         "dummy",         "-r", rate_.c_str(),
                                         "-p",         period_.c_str()};
        if (realtime_) argv.erase(argv.begin() + 1);
        for (const std::string& a : driver_args_)
            argv.push_back(a.c_str());
        argv.push_back(nullptr);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            if (pid_ <= 0) {
                pid_ = spawn(path.c_str(), const_cast<char**>(argv.data()));
                if (pid_ <= 0) return false;
            }
            if (waitpid(pid_, nullptr, WNOHANG) == pid_)
                pid_ = -1;  // it gave up: try again
            else if (asio_jack_server_answers(name_.c_str()))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    // jackd with its output to /dev/null, ended by the system when this process ends first (a
    // test that crashed must not leave a server behind for good); -1 when it did not start.
    static pid_t spawn(const char* path, char** argv) {
        const pid_t parent = getpid();
        const pid_t pid = fork();
        if (pid != 0) return pid;
        // The child: only calls that are safe after a fork in a process with threads.
        if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || getppid() != parent) _exit(127);
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, 1);
            dup2(null, 2);
        }
        execve(path, argv, environ);
        _exit(127);
    }

    static std::string jackd_path() {
        char path[128] = "jackd";
        return find_on_path(path, sizeof path) ? std::string(path) : std::string();
    }

    std::string rate_, period_;
    std::vector<std::string> driver_args_;
    bool realtime_ = false;
    std::string name_;
    pid_t pid_ = -1;
    bool ready_ = false;
    bool killed_ = false;
};
