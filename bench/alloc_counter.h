// Counts the heap allocations and the heap bytes in use, so a benchmark can
// report the allocations and the peak memory of one pass. Replaces the
// global operator new and delete: include it from exactly one source file of
// a benchmark program.
//
// THeapPeak and TResidentPeak cover one load each, and ReturnFreedMemory
// starts each repetition of a benchmark afresh, so that every repetition
// reports its own peak and not what an earlier one left behind.
#pragma once

#include <malloc.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <string>

namespace alloc_counter {

inline std::atomic<long long> InUse{0};
inline std::atomic<long long> Peak{0};
inline std::atomic<long long> Allocations{0};

inline void Add(void* p) {
  Allocations.fetch_add(1, std::memory_order_relaxed);
  long long now = InUse.fetch_add(static_cast<long long>(malloc_usable_size(p)), std::memory_order_relaxed) +
                  static_cast<long long>(malloc_usable_size(p));
  long long peak = Peak.load(std::memory_order_relaxed);
  while (now > peak && !Peak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
  }
}

inline void Remove(void* p) {
  if (p) InUse.fetch_sub(static_cast<long long>(malloc_usable_size(p)), std::memory_order_relaxed);
}

// Kilobytes of a field of /proc/self/status ("VmRSS", "VmHWM"), -1 when it
// cannot be read.
inline long StatusKb(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const size_t length = std::strlen(field);
  while (std::getline(status, line))
    if (line.compare(0, length, field) == 0 && line.size() > length && line[length] == ':')
      return std::atol(line.c_str() + length + 1);
  return -1;
}

// Hands the memory that earlier loads freed back to the kernel: the
// allocator keeps freed pages, and they would count as resident before the
// next load. Called once before a benchmark's loop, so that every repetition
// starts from the same ground (the loads within one reuse each other's
// memory, as a program that loads several models does).
inline void ReturnFreedMemory() { malloc_trim(0); }

// The peak of heap bytes in use during one load, beyond those in use at its
// start.
class THeapPeak {
 public:
  THeapPeak() : before_(InUse.load()) { Peak.store(before_); }
  long long Bytes() const { return Peak.load() - before_; }

 private:
  long long before_;
};

// The growth of the peak resident set during one load: the kernel's peak is
// reset to the resident set at the start.
class TResidentPeak {
 public:
  TResidentPeak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    known_ = static_cast<bool>(clear);
    before_ = StatusKb("VmRSS");
  }
  // Bytes, or -1 when the system cannot reset or report the peak.
  long long Bytes() const {
    const long hwm = StatusKb("VmHWM");
    if (!known_ || hwm < 0 || before_ < 0) return -1;
    return 1024LL * (hwm - before_);
  }

 private:
  long before_ = -1;
  bool known_ = false;
};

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
