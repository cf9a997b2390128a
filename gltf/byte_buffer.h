// The glTF buffer's bytes: a growable block whose new bytes are not
// initialised, so that hundreds of megabytes of vertex data are written
// once (by the exporters, possibly from several threads at once) instead of
// being zero-filled first. Growing moves the block (realloc), so pointers
// into it stay valid only until the next growth.
#pragma once

#include <cstddef>
#include <string_view>

namespace ketrel2 {

namespace gltf {

class TByteBuffer {
 public:
  TByteBuffer() = default;
  ~TByteBuffer();
  TByteBuffer(TByteBuffer&& other) noexcept;
  TByteBuffer& operator=(TByteBuffer&& other) noexcept;
  TByteBuffer(const TByteBuffer&) = delete;
  TByteBuffer& operator=(const TByteBuffer&) = delete;

  char* data() { return data_; }
  const char* data() const { return data_; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // New bytes have no defined value until written. Raises std::bad_alloc.
  void resize(size_t size);
  void reserve(size_t capacity);
  std::string_view view() const { return {data_, size_}; }
  operator std::string_view() const { return view(); }

 private:
  char* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

}  // namespace gltf

}  // namespace ketrel2
