// What a conversion loses or changes, grouped by kind: each kind becomes one
// warning line naming the first few objects it hits ("kind: mesh 0 "Body",
// mesh 3 "Lid" and 2 more"), in the order the kinds were first met. Shared
// by every writer that reports what its format cannot hold (the binary
// model writer, the glTF exporter).
#pragma once

#include <map>
#include <string>
#include <vector>

namespace ketrel2 {

class TConversionNotes {
 public:
  // `item` names the object ("mesh 2 \"Wall\""); empty for a kind that
  // concerns the whole model.
  void Add(const std::string& kind, const std::string& item = {});
  void Report(std::vector<std::string>& out) const;
  // Adds another set's notes, kind by kind in its order.
  void Merge(const TConversionNotes& other);
  bool Empty() const { return order_.empty(); }

 private:
  std::vector<std::string> order_;
  std::map<std::string, std::vector<std::string>> kinds_;
};

// "mesh 3 \"Lid\"", the way the notes name objects.
std::string DescribeObject(const char* what, size_t index, const std::string& name);

}  // namespace ketrel2
