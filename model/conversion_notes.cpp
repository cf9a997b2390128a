// Grouping of conversion notes into warning lines.
#include "ketrel2/model/conversion_notes.h"

namespace ketrel2 {

// A kind is put in order_ only when try_emplace creates its list, so both members hold the same
// kinds and kinds_.at() finds each name taken from order_. An item is compared with the last one
// alone, so repeats are dropped when they come in a row.
void TConversionNotes::Add(const std::string& kind, const std::string& item) {
  auto [it, inserted] = kinds_.try_emplace(kind);
  if (inserted) order_.push_back(kind);
  std::vector<std::string>& items = it->second;
  // The same object is named once per kind.
  if (!item.empty() && (items.empty() || items.back() != item)) items.push_back(item);
}

void TConversionNotes::Merge(const TConversionNotes& other) {
  for (const std::string& kind : other.order_) {
    const std::vector<std::string>& items = other.kinds_.at(kind);
    // A kind that concerns the whole model has no items, so the loop below would lose it.
    if (items.empty()) Add(kind);
    for (const std::string& item : items) Add(kind, item);
  }
}

void TConversionNotes::Report(std::vector<std::string>& out) const {
  constexpr size_t kShown = 8;
  for (const std::string& kind : order_) {
    const std::vector<std::string>& items = kinds_.at(kind);
    std::string line = kind;
    if (!items.empty()) {
      line += ": ";
      for (size_t i = 0; i < items.size() && i < kShown; ++i) {
        if (i) line += ", ";
        line += items[i];
      }
      // With 10 items the line names the first 8 and ends in " and 2 more".
      if (items.size() > kShown) line += " and " + std::to_string(items.size() - kShown) + " more";
    }
    out.push_back(line);
  }
}

std::string DescribeObject(const char* what, size_t index, const std::string& name) {
  return std::string(what) + " " + std::to_string(index) + " \"" + name + "\"";
}

}  // namespace ketrel2
