// The windowed stream reader: bytes come out in order and unchanged whether
// they are looked at in the window, copied through it or read straight
// into the target, also across the window's edge and at the end of the data.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ketrel2/io/little_endian.h"
#include "ketrel2/io/stream.h"
#include "ketrel2/io/stream_reader.h"

using namespace ketrel2;

namespace {

constexpr size_t kWindow = TStreamReader::kWindow;

// Bytes whose value tells their position, so a byte from the wrong place
// shows.
std::string Numbered(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return bytes;
}

// A stream that counts the reads it is asked for.
class TCountingStream : public TMemoryStream {
 public:
  using TMemoryStream::TMemoryStream;
  size_t Read(void* buffer, size_t count) override {
    ++Reads;
    return TMemoryStream::Read(buffer, count);
  }
  int Reads = 0;
};

}  // namespace

TEST(StreamReader, ReadsInOrderAcrossTheWindowAndStraightIntoLongTargets) {
  const std::string bytes = Numbered(3 * kWindow + 123);
  TMemoryStream stream(bytes);
  stream.SetPosition(5);  // the reader starts where the stream stands
  TStreamReader reader(stream);
  EXPECT_EQ(reader.Position(), 5);
  EXPECT_EQ(reader.Size(), static_cast<int64_t>(bytes.size()));

  std::string got;
  // Pieces of every kind: small ones from the window, one that crosses its
  // edge, and ones longer than the window.
  for (size_t piece : {size_t{3}, size_t{1000}, kWindow - 2000, size_t{4000}, kWindow + 17, size_t{9}, 2 * kWindow}) {
    std::string part(piece, '\0');
    size_t n = reader.Read(part.data(), part.size());
    got.append(part, 0, n);
  }
  EXPECT_EQ(got, bytes.substr(5));
  EXPECT_EQ(reader.Position(), static_cast<int64_t>(bytes.size()));
  EXPECT_EQ(reader.Remaining(), 0);
  char extra = 'x';
  EXPECT_EQ(reader.Read(&extra, 1), 0u);
  EXPECT_EQ(extra, 'x');
}

TEST(StreamReader, LooksWithoutMovingAndRefillsOnlyWhenTheBytesAreNotInTheWindow) {
  const std::string bytes = Numbered(2 * kWindow);
  TCountingStream stream(bytes);
  TStreamReader reader(stream);
  const unsigned char* p = reader.Look(4);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(LittleEndian32(p), LittleEndian32(reinterpret_cast<const unsigned char*>(bytes.data())));
  EXPECT_EQ(reader.Position(), 0);
  for (int i = 0; i < 100; ++i) {
    reader.Skip(2);
    ASSERT_NE(reader.Look(2), nullptr);
  }
  EXPECT_EQ(stream.Reads, 1) << "small looks inside the window read nothing more";

  // A look that reaches past the window's end refills it from the position.
  reader.SetPosition(static_cast<int64_t>(kWindow) - 1);
  p = reader.Look(2);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(p), 2), bytes.substr(kWindow - 1, 2));
  EXPECT_EQ(stream.Reads, 2);

  // LookAhead gives what the window holds from the position on.
  size_t length = 0;
  p = reader.LookAhead(length);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(length, kWindow);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(p), 16), bytes.substr(kWindow - 1, 16));
}

TEST(StreamReader, AtTheEndLooksFailAndPositionsBeyondTheDataDeliverNothing) {
  TMemoryStream stream(Numbered(10));
  TStreamReader reader(stream);
  reader.SetPosition(8);
  EXPECT_NE(reader.Look(2), nullptr);
  EXPECT_EQ(reader.Look(3), nullptr);
  EXPECT_EQ(reader.Look(kWindow + 1), nullptr);
  size_t length = 99;
  EXPECT_NE(reader.LookAhead(length), nullptr);
  EXPECT_EQ(length, 2u);

  reader.SetPosition(1000);
  EXPECT_EQ(reader.Remaining(), 0);
  EXPECT_EQ(reader.LookAhead(length), nullptr);
  EXPECT_EQ(length, 0u);
  std::vector<char> target(kWindow * 2, 'x');
  EXPECT_EQ(reader.Read(target.data(), target.size()), 0u);
  EXPECT_EQ(reader.Position(), 1000);
  reader.SetPosition(-4);
  EXPECT_EQ(reader.Position(), 0);
}

TEST(LittleEndian, ReadsTheLowByteFirstAtAnyAlignment) {
  const unsigned char bytes[] = {0xFF, 0x34, 0x12, 0x78, 0x56, 0x00, 0x00, 0x80, 0x3F};
  EXPECT_EQ(LittleEndian16(bytes + 1), 0x1234);
  EXPECT_EQ(LittleEndian32(bytes + 1), 0x56781234u);
  EXPECT_EQ(LittleEndianFloat(bytes + 5), 1.0f);
}
