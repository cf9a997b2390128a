// Preparing fresh arrays for filling: the pages become present, and nothing
// that an array already holds changes.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>

#include <cstdint>
#include <numeric>
#include <vector>

#include "ketrel2/io/fresh_pages.h"

using ketrel2::PrepareForFilling;
using ketrel2::ReserveForFilling;

namespace {

size_t PageSize() { return static_cast<size_t>(sysconf(_SC_PAGESIZE)); }

// Linux populates pages on request from 5.14 on.
bool KernelPopulates() {
  utsname name{};
  int major = 0, minor = 0;
  if (uname(&name) != 0 || std::sscanf(name.release, "%d.%d", &major, &minor) != 2) return false;
  return major > 5 || (major == 5 && minor >= 14);
}

// How many of the pages of [data, data + bytes) are in memory.
size_t ResidentPages(void* data, size_t bytes) {
  std::vector<unsigned char> flags(bytes / PageSize());
  if (mincore(data, bytes, flags.data()) != 0) return SIZE_MAX;
  size_t resident = 0;
  for (unsigned char f : flags) resident += f & 1;
  return resident;
}

TEST(FreshPagesTest, FreshMappingBecomesResidentAndStaysZero) {
  const size_t bytes = 256 * PageSize();
  void* block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(block, MAP_FAILED);
  ASSERT_EQ(ResidentPages(block, bytes), 0u);
  if (!KernelPopulates()) {
    munmap(block, bytes);
    GTEST_SKIP() << "this kernel does not populate pages on request (Linux 5.14 and later do)";
  }
  PrepareForFilling(block, bytes);
  EXPECT_EQ(ResidentPages(block, bytes), 256u);
  const unsigned char* p = static_cast<const unsigned char*>(block);
  EXPECT_EQ(std::accumulate(p, p + bytes, 0u), 0u);
  munmap(block, bytes);
}

TEST(FreshPagesTest, OnlyWholePagesInsideTheRangeArePrepared) {
  const size_t page = PageSize();
  const size_t bytes = 64 * page;
  void* block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(block, MAP_FAILED);
  if (!KernelPopulates()) {
    munmap(block, bytes);
    GTEST_SKIP() << "this kernel does not populate pages on request";
  }
  unsigned char* p = static_cast<unsigned char*>(block);
  // From the middle of page 1 to the middle of page 40: pages 2 to 39.
  PrepareForFilling(p + page + page / 2, 39 * page);
  std::vector<unsigned char> flags(64);
  ASSERT_EQ(mincore(block, bytes, flags.data()), 0);
  for (size_t i = 0; i < 64; ++i) EXPECT_EQ(flags[i] & 1, (i >= 2 && i < 40) ? 1 : 0) << "page " << i;
  munmap(block, bytes);
}

TEST(FreshPagesTest, ReserveKeepsWhatTheListHolds) {
  std::vector<uint32_t> list(1000);
  std::iota(list.begin(), list.end(), 7u);
  ReserveForFilling(list, 1 << 20);
  ASSERT_EQ(list.size(), 1000u);
  EXPECT_GE(list.capacity(), size_t{1} << 20);
  for (uint32_t i = 0; i < 1000; ++i) ASSERT_EQ(list[i], 7u + i);
  // Preparing a list that is already full of data leaves every value.
  list.resize(1 << 20, 3u);
  PrepareForFilling(list.data(), list.size() * sizeof(uint32_t));
  EXPECT_EQ(list[999], 1006u);
  EXPECT_EQ(list[1000], 3u);
  EXPECT_EQ(list.back(), 3u);
  // Small, empty and null ranges are accepted.
  PrepareForFilling(list.data(), 10);
  PrepareForFilling(nullptr, 1 << 20);
  std::vector<float> empty;
  ReserveForFilling(empty, 0);
  EXPECT_TRUE(empty.empty());
}

}  // namespace
