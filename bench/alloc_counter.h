// Counts the heap bytes in use, so a benchmark can report the peak memory of
// one load. Replaces the global operator new and delete: include it from
// exactly one source file of a benchmark program.
#pragma once

#include <malloc.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace alloc_counter {

inline std::atomic<long long> InUse{0};
inline std::atomic<long long> Peak{0};

inline void Add(void* p) {
  long long now = InUse.fetch_add(static_cast<long long>(malloc_usable_size(p)), std::memory_order_relaxed) +
                  static_cast<long long>(malloc_usable_size(p));
  long long peak = Peak.load(std::memory_order_relaxed);
  while (now > peak && !Peak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
  }
}

inline void Remove(void* p) {
  if (p) InUse.fetch_sub(static_cast<long long>(malloc_usable_size(p)), std::memory_order_relaxed);
}

// Starts a measurement: the peak restarts from what is in use now.
inline long long Start() {
  long long now = InUse.load();
  Peak.store(now);
  return now;
}

}  // namespace alloc_counter

// Kept out of line: inlined into its callers, the pairing of malloc and free
// behind new and delete would look mismatched to the compiler.
__attribute__((noinline)) void* operator new(std::size_t size) {
  void* p = std::malloc(size ? size : 1);
  if (!p) throw std::bad_alloc();
  alloc_counter::Add(p);
  return p;
}
void* operator new[](std::size_t size) { return operator new(size); }
__attribute__((noinline)) void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  void* p = std::malloc(size ? size : 1);
  if (p) alloc_counter::Add(p);
  return p;
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
__attribute__((noinline)) void operator delete(void* p) noexcept {
  alloc_counter::Remove(p);
  std::free(p);
}
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { operator delete(p); }
