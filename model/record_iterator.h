// Decoding a list of fixed-size records from a byte buffer straight into a
// vector: the loaders' long lists.
#pragma once

#include <cstddef>
#include <iterator>
#include <vector>

namespace ketrel2 {

// Walks records of `Stride` bytes and yields each decoded by `Decode`: a
// forward range, so that a list can take a whole chunk of records with one
// insert, which constructs each element in place once (no zero fill before
// it, no capacity test per element).
template <typename T, size_t Stride, typename Decode>
class TRecordIterator {
 public:
  using iterator_category = std::forward_iterator_tag;
  using value_type = T;
  using difference_type = std::ptrdiff_t;
  using pointer = const T*;
  using reference = T;

  TRecordIterator() = default;
  explicit TRecordIterator(const unsigned char* p) : p_(p) {}
  T operator*() const { return Decode{}(p_); }
  TRecordIterator& operator++() {
    p_ += Stride;
    return *this;
  }
  TRecordIterator operator++(int) {
    TRecordIterator old = *this;
    p_ += Stride;
    return old;
  }
  bool operator==(const TRecordIterator& other) const { return p_ == other.p_; }
  friend difference_type operator-(const TRecordIterator& a, const TRecordIterator& b) {
    return (a.p_ - b.p_) / static_cast<difference_type>(Stride);
  }

 private:
  const unsigned char* p_ = nullptr;
};

// Appends the `count` records at `p` to `list`, which has room for them.
template <size_t Stride, typename Decode, typename T>
void AppendRecords(std::vector<T>& list, const unsigned char* p, size_t count) {
  using It = TRecordIterator<T, Stride, Decode>;
  list.insert(list.end(), It(p), It(p + count * Stride));
}

}  // namespace ketrel2
