#include "ketrel2/io/fresh_pages.h"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace ketrel2 {

namespace {

#if defined(__linux__)
#if !defined(MADV_POPULATE_WRITE)
constexpr int MADV_POPULATE_WRITE = 23;  // Linux 5.14; older kernels answer EINVAL
#endif

// Gives the kernel `advice` for the whole pages inside the range; ranges
// too small to be worth a call are left alone.
void AdviseWholePages(void* data, size_t bytes, int advice) {
  constexpr size_t kSmallest = 64 * 1024;
  if (data == nullptr || bytes < kSmallest) return;
  static const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + page - 1) & ~(page - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(page - 1);
  if (end > begin) (void)madvise(reinterpret_cast<void*>(begin), end - begin, advice);
}
#else
// Elsewhere the pages are faulted in as they are written and kept.
constexpr int MADV_POPULATE_WRITE = 0, MADV_DONTNEED = 0;
void AdviseWholePages(void*, size_t, int) {}
#endif

}  // namespace

// Failure (an old kernel, no memory left to populate) leaves the pages to be
// faulted in as they are written, as without this call.
void PrepareForFilling(void* data, size_t bytes) { AdviseWholePages(data, bytes, MADV_POPULATE_WRITE); }

void ReturnZeroPages(void* data, size_t bytes) { AdviseWholePages(data, bytes, MADV_DONTNEED); }

}  // namespace ketrel2
