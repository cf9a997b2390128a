#include "apps/common/messages.h"

#include <cstdio>

#include "apps/common/command_line.h"
#include "ketrel2/io/printable.h"

namespace ketrel2 {

void SayOnStandardError(const char* program, const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", program, PrintableText(message).c_str());
}

std::string AboutFile(const std::string& fileName, const std::string& message) {
  if (message.size() > fileName.size() && message.compare(0, fileName.size(), fileName) == 0 &&
      message[fileName.size()] == ' ')
    return message;
  return fileName + ": " + message;
}

int ReportUsageError(const char* program, const std::string& message, const char* usage) {
  if (!message.empty()) SayOnStandardError(program, message);
  std::fprintf(stderr, "%s\n", usage);
  return kUsageErrorStatus;
}

}  // namespace ketrel2
