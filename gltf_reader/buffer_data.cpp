// Buffers and buffer views.
#include "ketrel2/gltf_reader/buffer_data.h"

#include <cstring>
#include <limits>

#include "ketrel2/gltf_reader/data_uri.h"
#include "ketrel2/io/errors.h"
#include "ketrel2/io/load_budget.h"
#include "ketrel2/io/stream.h"

namespace ketrel2 {

namespace gltf {

namespace {

// Resolves the buffers of a glTF document to bytes in memory or in a file, then cuts the buffer
// views from them. The constructor handles buffers first, because each view is checked against the
// buffer it names. Views copy no data: they refer to the caller's binary chunk or to strings kept
// in owned_, so the chunk's memory or stream must outlive them. CopyOut fetches the bytes when
// they are wanted. This limit is a quarter of the int64_t range, so an offset plus a length cannot
// overflow.
constexpr int64_t kMaxLength = std::numeric_limits<int64_t>::max() / 4;

}  // namespace

// Both routes charge the budget from the size alone, before the bytes are decoded or read.
// Failures are reported under `place`, the spot in the document that holds the URI.
std::string TBufferData::ReadUri(const std::string& uri, const std::string& place) const {
  if (IsDataUri(uri)) {
    budget_.Charge(static_cast<int64_t>(DecodedDataUriSize(uri)), "a glTF data URI");
    return DecodeDataUri(uri, place);
  }
  const std::string path = folder_ + RelativeUriToPath(uri, place);
  std::unique_ptr<TFileStream> stream;
  try {
    stream = std::make_unique<TFileStream>(path);
  } catch (const TException& error) {
    FailAt(place, error.what());
  }
  const int64_t size = stream->Size();
  budget_.Charge(size, "a file a glTF URI names", size);
  budget_.Read(size);
  std::string bytes = stream->ReadRest();
  // The size was taken before reading, so a file that shrank in between is caught here.
  if (static_cast<int64_t>(bytes.size()) != size)
    FailAt(place, "Cannot read file " + path + ": it holds fewer bytes than its size");
  return bytes;
}

// Does no range check; the constructor makes sure the part lies inside. Parts nest: FileOffset 20
// and Part(100, 50) give FileOffset 120 and Length 50, still on the same stream.
TStoredBytes TStoredBytes::Part(size_t offset, size_t length) const {
  TStoredBytes part = *this;
  part.Length = length;
  if (File)
    part.FileOffset += static_cast<int64_t>(offset);
  else
    part.Bytes = Bytes.substr(offset, length);
  return part;
}

void TStoredBytes::CopyOut(size_t offset, size_t count, void* out, const std::string& place) const {
  if (count == 0) return;
  if (!File) {
    std::memcpy(out, Bytes.data() + offset, count);
    return;
  }
  const int64_t at = FileOffset + static_cast<int64_t>(offset);
  size_t got = 0;
  // `got` tells how many bytes arrived, so the message can name the byte at which the file ends.
  if (!File->ReadAt(at, out, count, got) || got != count)
    FailAt(place, "the file ends at byte " + std::to_string(at + static_cast<int64_t>(got)) + ", before the " +
                      std::to_string(count) + " bytes of data from byte " + std::to_string(at) +
                      " (it was cut short while it was read)");
}

// Wraps a chunk held in memory as stored bytes with no file, so both constructors share one path.
TBufferData::TBufferData(const TJsonValue& root, std::string_view binary, bool hasBinary, const std::string& folder,
                         TLoadBudget& budget)
    : TBufferData(root, TStoredBytes{binary, nullptr, 0, binary.size()}, hasBinary, folder, budget) {}

TBufferData::TBufferData(const TJsonValue& root, const TStoredBytes& binary, bool hasBinary, const std::string& folder,
                         TLoadBudget& budget)
    : folder_(folder), budget_(budget) {
  TJsonValue buffers = root.Member("buffers");
  if (buffers.Exists()) buffers.RequireArray();
  for (size_t b = 0; b < buffers.Size(); ++b) {
    TJsonValue buffer = buffers.At(b);
    buffer.RequireObject();
    const int64_t length = buffer.Member("byteLength").Integer(1, kMaxLength);
    TJsonValue uri = buffer.Member("uri");
    TStoredBytes bytes;
    if (!uri.Exists()) {
      // Only the first buffer may leave out its uri, and only if there is a binary chunk to stand
      // behind it.
      if (b != 0 || !hasBinary)
        buffer.Fail(b == 0 ? "has no uri and the file has no GLB binary chunk" : "has no uri (only buffer 0 may "
                                                                                   "use the GLB binary chunk)");
      bytes = binary;
    } else {
      // Each string has its own allocation, so the views into it stay valid when owned_ grows.
      owned_.push_back(std::make_unique<std::string>(ReadUri(uri.String(), uri.Place())));
      bytes = TStoredBytes{*owned_.back(), nullptr, 0, owned_.back()->size()};
    }
    if (static_cast<int64_t>(bytes.Length) < length)
      buffer.Fail("byteLength is " + std::to_string(length) + ", but its data holds " + std::to_string(bytes.Length) +
                  " bytes (cut short)");
    // Data longer than byteLength is accepted and cut. A GLB chunk is padded to a multiple of 4,
    // so 102 declared bytes may come as 104.
    buffers_.push_back(bytes.Part(0, static_cast<size_t>(length)));
  }

  TJsonValue views = root.Member("bufferViews");
  if (views.Exists()) views.RequireArray();
  budget_.ChargeList(static_cast<int64_t>(views.Size()), sizeof(TViewBytes), "the glTF buffer views");
  views_.reserve(views.Size());
  for (size_t v = 0; v < views.Size(); ++v) {
    TJsonValue view = views.At(v);
    view.RequireObject();
    TJsonValue bufferIndex = view.Member("buffer");
    // Tested first, so that the index below is a real one and can be cast to size_t.
    if (!bufferIndex.Exists()) view.Fail("has no buffer");
    const int64_t b = view.Index("buffer", buffers_.size(), "buffers");
    const int64_t offset = view.Integer("byteOffset", 0, kMaxLength, 0);
    const int64_t length = view.Member("byteLength").Integer(1, kMaxLength);
    // 0 stands for an absent stride, meaning packed elements, and passes the multiple-of-4 test.
    const int64_t stride = view.Integer("byteStride", 4, 252, 0);
    if (stride % 4 != 0) view.Member("byteStride").Fail(std::to_string(stride) + " is not a multiple of 4");
    const TStoredBytes& buffer = buffers_[static_cast<size_t>(b)];
    // The end is exclusive: in a buffer of 100 bytes, offset 60 with length 40 fits and offset 61
    // does not.
    if (offset + length > static_cast<int64_t>(buffer.Length))
      view.Fail("bytes " + std::to_string(offset) + " to " + std::to_string(offset + length) +
                " lie past the end of buffers[" + std::to_string(b) + "], which holds " +
                std::to_string(buffer.Length) + " bytes");
    TViewBytes bytes;
    // Assigns only the base part of the view; Stride is set separately.
    static_cast<TStoredBytes&>(bytes) = buffer.Part(static_cast<size_t>(offset), static_cast<size_t>(length));
    bytes.Stride = static_cast<size_t>(stride);
    views_.push_back(bytes);
  }
}

}  // namespace gltf

}  // namespace ketrel2
