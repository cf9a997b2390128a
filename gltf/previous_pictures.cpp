// The old document is read with a SAX parser that keeps only the image URIs
// and a bounded nesting depth, so a huge or hostile file costs no more than
// reading it.
#include "ketrel2/gltf/previous_pictures.h"

#include <sys/stat.h>
#include <unistd.h>  // unlink
#ifdef _WIN32
#include "ketrel2/io/posix_files_windows.h"  // lstat
#endif

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

namespace ketrel2::gltf {

namespace {

// Far beyond any .gltf this writer makes (its data lies in the buffer file).
constexpr int64_t kMaxDocumentBytes = int64_t{256} << 20;
// glTF documents nest a handful of levels; deeper nesting ends the reading.
constexpr size_t kMaxDepth = 256;

using TJson = nlohmann::json;

// Collects the strings at images[i].uri.
class TImageUris : public nlohmann::json_sax<TJson> {
 public:
  std::vector<std::string> Uris;

  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool string(string_t& value) override {
    if (stack_.size() == 3 && stack_[0].Object && stack_[0].Key == "images" && !stack_[1].Object &&
        stack_[2].Object && stack_[2].Key == "uri")
      Uris.push_back(value);
    return true;
  }
  bool start_object(std::size_t) override { return Push(true); }
  bool key(string_t& value) override {
    if (!stack_.empty()) stack_.back().Key = value.size() <= 16 ? value : std::string();
    return true;
  }
  bool end_object() override { return Pop(); }
  bool start_array(std::size_t) override { return Push(false); }
  bool end_array() override { return Pop(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    failed_ = true;
    return false;
  }
  bool Failed() const { return failed_; }

 private:
  struct TFrame {
    bool Object;
    std::string Key;
  };
  bool Push(bool object) {
    if (stack_.size() >= kMaxDepth) {
      failed_ = true;
      return false;
    }
    stack_.push_back({object, {}});
    return true;
  }
  bool Pop() {
    if (!stack_.empty()) stack_.pop_back();
    return true;
  }
  std::vector<TFrame> stack_;
  bool failed_ = false;
};

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The file name a relative URI reference names in the document's own
// folder, or "" for anything else (a scheme, a folder, a query, a NUL).
std::string FileNameOf(const std::string& uri) {
  if (uri.find_first_of(":/\\?#") != std::string::npos) return {};
  std::string name;
  for (size_t i = 0; i < uri.size(); ++i) {
    if (uri[i] != '%') {
      name += uri[i];
      continue;
    }
    if (i + 2 >= uri.size()) return {};
    const int high = HexValue(uri[i + 1]);
    const int low = HexValue(uri[i + 2]);
    if (high < 0 || low < 0) return {};
    name += static_cast<char>(high * 16 + low);
    i += 2;
  }
  if (name.empty() || name == "." || name == ".." || name.find_first_of(std::string("/\\\0", 3)) != std::string::npos)
    return {};
  return name;
}

}  // namespace

std::vector<std::string> PictureNamesOf(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > kMaxDocumentBytes) return {};
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  TImageUris uris;
  const bool parsed = TJson::sax_parse(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), &uris,
                                       nlohmann::detail::input_format_t::json, false);
  if (!parsed || uris.Failed()) return {};
  std::vector<std::string> names;
  for (const std::string& uri : uris.Uris) {
    std::string name = FileNameOf(uri);
    if (!name.empty()) names.push_back(std::move(name));
  }
  return names;
}

bool IsPictureNameOf(const std::string& name, const std::string& stem) {
  if (name.size() < stem.size() + 6 || name.compare(0, stem.size(), stem) != 0 || name[stem.size()] != '-')
    return false;
  const std::string extension = name.substr(name.size() - 4);
  if (extension != ".png" && extension != ".jpg") return false;
  const std::string number = name.substr(stem.size() + 1, name.size() - stem.size() - 5);
  return !number.empty() && std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
}

void RemoveStalePictures(const std::string& folder, const std::string& stem, const std::vector<std::string>& previous,
                         const std::vector<std::string>& current) {
  for (const std::string& name : previous) {
    if (!IsPictureNameOf(name, stem)) continue;
    if (std::find(current.begin(), current.end(), name) != current.end()) continue;
    const std::string path = folder + name;
    struct stat info {};
    // Only a file of that name; a folder or a link is not the writer's.
    if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) ::unlink(path.c_str());
  }
}

}  // namespace ketrel2::gltf
