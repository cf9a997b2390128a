// The buffer's block through malloc and realloc (which moves large blocks
// by remapping their pages rather than copying them).
#include "ketrel2/gltf/byte_buffer.h"

#include <cstdlib>
#include <new>
#include <utility>

namespace ketrel2 {

namespace gltf {

TByteBuffer::~TByteBuffer() { std::free(data_); }

TByteBuffer::TByteBuffer(TByteBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

TByteBuffer& TByteBuffer::operator=(TByteBuffer&& other) noexcept {
  if (this != &other) {
    std::free(data_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

void TByteBuffer::reserve(size_t capacity) {
  if (capacity <= capacity_) return;
  void* grown = std::realloc(data_, capacity);
  if (!grown) throw std::bad_alloc();
  data_ = static_cast<char*>(grown);
  capacity_ = capacity;
}

void TByteBuffer::resize(size_t size) {
  if (size > capacity_) reserve(size > capacity_ * 2 ? size : capacity_ * 2);
  size_ = size;
}

}  // namespace gltf

}  // namespace ketrel2
