// The worker processes of a validation run: forked, each given its share of the plan, their
// results read back through one pipe each and put in the plan's order.
#include "app/validation_jobs.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <utility>

namespace {

// What a worker writes per result, followed by its extra values.
struct job_record {
    int position;  // in the plan
    int row, index, result;
    validation_outcome outcome;
    int extra;  // values that follow
};

struct plan_positions {
    std::vector<int> first;  // position of each row's first test
    int total = 0;
    explicit plan_positions(const std::vector<int>& tests_per_row) {
        for (int n : tests_per_row) {
            first.push_back(total);
            total += std::max(n, 0);
        }
    }
    // The row and index of a position.
    validation_job_test at(int position) const {
        const int row =
            int(std::upper_bound(first.begin(), first.end(), position) - first.begin()) - 1;
        return {row, position - first[size_t(row)], JOB_WORKER_LOST, {}, {}};
    }
};

bool ends_run(int result) {
    return result == JOB_STOP || result == JOB_PREPARE_FAILED || result == JOB_WORKER_LOST;
}

bool write_whole(int fd, const void* data, size_t bytes) {
    const char* p = static_cast<const char*>(data);
    while (bytes > 0) {
        const ssize_t n = write(fd, p, bytes);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        bytes -= size_t(n);
    }
    return true;
}

// In the worker: its share of the plan, each result written as it comes. Never returns.
[[noreturn]] void work(const std::vector<int>& tests_per_row, const plan_positions& plan,
                       int worker, int jobs, const validation_job_calls& calls, int out) {
    const int quiet = open("/dev/null", O_WRONLY);
    if (quiet >= 0) {
        dup2(quiet, STDOUT_FILENO);
        dup2(quiet, STDERR_FILENO);
        close(quiet);
    }
    if (calls.open() != 0) _exit(1);
    auto send = [&](int position, const validation_job_test& t) {
        const job_record r{position, t.row,     t.index,
                           t.result, t.outcome, static_cast<int>(t.extra.size())};
        if (!write_whole(out, &r, sizeof r) ||
            !write_whole(out, t.extra.data(), t.extra.size() * sizeof(float)))
            _exit(1);
    };
    for (int row = 0; row < int(tests_per_row.size()); ++row) {
        const int first = plan.first[size_t(row)];
        // This worker's first test of the row.
        int index = ((worker - first) % jobs + jobs) % jobs;
        if (index >= tests_per_row[size_t(row)]) continue;
        if (calls.prepare(row) != 0) {
            send(first + index, {row, index, JOB_PREPARE_FAILED, {}, {}});
            _exit(0);
        }
        for (; index < tests_per_row[size_t(row)]; index += jobs) {
            validation_job_test t{row, index, JOB_RAN, {}, {}};
            t.result = calls.test(row, index, t.outcome);
            if (t.result == JOB_RAN && calls.extra) t.extra = calls.extra();
            send(first + index, t);
            if (ends_run(t.result)) _exit(0);
        }
    }
    calls.close();
    _exit(0);
}

int run_here(const std::vector<int>& tests_per_row, const validation_job_calls& calls,
             const std::function<void(const validation_job_test&)>& take) {
    if (calls.open() != 0) return 2;
    for (int row = 0; row < int(tests_per_row.size()); ++row) {
        if (calls.prepare(row) != 0) {
            take({row, 0, JOB_PREPARE_FAILED, {}, {}});
            return 0;
        }
        for (int index = 0; index < tests_per_row[size_t(row)]; ++index) {
            validation_job_test t{row, index, JOB_RAN, {}, {}};
            t.result = calls.test(row, index, t.outcome);
            if (t.result == JOB_RAN && calls.extra) t.extra = calls.extra();
            take(t);
            if (ends_run(t.result)) return 0;
        }
    }
    return 0;
}

struct worker_pipe {
    pid_t pid;
    int fd;
    std::vector<char> pending;  // bytes of a record not yet whole
};

void stop_workers(std::vector<worker_pipe>& workers) {
    for (worker_pipe& w : workers) {
        if (w.fd >= 0) close(w.fd);
        w.fd = -1;
        if (w.pid > 0) kill(w.pid, SIGTERM);
    }
}

// Collects the workers; 0 when each ended with status 0.
int reap(std::vector<worker_pipe>& workers) {
    int bad = 0;
    for (worker_pipe& w : workers) {
        if (w.pid <= 0) continue;
        int status = 0;
        while (waitpid(w.pid, &status, 0) < 0 && errno == EINTR) {}
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) bad = 1;
        w.pid = 0;
    }
    return bad;
}

}  // namespace

int validation_default_jobs() {
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? int(std::min<long>(n, 4096)) : 1;
}

int validation_run_jobs(const std::vector<int>& tests_per_row, int jobs,
                        const validation_job_calls& calls,
                        const std::function<void(const validation_job_test&)>& take) {
    const plan_positions plan(tests_per_row);
    jobs = std::clamp(jobs, 1, std::max(plan.total, 1));
    if (jobs == 1) return run_here(tests_per_row, calls, take);

    std::fflush(nullptr);  // nothing buffered is written twice
    std::vector<worker_pipe> workers;
    for (int k = 0; k < jobs; ++k) {
        int ends[2];
        if (pipe(ends) != 0) break;
        const pid_t pid = fork();
        if (pid == 0) {
            close(ends[0]);
            for (const worker_pipe& w : workers)
                close(w.fd);
            work(tests_per_row, plan, k, jobs, calls, ends[1]);
        }
        close(ends[1]);
        if (pid < 0) {
            close(ends[0]);
            break;
        }
        workers.push_back({pid, ends[0], {}});
    }
    if (int(workers.size()) < jobs || calls.open() != 0) {
        const bool opened = int(workers.size()) == jobs;
        stop_workers(workers);
        reap(workers);
        return opened ? 2 : 1;
    }

    std::vector<std::optional<validation_job_test>> results(size_t(plan.total));
    int next = 0;
    bool ended = false;
    auto deliver = [&] {
        while (!ended && next < plan.total && results[size_t(next)]) {
            const validation_job_test t = std::move(*results[size_t(next)]);
            results[size_t(next)].reset();
            ++next;
            take(t);
            ended = ends_run(t.result);
        }
    };
    std::vector<pollfd> watch;
    while (!ended) {
        watch.clear();
        for (const worker_pipe& w : workers)
            if (w.fd >= 0) watch.push_back({w.fd, POLLIN, 0});
        if (watch.empty()) break;
        if (poll(watch.data(), watch.size(), -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (const pollfd& p : watch) {
            if (!(p.revents & (POLLIN | POLLHUP | POLLERR))) continue;
            worker_pipe& w = *std::find_if(workers.begin(), workers.end(),
                                           [&](const worker_pipe& x) { return x.fd == p.fd; });
            char buffer[4096];
            const ssize_t n = read(w.fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                close(w.fd);
                w.fd = -1;
                continue;
            }
            w.pending.insert(w.pending.end(), buffer, buffer + n);
            size_t used = 0;
            while (w.pending.size() - used >= sizeof(job_record)) {
                job_record r;
                std::memcpy(&r, w.pending.data() + used, sizeof r);
                const size_t whole = sizeof r + size_t(std::max(r.extra, 0)) * sizeof(float);
                if (w.pending.size() - used < whole) break;  // its values are still coming
                if (r.position >= 0 && r.position < plan.total) {
                    validation_job_test t{r.row, r.index, r.result, r.outcome, {}};
                    const char* values = w.pending.data() + used + sizeof r;
                    t.extra.resize(size_t(std::max(r.extra, 0)));
                    if (!t.extra.empty())
                        std::memcpy(t.extra.data(), values, t.extra.size() * sizeof(float));
                    results[size_t(r.position)] = std::move(t);
                }
                used += whole;
            }
            w.pending.erase(w.pending.begin(), w.pending.begin() + long(used));
        }
        deliver();
    }
    deliver();
    const bool complete = ended || next == plan.total;
    if (!complete) take(plan.at(next));  // a worker ended before this result
    if (ended) stop_workers(workers);
    for (worker_pipe& w : workers)
        if (w.fd >= 0) close(w.fd);
    const int bad = reap(workers);
    return complete && (ended || bad == 0) ? 0 : 1;
}
