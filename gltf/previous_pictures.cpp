// The old document is read with RapidJSON's SAX reader (iterative, so
// nesting costs no stack), keeping only the image URIs and a bounded
// nesting depth: a huge or hostile file costs no more than reading it.
#include "ketrel2/gltf/previous_pictures.h"

#include <rapidjson/reader.h>
#include <sys/stat.h>
#include <unistd.h>  // unlink

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>

namespace ketrel2::gltf {

namespace {

// Far beyond any .gltf this writer makes (its data lies in the buffer file).
constexpr int64_t kMaxDocumentBytes = int64_t{256} << 20;
// glTF documents nest a handful of levels; deeper nesting ends the reading.
constexpr size_t kMaxDepth = 256;

// Collects the strings at images[i].uri.
class TImageUris : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, TImageUris> {
 public:
  std::vector<std::string> Uris;

  bool Default() { return true; }
  bool String(const char* text, rapidjson::SizeType length, bool) {
    if (stack_.size() == 3 && stack_[0].Object && stack_[0].Key == "images" && !stack_[1].Object &&
        stack_[2].Object && stack_[2].Key == "uri")
      Uris.emplace_back(text, length);
    return true;
  }
  bool StartObject() { return Push(true); }
  bool Key(const char* text, rapidjson::SizeType length, bool) {
    if (!stack_.empty()) stack_.back().Key = length <= 16 ? std::string(text, length) : std::string();
    return true;
  }
  bool EndObject(rapidjson::SizeType) { return Pop(); }
  bool StartArray() { return Push(false); }
  bool EndArray(rapidjson::SizeType) { return Pop(); }

 private:
  struct TFrame {
    bool Object;
    std::string Key;
  };
  bool Push(bool object) {
    if (stack_.size() >= kMaxDepth) return false;
    stack_.push_back({object, {}});
    return true;
  }
  bool Pop() {
    if (!stack_.empty()) stack_.pop_back();
    return true;
  }
  std::vector<TFrame> stack_;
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
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  TImageUris uris;
  rapidjson::Reader reader;
  rapidjson::StringStream stream(text.c_str());
  // A NUL inside the text ends the stream early: the document then is cut
  // short and fails, as it should.
  if (reader.Parse<rapidjson::kParseIterativeFlag>(stream, uris).IsError()) return {};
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
