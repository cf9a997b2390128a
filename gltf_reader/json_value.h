// The glTF reader's view of its JSON: a document parsed under the load's
// memory budget, and values that know where they stand in it
// ("meshes[2].primitives[0].indices"), so that every complaint about a
// value names its place. The parser itself stays inside json_value.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace ketrel2 {

class TLoadBudget;

namespace gltf {

class TJsonValue;

class TJsonDocument {
 public:
  // Parses `text` (UTF-8, checked), charging the parser's memory to
  // `budget`. Raises "glTF JSON at line L, column C (byte B): REASON".
  TJsonDocument(std::string_view text, TLoadBudget& budget);
  ~TJsonDocument();
  TJsonDocument(const TJsonDocument&) = delete;
  TJsonDocument& operator=(const TJsonDocument&) = delete;

  TJsonValue Root() const;

 private:
  struct TImpl;
  std::unique_ptr<TImpl> impl_;
};

// One value of the document, or a member that is not there (Exists() is
// false). Copies are cheap apart from the place string.
class TJsonValue {
 public:
  TJsonValue() = default;
  TJsonValue(const void* value, std::string place) : value_(value), place_(std::move(place)) {}

  bool Exists() const { return value_ != nullptr; }
  bool IsObject() const;
  bool IsArray() const;
  const std::string& Place() const { return place_; }

  // A member of an object (a missing one when this is no object or lacks it).
  TJsonValue Member(std::string_view name) const;
  // Elements of an array (0 for anything else) and one of them.
  size_t Size() const;
  TJsonValue At(size_t index) const;

  // The value as a given type, or an error naming its place.
  const TJsonValue& RequireObject() const;
  const TJsonValue& RequireArray() const;
  std::string String() const;
  double Number() const;
  bool Bool() const;
  // A whole number in [low, high].
  int64_t Integer(int64_t low, int64_t high) const;

  // Members with a default for when they are missing.
  std::string String(std::string_view name, std::string fallback) const;
  double Number(std::string_view name, double fallback) const;
  bool Bool(std::string_view name, bool fallback) const;
  int64_t Integer(std::string_view name, int64_t low, int64_t high, int64_t fallback) const;
  // An index into a top-level list of `count` entries called `list`
  // ("accessors"): -1 when the member is missing, an error when it is out
  // of range.
  int64_t Index(std::string_view name, size_t count, const char* list) const;
  // An array member of exactly `n` numbers into `out`; false when missing.
  bool Numbers(std::string_view name, size_t n, double* out) const;

  // Raises "glTF PLACE: MESSAGE".
  [[noreturn]] void Fail(const std::string& message) const;

 private:
  const void* value_ = nullptr;
  std::string place_;
};

// "glTF PLACE: MESSAGE" as an exception.
[[noreturn]] void FailAt(const std::string& place, const std::string& message);

}  // namespace gltf

}  // namespace ketrel2
