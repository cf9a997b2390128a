// Preparing fresh arrays for filling: the pages become present, and nothing
// that an array already holds changes. Returning pages of zeros: they leave
// memory and read as zeros still, as the BVH loader's unwritten keys do.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <vector>

#include <string>

#include "ketrel2/io/fresh_pages.h"
#include "ketrel2/io/stream.h"
#include "ketrel2/skeleton/skeleton.h"

using ketrel2::PrepareForFilling;
using ketrel2::ReserveForFilling;
using ketrel2::ReturnZeroPages;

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

TEST(FreshPagesTest, ReturnedPagesLeaveMemoryAndReadAsZeros) {
  const size_t page = PageSize();
  const size_t bytes = 64 * page;
  void* block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(block, MAP_FAILED);
  unsigned char* p = static_cast<unsigned char*>(block);
  std::fill(p, p + bytes, 0);  // every page written, so every page is in memory
  // What lies outside the range, in its first and last partial page and
  // beyond, is kept.
  const size_t from = page + page / 2, to = from + 39 * page;  // pages 2 to 39 lie wholly inside
  p[from - 1] = 11;
  p[to] = 22;
  p[bytes - 1] = 33;
  ASSERT_EQ(ResidentPages(block, bytes), 64u);
  ReturnZeroPages(p + from, to - from);
  std::vector<unsigned char> flags(64);
  ASSERT_EQ(mincore(block, bytes, flags.data()), 0);
  for (size_t i = 0; i < 64; ++i) EXPECT_EQ(flags[i] & 1, (i >= 2 && i < 40) ? 0 : 1) << "page " << i;
  EXPECT_EQ(p[from - 1], 11);
  EXPECT_EQ(p[to], 22);
  EXPECT_EQ(p[bytes - 1], 33);
  EXPECT_EQ(std::accumulate(p + from, p + to, 0u), 0u);
  // A returned page takes writes again.
  p[5 * page + 7] = 44;
  EXPECT_EQ(p[5 * page + 7], 44);
  // Small, empty and null ranges are left alone.
  ReturnZeroPages(p, 15 * page);
  ASSERT_EQ(mincore(block, bytes, flags.data()), 0);
  EXPECT_EQ(flags[1] & 1, 1);
  ReturnZeroPages(p, 0);
  ReturnZeroPages(nullptr, bytes);
  munmap(block, bytes);
}

// A motion capture of a root with positions and two joints with rotations
// only: the joints' translation keys are never written, so after the load
// their pages are out of memory, while they read as the zero keys they are.
TEST(FreshPagesTest, BvhTranslationKeysThatNoChannelWritesTakeNoMemory) {
  const int frames = 20000;  // 560 KB of keys a list
  std::string text = "HIERARCHY\nROOT Hips\n{\n OFFSET 0 0 0\n CHANNELS 6 Xposition Yposition Zposition "
                     "Zrotation Xrotation Yrotation\n JOINT A\n {\n  OFFSET 0 1 0\n  CHANNELS 3 Zrotation "
                     "Xrotation Yrotation\n  JOINT B\n  {\n   OFFSET 0 1 0\n   CHANNELS 3 Zrotation Xrotation "
                     "Yrotation\n   End Site\n   {\n    OFFSET 0 1 0\n   }\n  }\n }\n}\nMOTION\nFrames: " +
                     std::to_string(frames) + "\nFrame Time: 0.01\n";
  for (int f = 0; f < frames; ++f) text += "1.5 2.5 3.5 10.0 20.0 30.0 40.0 50.0 60.0 70.0 80.0 90.0\n";
  ketrel2::TMemoryStream stream(text);
  ketrel2::TSkeleton skeleton(nullptr);
  skeleton.LoadBvhFromStream(stream);
  ASSERT_EQ(skeleton.Bones.size(), 3u);
  for (size_t b = 0; b < 3; ++b) {
    SCOPED_TRACE("bone " + std::to_string(b));
    const std::vector<ketrel2::TBoneKey>& translations = skeleton.Bones[b]->TranslateKeys;
    const std::vector<ketrel2::TBoneKey>& rotations = skeleton.Bones[b]->RotateKeys;
    ASSERT_EQ(translations.size(), static_cast<size_t>(frames));
    ASSERT_EQ(rotations.size(), static_cast<size_t>(frames));
    // Whole pages inside each list, looked at before anything reads them.
    const size_t page = PageSize();
    auto inside = [page](const std::vector<ketrel2::TBoneKey>& keys, size_t& pages) {
      const uintptr_t begin = (reinterpret_cast<uintptr_t>(keys.data()) + page - 1) & ~(page - 1);
      const uintptr_t end = reinterpret_cast<uintptr_t>(keys.data() + keys.size()) & ~(page - 1);
      pages = (end - begin) / page;
      return reinterpret_cast<void*>(begin);
    };
    size_t translationPages = 0, rotationPages = 0;
    void* translationPagesAt = inside(translations, translationPages);
    void* rotationPagesAt = inside(rotations, rotationPages);
    EXPECT_EQ(ResidentPages(translationPagesAt, translationPages * page), b == 0 ? translationPages : 0u);
    EXPECT_EQ(ResidentPages(rotationPagesAt, rotationPages * page), rotationPages);
    for (int f = 0; f < frames; f += 997) {
      const ketrel2::TBoneKey& key = translations[static_cast<size_t>(f)];
      if (b == 0) {
        EXPECT_EQ(key.Frame, f + 1);
        EXPECT_EQ(key.Source, (ketrel2::TVector3{1.5f, 2.5f, 3.5f}));
        EXPECT_EQ(key.Value, key.Source);
      } else {
        EXPECT_EQ(key.Frame, 0);
        EXPECT_EQ(key.Source, (ketrel2::TVector3{}));
        EXPECT_EQ(key.Value, (ketrel2::TVector3{}));
      }
      EXPECT_EQ(rotations[static_cast<size_t>(f)].Frame, f + 1);
    }
  }
}

}  // namespace
