// A validation run's tests shared out among worker processes. The plan is a list of rows, each
// with its count of tests; test g of the whole plan (counted row after row) goes to worker
// g mod jobs. Each worker is forked before the caller opens anything, prepares a row before its
// first test there and runs its share; the parent hands every result to the caller in the plan's
// order, so that what the caller builds from them does not depend on the number of workers.
// With one job everything runs in the calling process, in order, without a fork.
#pragma once

#include <functional>
#include <vector>

#include "app/validation_run.h"

enum validation_job_result {
    JOB_RAN = 0,             // the outcome holds the test's figures
    JOB_FAILED = 1,          // the test could not run
    JOB_STOP = 2,            // the run stops after this test (nothing later counts)
    JOB_PREPARE_FAILED = 3,  // the row could not be prepared: the run stops before its tests
    JOB_WORKER_LOST = 4,     // a worker ended before it gave this test's result
};

struct validation_job_test {
    int row, index;  // index: the test within its row
    int result;      // validation_job_result
    validation_outcome outcome;
    std::vector<float> extra;  // what calls.extra gave after the test (empty without it)
};

// open runs once in every process that needs the chain: each worker (its standard output and
// error on /dev/null, so that only the parent's messages show), and the parent after the forks;
// close runs in each worker after its share (the parent closes as it wishes).
struct validation_job_calls {
    std::function<int()> open;            // 0, or 1 (the process can run nothing)
    std::function<int(int row)> prepare;  // 0, or 1 (JOB_PREPARE_FAILED)
    std::function<int(int row, int index, validation_outcome&)> test;  // a validation_job_result
    std::function<void()> close;
    // Optional: more figures of the test that ran last (JOB_RAN), carried to take with its result.
    std::function<std::vector<float>()> extra;
};

// The number of processors online (at least 1): the default number of jobs.
int validation_default_jobs();

// Runs the plan (tests per row) in `jobs` workers (at most one per test). take receives every
// result in the plan's order until the first JOB_STOP, JOB_PREPARE_FAILED or JOB_WORKER_LOST,
// which is handed over last. 0 when the run went through; 1 when a worker was lost; 2 when the
// parent's open failed (nothing was taken).
int validation_run_jobs(const std::vector<int>& tests_per_row, int jobs,
                        const validation_job_calls& calls,
                        const std::function<void(const validation_job_test&)>& take);
