// Worker threads for work that falls into independent jobs: jobs numbered 0
// to count - 1, taken in turn by a few threads, each told which of them runs
// it (so that it can use scratch space of that thread's own). Loaders,
// exporters and the viewer's shadow search share it.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <thread>
#include <vector>

namespace ketrel2 {

// The threads for `count` jobs: at most `most`, at most the machine's cores
// and at most one a job (at least one).
inline size_t WorkerThreads(size_t count, size_t most = 8) {
  return std::max<size_t>(1, std::min<size_t>({count, std::max(1u, std::thread::hardware_concurrency()), most}));
}

// Runs job(i, worker) for i from 0 to count - 1 on up to `threads` threads
// (the calling thread among them), `worker` (0 to threads - 1) naming the
// thread; where no more threads can be started, the jobs run on the threads
// there are. Every job runs, also after one has failed; once all have ended,
// the exception of the lowest-numbered job that raised one is raised again,
// so what a caller sees does not depend on the number of threads or their
// timing.
template <typename Job>
void InParallel(size_t count, size_t threads, const Job& job) {
  threads = std::min(threads, count);
  if (threads <= 1) {
    std::exception_ptr first;
    for (size_t i = 0; i < count; ++i) {
      try {
        job(i, size_t{0});
      } catch (...) {
        if (!first) first = std::current_exception();
      }
    }
    if (first) std::rethrow_exception(first);
    return;
  }
  std::atomic<size_t> next{0};
  std::atomic<size_t> firstFailed{count};
  std::vector<std::exception_ptr> errors(count);
  auto work = [&](size_t worker) {
    for (size_t i = next++; i < count; i = next++) {
      try {
        job(i, worker);
      } catch (...) {
        errors[i] = std::current_exception();
        size_t seen = firstFailed.load();
        while (i < seen && !firstFailed.compare_exchange_weak(seen, i)) {
        }
      }
    }
  };
  std::vector<std::thread> pool;
  try {
    pool.reserve(threads - 1);
    for (size_t t = 1; t < threads; ++t) pool.emplace_back(work, t);
  } catch (...) {
    // No more threads to be had: those started and this one share the jobs.
  }
  work(0);
  for (std::thread& thread : pool) thread.join();
  if (firstFailed < count) std::rethrow_exception(errors[firstFailed]);
}

}  // namespace ketrel2
