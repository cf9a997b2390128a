// Lines a program writes on standard error: "PROGRAM: MESSAGE", with every
// name that came from the command line or from a file escaped for the
// terminal (PrintableText), and the usage text after a usage error.
#pragma once

#include <string>

namespace ketrel2 {

// "PROGRAM: MESSAGE" on standard error, the message escaped.
void SayOnStandardError(const char* program, const std::string& message);

// The message (when there is one) and the usage text on standard error;
// returns kUsageErrorStatus for main() to return.
int ReportUsageError(const char* program, const std::string& message, const char* usage);

}  // namespace ketrel2
