// The per-load memory budget: its charges and its error.
#include "ketrel2/io/load_budget.h"

#include <cstdint>

#include "ketrel2/io/errors.h"

namespace ketrel2 {

namespace {

// Saturating arithmetic: charges come from counts in files and may be huge.
constexpr int64_t kHuge = INT64_MAX / 4;
// Keeps a running total of charged heap and refuses a charge that would lift it above what the
// bytes read so far allow. Every amount is clamped to between 0 and a quarter of the int64_t
// range, so adding two of them cannot overflow.
int64_t Clamp(int64_t v) { return v < 0 ? 0 : v > kHuge ? kHuge : v; }

std::string Megabytes(int64_t bytes) {
  return bytes % (int64_t{1} << 20) == 0 ? std::to_string(bytes >> 20) + " MB" : std::to_string(bytes) + " bytes";
}

}  // namespace

int64_t TLoadBudget::Allowed(int64_t read) const {
  const int64_t r = Clamp(read);
  // Dividing first keeps the product below from overflowing. With the default limit, 1,000,000
  // bytes read allow 16,000,000 + 268,435,456 bytes.
  if (limit_.BytesPerByteRead > 0 && r > kHuge / limit_.BytesPerByteRead) return kHuge;
  return Clamp(r * limit_.BytesPerByteRead + limit_.BaseBytes);
}

void TLoadBudget::Charge(int64_t bytes, const char* what, int64_t coming) {
  const int64_t total = Clamp(charged_ + Clamp(bytes));
  const int64_t read = Clamp(read_ + Clamp(coming));
  if (total > Allowed(read))
    throw TException("Not enough memory allowed for " + std::string(what) + ": the load would take " +
                     std::to_string(total) + " bytes, over its limit of " + std::to_string(limit_.BytesPerByteRead) +
                     " bytes per byte read plus " + Megabytes(limit_.BaseBytes) + " (" +
                     std::to_string(Allowed(read)) + " bytes after " + std::to_string(read) + " bytes read)");
  // Reached only when the charge fits, so a refused one leaves the total as it was. The coming
  // bytes are not added to read_; Read does that.
  charged_ = total;
}

void TLoadBudget::ChargeList(int64_t count, int64_t elementBytes, const char* what, int64_t coming) {
  const int64_t c = Clamp(count), e = Clamp(elementBytes);
  Charge(e > 0 && c > kHuge / e ? kHuge : c * e, what, coming);
}

}  // namespace ketrel2
