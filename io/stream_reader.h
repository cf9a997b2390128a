// Reading a stream through a window of its bytes, for the binary loaders:
// small fields are looked at in the window, long lists are copied from it or,
// when they are longer than the window, read straight into their arrays, so
// the stream is asked for large blocks only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ketrel2 {

class TLoadBudget;
class TStream;

class TStreamReader {
 public:
  static constexpr size_t kWindow = 64 * 1024;

  // Reads from the stream's current position on. With a budget, the window
  // is charged to it and every byte the stream delivers counts as read.
  explicit TStreamReader(TStream& stream, TLoadBudget* budget = nullptr);

  int64_t Position() const { return position_; }
  int64_t Size() const { return size_; }
  // Bytes from the position to the end of the data (0 beyond it).
  int64_t Remaining() const { return position_ < size_ ? size_ - position_ : 0; }
  // The position may lie beyond the end; reads there deliver nothing.
  void SetPosition(int64_t position) { position_ = position < 0 ? 0 : position; }
  void Skip(int64_t count) { SetPosition(position_ + count); }

  // The next `count` bytes (at most kWindow), readable at the pointer until
  // the next call; the position stays. Null when the stream delivers fewer.
  const unsigned char* Look(size_t count);
  // The bytes from the position to the end of the window: at least one when
  // the stream has any left there (the window is refilled when it holds none
  // of them). `length` receives how many; null at the end of the stream.
  const unsigned char* LookAhead(size_t& length);
  // Copies up to `count` bytes to `target` and moves past them; returns how
  // many there were (fewer only at the end of the stream's data).
  size_t Read(void* target, size_t count);

 private:
  bool InWindow(size_t count) const {
    return position_ >= windowStart_ &&
           position_ + static_cast<int64_t>(count) <= windowStart_ + static_cast<int64_t>(windowLength_);
  }
  // Fills the window from the position on.
  void Refill();

  TStream& stream_;
  TLoadBudget* budget_;
  int64_t size_;
  int64_t position_;
  std::vector<unsigned char> window_;
  int64_t windowStart_;      // stream position of window_[0]
  size_t windowLength_ = 0;  // bytes of window_ that hold data
};

}  // namespace ketrel2
