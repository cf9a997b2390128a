// Hints to the kernel about the storage of the loaders' long lists.
#pragma once

#include <sys/mman.h>

#include <cstdint>
#include <vector>

// Prepares the fresh storage of a long list for being written once from
// start to end: the kernel is asked to back it with large pages where it
// can, and to map all of its pages in one call rather than in one fault per
// page at the first write. Only hints: the list's contents are not
// affected, and a kernel that does not know them just declines.
template <typename T>
void PrepareStorage(std::vector<T>& list) {
  constexpr uintptr_t kPage = 4096;
  constexpr uintptr_t kLargePage = uintptr_t{2} << 20;
  const uintptr_t start = reinterpret_cast<uintptr_t>(list.data());
  const uintptr_t end = start + list.capacity() * sizeof(T);
  const uintptr_t firstLarge = (start + kLargePage - 1) & ~(kLargePage - 1);
  const uintptr_t lastLarge = end & ~(kLargePage - 1);
  if (firstLarge < lastLarge) madvise(reinterpret_cast<void*>(firstLarge), lastLarge - firstLarge, MADV_HUGEPAGE);
#ifdef MADV_POPULATE_WRITE
  const uintptr_t first = (start + kPage - 1) & ~(kPage - 1);
  const uintptr_t last = end & ~(kPage - 1);
  if (first < last) madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
#endif
}
