// The JSON of a glTF file through nlohmann-json: UTF-8 checked, parsed
// without recursion (deep nesting costs heap, not stack), every block of the
// document's containers charged to the load's budget first (strings, which
// together hold fewer bytes than the text, are charged with it).
#include "ketrel2/gltf_reader/json_value.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <map>
#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "ketrel2/io/errors.h"
#include "ketrel2/io/load_budget.h"

namespace ketrel2 {

namespace gltf {

namespace {

// The budget the document being parsed charges; set while it is parsed.
thread_local TLoadBudget* tCharged = nullptr;

// Charges the parser's containers to the budget in tCharged. The JSON library creates its
// allocators itself, so there is no way to hand them a budget, and the thread-local pointer
// carries it instead. Outside a parse the pointer is null and allocation goes uncharged.
template <class T>
struct TBudgetAllocator {
  using value_type = T;
  TBudgetAllocator() = default;
  template <class U>
  TBudgetAllocator(const TBudgetAllocator<U>&) {}  // NOLINT: converting, as allocators are
  T* allocate(size_t n) {
    // The charge comes before the allocation, so an exception from it leaves no block behind.
    if (tCharged) tCharged->ChargeList(static_cast<int64_t>(n), sizeof(T), "the glTF JSON");
    return std::allocator<T>().allocate(n);
  }
  // Freeing gives nothing back to the budget, so blocks a vector outgrows while parsing stay
  // charged.
  void deallocate(T* p, size_t n) { std::allocator<T>().deallocate(p, n); }
  template <class U>
  bool operator==(const TBudgetAllocator<U>&) const {
    // The allocator has no state, so any instance can free another's blocks.
    return true;
  }
};

using TJson = nlohmann::basic_json<std::map, std::vector, std::string, bool, std::int64_t, std::uint64_t, double,
                                   TBudgetAllocator>;

// Values carry a plain void pointer to keep the JSON library out of the header. Root, Member and
// At only ever store a TJson pointer or null in it, which this cast relies on.
const TJson* Get(const void* value) { return static_cast<const TJson*>(value); }

std::string FormatNumber(double value) {
  char text[64];
  // 17 significant digits tell any two doubles apart, so 0.1 prints as 0.10000000000000001.
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

// nlohmann's message without its own prefix and place
// ("[json.exception.parse_error.101] parse error at line 2, column 21: ").
std::string Reason(const char* what) {
  std::string text = what;
  const size_t bracket = text.find("] ");
  if (bracket != std::string::npos) text = text.substr(bracket + 2);
  const size_t place = text.find(": ");
  // Only parse errors carry a position to drop. In other messages a ": " may be part of the reason
  // itself, so they lose just the bracketed prefix.
  if (text.starts_with("parse error") && place != std::string::npos) text = text.substr(place + 2);
  return text;
}

}  // namespace

void FailAt(const std::string& place, const std::string& message) {
  throw TException("glTF " + place + ": " + message);
}

struct TJsonDocument::TImpl {
  TJson document;
};

TJsonDocument::TJsonDocument(std::string_view text, TLoadBudget& budget) : impl_(std::make_unique<TImpl>()) {
  // A byte-order mark has no place in glTF's JSON but costs nothing to pass.
  const size_t start = text.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
  // Offsets in the handler below count from the trimmed text; `start` is added back only for the
  // byte number.
  text = text.substr(start);
  budget.Charge(static_cast<int64_t>(text.size()), "the glTF JSON's strings");
  // A guard object clears the pointer on every way out, exceptions included. Left set, it would
  // point to a budget that may be gone by the next allocation on this thread.
  struct TCharging {
    explicit TCharging(TLoadBudget* b) { tCharged = b; }
    ~TCharging() { tCharged = nullptr; }
  } charging(&budget);
  try {
    impl_->document = TJson::parse(text.begin(), text.end());
  } catch (const nlohmann::detail::parse_error& error) {
    // `byte` counts from 1 to the character the parser stopped at.
    const size_t offset = std::min(error.byte > 0 ? error.byte - 1 : 0, text.size());
    size_t line = 1, column = 1;
    for (size_t i = 0; i < offset; ++i) {
      if (text[i] == '\n') {
        ++line;
        column = 1;
      } else {
        ++column;
      }
    }
    throw TException("glTF JSON at line " + std::to_string(line) + ", column " + std::to_string(column) +
                     " (byte " + std::to_string(start + offset) + "): " + Reason(error.what()));
  } catch (const nlohmann::detail::exception& error) {
    // Errors without a text position arrive here, such as a number too large for a double. The
    // base class has to be caught second, or it would take the parse errors too and their line and
    // column would be lost.
    throw TException("glTF JSON: " + Reason(error.what()));
  }
}

// Defined here because unique_ptr needs the complete TImpl to delete it, and the header only
// declares that type.
TJsonDocument::~TJsonDocument() = default;

// The values point into the document and do not keep it alive, so none may be used after it is
// destroyed.
TJsonValue TJsonDocument::Root() const { return TJsonValue(&impl_->document, "document"); }

bool TJsonValue::IsObject() const { return value_ && Get(value_)->is_object(); }
bool TJsonValue::IsArray() const { return value_ && Get(value_)->is_array(); }

TJsonValue TJsonValue::Member(std::string_view name) const {
  // The root's name is dropped from paths: from the root, Member("meshes"), At(2) and
  // Member("primitives") give "meshes[2].primitives". A missing value keeps its path too, so
  // lookups can be chained and a later Fail still names the full place.
  std::string place = place_ == "document" ? std::string(name) : place_ + "." + std::string(name);
  if (!IsObject()) return TJsonValue(nullptr, std::move(place));
  const TJson& object = *Get(value_);
  auto found = object.find(std::string(name));
  // An explicit null in the file is found and so Exists(): it gets no default, and reading it as a
  // number or string fails.
  return TJsonValue(found == object.end() ? nullptr : &*found, std::move(place));
}

size_t TJsonValue::Size() const { return IsArray() ? Get(value_)->size() : 0; }

TJsonValue TJsonValue::At(size_t index) const {
  std::string place = place_ + "[" + std::to_string(index) + "]";
  // Size() is 0 for anything but an array, so this also covers values that cannot be indexed.
  if (index >= Size()) return TJsonValue(nullptr, std::move(place));
  return TJsonValue(&(*Get(value_))[index], std::move(place));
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
  const TJson& v = *Get(value_);
  if (!v.is_string()) Fail("is not a string");
  return v.get_ref<const std::string&>();
}

double TJsonValue::Number() const {
  if (!Exists()) Fail("is missing");
  const TJson& v = *Get(value_);
  if (!v.is_number()) Fail("is not a number");
  const double d = v.get<double>();
  if (!std::isfinite(d)) Fail("is not a finite number");
  return d;
}

bool TJsonValue::Bool() const {
  if (!Exists()) Fail("is missing");
  const TJson& v = *Get(value_);
  if (!v.is_boolean()) Fail("is not true or false");
  return v.get<bool>();
}

int64_t TJsonValue::Integer(int64_t low, int64_t high) const {
  if (!Exists()) Fail("is missing");
  const TJson& v = *Get(value_);
  const std::string range = " is out of range (" + std::to_string(low) + " to " + std::to_string(high) + ")";
  int64_t n = 0;
  // The library stores non-negative whole numbers as unsigned and also reports them as integers,
  // so this case must come first to catch values above the int64_t range, which the cast would
  // make negative.
  if (v.is_number_unsigned()) {
    const uint64_t u = v.get<uint64_t>();
    if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) Fail(std::to_string(u) + range);
    n = static_cast<int64_t>(u);
  } else if (v.is_number_integer()) {
    n = v.get<int64_t>();
  } else if (v.is_number_float() && std::floor(v.get<double>()) == v.get<double>() &&
             std::fabs(v.get<double>()) < 9e15) {
    // The 9e15 limit lies below 2^53 (about 9.007e15), up to which a double holds every whole
    // number exactly, so the cast loses nothing.
    n = static_cast<int64_t>(v.get<double>());  // 2.0 is an integer in JSON's eyes
  } else {
    Fail(v.is_number() ? FormatNumber(v.get<double>()) + " is not a whole number" : "is not a number");
  }
  if (n < low || n > high) Fail(std::to_string(n) + range);
  return n;
}

std::string TJsonValue::String(std::string_view name, std::string fallback) const {
  TJsonValue m = Member(name);
  // The fallback stands in only for a missing member; one of the wrong type still raises. The
  // other overloads with a default do the same.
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

int64_t TJsonValue::Index(std::string_view name, size_t count, const char* list) const {
  TJsonValue m = Member(name);
  if (!m.Exists()) return -1;
  const int64_t n = m.Integer(0, std::numeric_limits<int32_t>::max());
  // n is at least 0 here, so the cast keeps its value. With 3 entries, 2 is the last index
  // accepted; with an empty list every index fails.
  if (static_cast<size_t>(n) >= count)
    m.Fail("names " + std::string(list) + "[" + std::to_string(n) + "], but the file has " + std::to_string(count) +
           " " + list);
  return n;
}

bool TJsonValue::Numbers(std::string_view name, size_t n, double* out) const {
  TJsonValue m = Member(name);
  if (!m.Exists()) return false;
  m.RequireArray();
  // Checked before anything is written, since `out` has room for just n numbers. A bad element
  // later on raises with the earlier ones already stored.
  if (m.Size() != n) m.Fail("holds " + std::to_string(m.Size()) + " numbers, not " + std::to_string(n));
  for (size_t i = 0; i < n; ++i) out[i] = m.At(i).Number();
  return true;
}

}  // namespace gltf

}  // namespace ketrel2
