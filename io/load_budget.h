// The memory budget of one load. A file from a stranger must not make a
// load take gigabytes: a load may hold at most `BytesPerByteRead` bytes of
// heap for every byte it has read from its file, plus `BaseBytes` (by
// default 16 per byte plus 256 MB). Valid files of ordinary content stay far
// below that (their lists take a few bytes of memory per byte of file); only
// files made of tiny records that each become an object, or of counts that
// multiply, come near it.
//
// The loaders charge the budget before each large allocation (a list of a
// given length, one object per record, the growth of a list): when the
// charge would exceed the limit, the load ends with an error that names the
// limit, before anything is allocated. Bytes count as read once the loader
// has them from its stream, so the rule holds for pipes as well as files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ketrel2 {

struct TMemoryLimit {
  int64_t BytesPerByteRead = 16;
  int64_t BaseBytes = int64_t{256} << 20;
};

class TLoadBudget {
 public:
  explicit TLoadBudget(TMemoryLimit limit = {}) : limit_(limit) {}

  // `bytes` more of the file have been read.
  void Read(int64_t bytes) { read_ += bytes > 0 ? bytes : 0; }
  // Takes `bytes` of heap for `what` (e.g. "a 3DS named object"), or raises
  // "Not enough memory allowed for WHAT: the load would take N bytes, over
  // its limit of 16 bytes per byte read plus 256 MB (L bytes after R bytes
  // read)". `coming`: bytes of the file that fill this allocation, which the
  // loader has checked are there and reads next; they count as read here.
  void Charge(int64_t bytes, const char* what, int64_t coming = 0);
  // Charges `count` elements of `elementBytes` each (a list to be sized).
  void ChargeList(int64_t count, int64_t elementBytes, const char* what, int64_t coming = 0);

  int64_t BytesRead() const { return read_; }
  // What the budget allows after `read` bytes.
  int64_t Allowed(int64_t read) const;

  // Makes room for one more element of `list` (charging the list's growth,
  // by doubling, when it is full), so that a push_back does not reallocate.
  template <typename T>
  void RoomForOneMore(std::vector<T>& list, const char* what) {
    if (list.size() < list.capacity()) return;
    const size_t grown = list.capacity() < 8 ? 8 : 2 * list.capacity();
    ChargeList(static_cast<int64_t>(grown), static_cast<int64_t>(sizeof(T)), what);
    list.reserve(grown);
  }

 private:
  TMemoryLimit limit_;
  int64_t read_ = 0;
  int64_t charged_ = 0;
};

// Heap taken by one object allocated on its own and referred to from the
// lists of its owner (the owner's list of owned objects and up to two more,
// each at twice its entry size while it grows by doubling), on top of the
// object's own size.
constexpr int64_t kPerObjectBytes = 16 + 3 * 2 * 8;
// Heap taken by a string of `length` characters beyond its own object (short
// strings live inside it).
inline int64_t StringHeapBytes(size_t length) { return length > 15 ? static_cast<int64_t>(length) + 1 + 16 : 0; }

}  // namespace ketrel2
