// The shared worker threads: every job runs once, on a thread numbered below
// the count asked for, and the error raised is the lowest-numbered failing
// job's whatever the number of threads.
#include "ketrel2/io/in_parallel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

using ketrel2::InParallel;
using ketrel2::WorkerThreads;

TEST(InParallel, EveryJobRunsOnceOnAWorkerBelowTheThreadCount) {
  for (size_t threads : {1, 2, 3, 8, 64}) {
    for (size_t count : {0, 1, 2, 7, 1000}) {
      SCOPED_TRACE(std::to_string(threads) + " threads, " + std::to_string(count) + " jobs");
      std::vector<std::atomic<int>> runs(count);
      std::atomic<size_t> highestWorker{0};
      InParallel(count, threads, [&](size_t i, size_t worker) {
        ++runs[i];
        size_t seen = highestWorker.load();
        // Raises the shared maximum without a lock: a failed exchange reloads `seen`, so the loop
        // ends once this worker's number is stored or another thread has stored one at least as
        // high.
        while (worker > seen && !highestWorker.compare_exchange_weak(seen, worker)) {
        }
      });
      for (size_t i = 0; i < count; ++i) EXPECT_EQ(runs[i].load(), 1) << "job " << i;
      // With no jobs the bound below would be 0, which no unsigned worker number can be under.
      // With 64 threads and 2 jobs it is 2, so only workers 0 and 1 may appear.
      if (count > 0) {
        EXPECT_LT(highestWorker.load(), std::min(threads, count));
      }
    }
  }
}

TEST(InParallel, TheLowestNumberedFailureIsRaisedAfterEveryJobHasRun) {
  struct Case {
    std::set<size_t> failing;
    size_t expected;
  };
  // Jobs 5 and 6 are neighbours, so with several threads 6 may throw first, yet 5 must still be
  // the one reported.
  const std::vector<Case> cases = {{{0}, 0}, {{999}, 999}, {{5, 6, 400}, 5}, {{998, 3}, 3}};
  for (size_t threads : {1, 2, 8}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(threads) + " threads, first failing job " + std::to_string(c.expected));
      std::atomic<size_t> ran{0};
      try {
        InParallel(1000, threads, [&](size_t i, size_t) {
          // Counted before the throw, so failing jobs are included in the 1000 expected below.
          ++ran;
          if (c.failing.count(i)) throw std::runtime_error("job " + std::to_string(i));
        });
        ADD_FAILURE() << "no error raised";
      } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), "job " + std::to_string(c.expected));
      }
      EXPECT_EQ(ran.load(), 1000u);
    }
  }
}

TEST(InParallel, ThreadCountsAreBoundedByJobsAndTheLimit) {
  // Even zero jobs give one thread, never none.
  EXPECT_EQ(WorkerThreads(0), 1u);
  EXPECT_EQ(WorkerThreads(1), 1u);
  EXPECT_LE(WorkerThreads(1000), 8u);
  // The second argument lowers the cap, here from 8 to 2.
  EXPECT_LE(WorkerThreads(1000, 2), 2u);
  EXPECT_GE(WorkerThreads(1000, 2), 1u);
}
