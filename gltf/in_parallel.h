// The exporters' worker threads: jobs numbered 0 to count - 1, taken in
// turn by up to 8 threads, each told which of them runs it (so that it can
// use scratch space of that thread's own).
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace ketrel2 {

namespace gltf {

// The threads InParallel runs `count` jobs on: up to 8.
inline size_t Workers(size_t count) {
  return std::min<size_t>({count, std::max(1u, std::thread::hardware_concurrency()), 8});
}

// Runs job(i, worker) for i from 0 to count - 1 on Workers(count) threads,
// `worker` (0 to Workers(count) - 1) naming the thread; the first exception
// a job raises is raised again once all have ended.
template <typename Job>
void InParallel(size_t count, const Job& job) {
  const size_t threads = Workers(count);
  if (threads <= 1) {
    for (size_t i = 0; i < count; ++i) job(i, size_t{0});
    return;
  }
  std::atomic<size_t> next{0};
  std::exception_ptr failure;
  std::mutex failureLock;
  auto work = [&](size_t worker) {
    for (size_t i = next++; i < count; i = next++) {
      try {
        job(i, worker);
      } catch (...) {
        std::lock_guard<std::mutex> hold(failureLock);
        if (!failure) failure = std::current_exception();
      }
    }
  };
  std::vector<std::thread> pool;
  for (size_t t = 1; t < threads; ++t) pool.emplace_back(work, t);
  work(0);
  for (std::thread& thread : pool) thread.join();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace gltf

}  // namespace ketrel2
