// The windowed stream reader of the binary loaders.
#include "ketrel2/io/stream_reader.h"

#include <algorithm>  // std::min
#include <cstring>    // std::memcpy

#include "ketrel2/io/load_budget.h"
#include "ketrel2/io/stream.h"

namespace ketrel2 {

namespace {

TLoadBudget* ChargeWindow(TLoadBudget* budget) {
  if (budget) budget->Charge(TStreamReader::kWindow, "the read window");
  return budget;
}

}  // namespace

TStreamReader::TStreamReader(TStream& stream, TLoadBudget* budget)
    : stream_(stream),
      budget_(ChargeWindow(budget)),
      size_(std::max<int64_t>(stream.Size(), 0)),
      position_(stream.Position()),
      window_(kWindow),
      windowStart_(position_) {}

void TStreamReader::Refill() {
  stream_.SetPosition(position_);
  windowStart_ = position_;
  windowLength_ = stream_.Read(window_.data(), window_.size());
  if (budget_) budget_->Read(static_cast<int64_t>(windowLength_));
}

const unsigned char* TStreamReader::Look(size_t count) {
  if (count > kWindow) return nullptr;
  if (!InWindow(count)) {
    Refill();
    if (windowLength_ < count) return nullptr;
  }
  return window_.data() + (position_ - windowStart_);
}

const unsigned char* TStreamReader::LookAhead(size_t& length) {
  if (!InWindow(1)) Refill();
  if (!InWindow(1)) {
    length = 0;
    return nullptr;
  }
  length = static_cast<size_t>(windowStart_ + static_cast<int64_t>(windowLength_) - position_);
  return window_.data() + (position_ - windowStart_);
}

size_t TStreamReader::Read(void* target, size_t count) {
  if (count == 0) return 0;  // the target of an empty list may be null
  unsigned char* out = static_cast<unsigned char*>(target);
  size_t done = 0;
  // What the window holds of the bytes first, then the rest: through the
  // window when it is shorter than the window, else straight from the stream.
  if (position_ >= windowStart_ && position_ < windowStart_ + static_cast<int64_t>(windowLength_)) {
    done = std::min(count, static_cast<size_t>(windowStart_ + static_cast<int64_t>(windowLength_) - position_));
    std::memcpy(out, window_.data() + (position_ - windowStart_), done);
    position_ += static_cast<int64_t>(done);
  }
  if (done < count) {
    size_t rest = count - done;
    size_t got;
    if (rest < kWindow) {
      Refill();
      got = std::min(rest, windowLength_);
      std::memcpy(out + done, window_.data(), got);
    } else {
      stream_.SetPosition(position_);
      got = stream_.Read(out + done, rest);
      if (budget_) budget_->Read(static_cast<int64_t>(got));
    }
    position_ += static_cast<int64_t>(got);
    done += got;
  }
  return done;
}

}  // namespace ketrel2
