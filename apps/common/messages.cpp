/*
 * Formats the programs' standard error lines; usage errors go through the same escaped message
 * line, then print the usage text as given.
 */
#include "apps/common/messages.h"

#include <cstdio>
#ifdef _WIN32
#include <fcntl.h>  // _O_BINARY
#include <io.h>     // _setmode
#endif

#include "apps/common/command_line.h"
#include "ketrel2/io/printable.h"

namespace ketrel2 {

void SayOnStandardError(const char* program, const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", program, PrintableText(message).c_str());
}

void UseBinaryStandardStreams() {
#ifdef _WIN32
  ::_setmode(::_fileno(stdout), _O_BINARY);
  ::_setmode(::_fileno(stderr), _O_BINARY);
#endif
}

std::string AboutFile(const std::string& fileName, const std::string& message) {
  // The strict size test keeps the index below in range. The space test stops "a.gl" from matching
  // "a.glb is empty", which becomes "a.gl: a.glb is empty".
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
