// The JSON of a glTF file through RapidJSON: parsed iteratively (deep
// nesting costs heap, not stack), UTF-8 checked, every block of the parser's
// memory charged to the load's budget first.
#include "ketrel2/gltf/json_value.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include "ketrel2/io/errors.h"
#include "ketrel2/io/load_budget.h"

namespace ketrel2 {

namespace gltf {

namespace {

// The heap of the parser and of its document, charged to one budget.
class TBudgetAllocator {
 public:
  [[maybe_unused]] static const bool kNeedFree = true;  // asked for by the parser's allocator concept
  TBudgetAllocator() = default;
  explicit TBudgetAllocator(TLoadBudget* budget) : budget_(budget) {}

  // A size of zero gets null and costs nothing. Otherwise the charge comes before malloc, so the
  // budget hears of a block before it exists.
  void* Malloc(size_t size) {
    if (size == 0) return nullptr;
    Charge(size);
    return std::malloc(size);
  }
  void* Realloc(void* original, size_t originalSize, size_t newSize) {
    if (newSize == 0) {
      std::free(original);
      return nullptr;
    }
    // Only growth is charged: 1024 bytes grown to 1536 cost 512 more, and shrinking gives nothing
    // back.
    if (newSize > originalSize) Charge(newSize - originalSize);
    return std::realloc(original, newSize);
  }
  // Static because RapidJSON frees through the allocator's type, so no budget is at hand here. The
  // charge is therefore the running sum of what was asked for, not what is held at the moment.
  static void Free(void* pointer) { std::free(pointer); }

 private:
  void Charge(size_t size) {
    if (budget_) budget_->Charge(static_cast<int64_t>(size), "the glTF JSON");
  }
  // Null in a default-constructed allocator, which then charges nothing.
  TLoadBudget* budget_ = nullptr;
};

using TPool = rapidjson::MemoryPoolAllocator<TBudgetAllocator>;
using TDocument = rapidjson::GenericDocument<rapidjson::UTF8<>, TPool, TBudgetAllocator>;
using TValue = rapidjson::GenericValue<rapidjson::UTF8<>, TPool>;

// Gives the untyped pointer of a TJsonValue its type back. It must be null or point to a value
// inside a TJsonDocument, as nothing checks it here.
const TValue* Get(const void* value) { return static_cast<const TValue*>(value); }

// Seventeen significant digits tell any two doubles apart: 2.5 prints as 2.5, but 0.1 as
// 0.10000000000000001.
std::string FormatNumber(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

}  // namespace

void FailAt(const std::string& place, const std::string& message) {
  throw TException("glTF " + place + ": " + message);
}

struct TJsonDocument::TImpl {
  explicit TImpl(TLoadBudget& budget)
      : base(&budget), stack(&budget), pool(64 * 1024, &base), document(&pool, 1024, &stack) {}
  // The order of the members matters: the pool keeps a pointer to base, and the document keeps
  // pointers to pool and stack. Each must be built before its user and, as destruction runs
  // backwards, outlive it.
  TBudgetAllocator base;
  TBudgetAllocator stack;
  TPool pool;
  TDocument document;
};

TJsonDocument::TJsonDocument(std::string_view text, TLoadBudget& budget) : impl_(std::make_unique<TImpl>(budget)) {
  // Numbers by RapidJSON's normal-precision path (within 3 units in the last
  // place of a double: the 32-bit floats the model keeps come out the
  // same): its full-precision path mishandles a zero significand with a
  // large exponent ("0e60": __builtin_clzll(0), then a shift by millions).
  constexpr unsigned kFlags = rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag;
  // A byte-order mark has no place in glTF's JSON but costs nothing to pass.
  size_t start = text.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
  // The length goes to the parser with the pointer, so the text needs no terminating zero. Strings
  // are copied into the pool, so the caller may drop the text once the constructor returns.
  text = text.substr(start);
  impl_->document.Parse<kFlags>(text.data(), text.size());
  if (!impl_->document.HasParseError()) return;
  const size_t offset = std::min(impl_->document.GetErrorOffset(), text.size());
  size_t line = 1, column = 1;
  for (size_t i = 0; i < offset; ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  throw TException("glTF JSON at line " + std::to_string(line) + ", column " + std::to_string(column) + " (byte " +
                   std::to_string(start + offset) + "): " + rapidjson::GetParseError_En(impl_->document.GetParseError()));
}

TJsonDocument::~TJsonDocument() = default;

// The place "document" is a marker that Member drops, so a path starts at the top-level name, as
// in "meshes[2].name". The value points into the document and must not be used after it is gone.
TJsonValue TJsonDocument::Root() const { return TJsonValue(&impl_->document, "document"); }

bool TJsonValue::IsObject() const { return value_ && Get(value_)->IsObject(); }
bool TJsonValue::IsArray() const { return value_ && Get(value_)->IsArray(); }

// Does not fail: a missing member, or a parent that is no object, gives an empty value that still
// knows its place. Lookups can thus be chained, and the error comes from whichever getter is
// called last, with the full path. Of duplicate keys the first is found.
TJsonValue TJsonValue::Member(std::string_view name) const {
  std::string place = place_ == "document" ? std::string(name) : place_ + "." + std::string(name);
  if (!IsObject()) return TJsonValue(nullptr, std::move(place));
  const TValue& object = *Get(value_);
  auto found = object.FindMember(TValue(rapidjson::StringRef(name.data(), name.size())));
  return TJsonValue(found == object.MemberEnd() ? nullptr : &found->value, std::move(place));
}

// Zero for a missing value or one that is no array, so loops over it do nothing. Call RequireArray
// first where that should be an error.
size_t TJsonValue::Size() const { return IsArray() ? Get(value_)->Size() : 0; }

TJsonValue TJsonValue::At(size_t index) const {
  std::string place = place_ + "[" + std::to_string(index) + "]";
  // Size() is zero for anything but an array, so this one test also guards the cast and the
  // indexing below.
  if (index >= Size()) return TJsonValue(nullptr, std::move(place));
  return TJsonValue(&(*Get(value_))[static_cast<rapidjson::SizeType>(index)], std::move(place));
}

void TJsonValue::Fail(const std::string& message) const { FailAt(place_, message); }

const TJsonValue& TJsonValue::RequireObject() const {
  if (!IsObject()) Fail(Exists() ? "is not an object" : "is missing");
  return *this;
}

const TJsonValue& TJsonValue::RequireArray() const {
  if (!IsArray()) Fail(Exists() ? "is not an array" : "is missing");
  return *this;
}

std::string TJsonValue::String() const {
  if (!Exists()) Fail("is missing");
  const TValue& v = *Get(value_);
  if (!v.IsString()) Fail("is not a string");
  return std::string(v.GetString(), v.GetStringLength());
}

double TJsonValue::Number() const {
  if (!Exists()) Fail("is missing");
  const TValue& v = *Get(value_);
  if (!v.IsNumber()) Fail("is not a number");
  double d = v.GetDouble();
  if (!std::isfinite(d)) Fail("is not a finite number");
  return d;
}

bool TJsonValue::Bool() const {
  if (!Exists()) Fail("is missing");
  const TValue& v = *Get(value_);
  if (!v.IsBool()) Fail("is not true or false");
  return v.GetBool();
}

int64_t TJsonValue::Integer(int64_t low, int64_t high) const {
  if (!Exists()) Fail("is missing");
  const TValue& v = *Get(value_);
  int64_t n = 0;
  if (v.IsInt64()) {
    n = v.GetInt64();
  } else if (v.IsUint64()) {
    Fail(std::to_string(v.GetUint64()) + " is out of range (" + std::to_string(low) + " to " + std::to_string(high) +
         ")");
  } else if (v.IsDouble() && std::floor(v.GetDouble()) == v.GetDouble() && std::fabs(v.GetDouble()) < 9e15) {
    n = static_cast<int64_t>(v.GetDouble());  // 2.0 is an integer in JSON's eyes
  } else {
    Fail(v.IsNumber() ? FormatNumber(v.GetDouble()) + " is not a whole number" : "is not a number");
  }
  if (n < low || n > high)
    Fail(std::to_string(n) + " is out of range (" + std::to_string(low) + " to " + std::to_string(high) + ")");
  return n;
}

// The fallback stands in for a missing member only. One that is present with the wrong type, null
// included, still fails; the three getters below do the same.
std::string TJsonValue::String(std::string_view name, std::string fallback) const {
  TJsonValue m = Member(name);
  return m.Exists() ? m.String() : std::move(fallback);
}

double TJsonValue::Number(std::string_view name, double fallback) const {
  TJsonValue m = Member(name);
  return m.Exists() ? m.Number() : fallback;
}

bool TJsonValue::Bool(std::string_view name, bool fallback) const {
  TJsonValue m = Member(name);
  return m.Exists() ? m.Bool() : fallback;
}

int64_t TJsonValue::Integer(std::string_view name, int64_t low, int64_t high, int64_t fallback) const {
  TJsonValue m = Member(name);
  return m.Exists() ? m.Integer(low, high) : fallback;
}

// Returns -1 only when the member is absent, because a written -1 fails the lower limit of 0. The
// upper limit lets the result fit in 32 bits. With a count of 3, indices 0 to 2 pass and 3 fails.
int64_t TJsonValue::Index(std::string_view name, size_t count, const char* list) const {
  TJsonValue m = Member(name);
  if (!m.Exists()) return -1;
  int64_t n = m.Integer(0, std::numeric_limits<int32_t>::max());
  if (static_cast<size_t>(n) >= count)
    m.Fail("names " + std::string(list) + "[" + std::to_string(n) + "], but the file has " + std::to_string(count) +
           " " + list);
  return n;
}

// False means absent, with `out` untouched. The length is checked before anything is written, but
// if a later element is no number, the earlier ones are already in `out`.
bool TJsonValue::Numbers(std::string_view name, size_t n, double* out) const {
  TJsonValue m = Member(name);
  if (!m.Exists()) return false;
  m.RequireArray();
  if (m.Size() != n) m.Fail("holds " + std::to_string(m.Size()) + " numbers, not " + std::to_string(n));
  for (size_t i = 0; i < n; ++i) out[i] = m.At(i).Number();
  return true;
}

}  // namespace gltf

}  // namespace ketrel2
