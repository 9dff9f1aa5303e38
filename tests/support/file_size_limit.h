// A file-size limit for tests of what the program does when the disk refuses its writes.
#pragma once

#include <sys/resource.h>

#include <csignal>

// Holds the process's file-size limit at bytes while it lives, with SIGXFSZ ignored so a write
// beyond the limit fails with an error instead of ending the process.
class file_size_limit {
  public:
    explicit file_size_limit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &old_);
        old_signal_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~file_size_limit() {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, old_signal_);
    }

  private:
    rlimit old_{};
    void (*old_signal_)(int) = nullptr;
};
