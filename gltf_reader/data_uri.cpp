// data: URIs (base64 only, as glTF writes them) and relative file URIs.
#include "ketrel2/gltf_reader/data_uri.h"

#include "ketrel2/gltf_reader/json_value.h"

namespace ketrel2 {

namespace gltf {

namespace {

// Decodes the two forms of URI a glTF file may hold. In a data: URI the first comma parts the
// header from the base64 text; the media type, the size bound and the decoder find it through one
// helper, so they agree on where the payload begins. A relative reference is checked for an
// absolute or scheme form first, and then its %XX escapes become bytes. Malformed input ends in
// FailAt with the caller's place.
int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+' || c == '-') return 62;
  if (c == '/' || c == '_') return 63;
  return -1;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The header ("data:image/png;base64") and where the payload begins.
size_t PayloadStart(std::string_view uri) {
  size_t comma = uri.find(',');
  return comma == std::string_view::npos ? uri.size() : comma + 1;
}

}  // namespace

bool IsDataUri(std::string_view uri) { return uri.substr(0, 5) == "data:"; }

std::string DataUriMediaType(std::string_view uri) {
  if (!IsDataUri(uri)) return {};
  // The "data:" test above makes the subtraction at least 0. For "data:image/png;base64,AAAA" the
  // payload starts at 22, so the header is the 17 characters "image/png;base64," and the type ends
  // at its ';'.
  std::string_view header = uri.substr(5, PayloadStart(uri) - 5);
  size_t end = header.find_first_of(";,");
  return std::string(header.substr(0, end));
}

size_t DecodedDataUriSize(std::string_view uri) { return (uri.size() - std::min(uri.size(), PayloadStart(uri))) / 4 * 3 + 3; }

std::string DecodeDataUri(std::string_view uri, const std::string& place) {
  const size_t start = PayloadStart(uri);
  // A URI ending in its comma also has start == uri.size(), but it is an empty payload and not an
  // error, hence the second test.
  if (start == uri.size() && uri.find(',') == std::string_view::npos) FailAt(place, "data URI without ','");
  std::string_view header = uri.substr(0, start - 1);
  if (header.size() < 7 || header.substr(header.size() - 7) != ";base64")
    FailAt(place, "data URI is not base64 (only base64 data URIs are read)");
  std::string_view text = uri.substr(start);
  std::string out;
  out.reserve(text.size() / 4 * 3 + 3);
  uint32_t bits = 0;
  int held = 0;
  size_t padding = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '=') {
      ++padding;
      continue;
    }
    const int value = Base64Value(c);
    if (value < 0 || padding > 0)
      FailAt(place, "data URI is not valid base64 at character " + std::to_string(start + i) + " of the URI");
    // Old bits run off the top of the unsigned word harmlessly, since only the lowest `held` bits
    // still count. For "TWE=", 19 and 22 make 12 bits: 'M' goes out and 4 bits stay; the 4 of 'E'
    // then completes 'a'.
    bits = bits << 6 | static_cast<uint32_t>(value);
    held += 6;
    if (held >= 8) {
      held -= 8;
      out.push_back(static_cast<char>(bits >> held & 0xFF));
    }
  }
  // One character left over from the groups of four holds 6 bits, too few for a byte. Two or three
  // leave 4 or 2 bits and pass, even without their '='.
  if (held >= 6 || padding > 2) FailAt(place, "data URI is not valid base64: it ends in the middle of a byte");
  return out;
}

std::string RelativeUriToPath(std::string_view uri, const std::string& place) {
  if (uri.empty()) FailAt(place, "the URI is empty");
  if (uri.front() == '/' || uri.front() == '\\') FailAt(place, "absolute URIs are not read (only relative ones)");
  size_t colon = uri.find(':');
  size_t slash = uri.find('/');
  if (colon != std::string_view::npos && (slash == std::string_view::npos || colon < slash))
    FailAt(place, "URIs with a scheme are not read (only data: URIs and relative file names)");
  std::string path;
  for (size_t i = 0; i < uri.size(); ++i) {
    if (uri[i] != '%') {
      path.push_back(uri[i]);
      continue;
    }
    int high = i + 2 < uri.size() ? HexValue(uri[i + 1]) : -1;
    int low = i + 2 < uri.size() ? HexValue(uri[i + 2]) : -1;
    if (high < 0 || low < 0) FailAt(place, "bad %-escape at character " + std::to_string(i) + " of the URI");
    char c = static_cast<char>(high * 16 + low);
    if (c == '\0') FailAt(place, "the URI names a file with a zero byte in its name");
    path.push_back(c);
    i += 2;
  }
  return path;
}

}  // namespace gltf

}  // namespace ketrel2
