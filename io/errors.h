// The one exception type of the system. Loaders, the reading layer, the image
// object and the log raise it with the system's own message text. The
// libraries catch it only to clean up and raise it again, or where a caller
// asked to be told instead (a texture builder's OnFailure, the glTF
// exporter's warnings), or to pass over a value the format does without
// (a BVH frame time); otherwise it reaches whoever started the load.
#pragma once

#include <stdexcept>
#include <string>

namespace ketrel2 {

class TException : public std::runtime_error {
 public:
  explicit TException(const std::string& message) : std::runtime_error(message) {}
};

// printf-style formatting of a message with one string or number in it.
std::string FormatMessage(const char* pattern, const std::string& value);
std::string FormatMessage(const char* pattern, long long value);

}  // namespace ketrel2
