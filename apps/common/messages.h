// Lines a program writes on standard error: "PROGRAM: MESSAGE", with every
// name that came from the command line or from a file escaped for the
// terminal (PrintableText), and the usage text after a usage error.
#pragma once

#include <string>

namespace ketrel2 {

// "PROGRAM: MESSAGE" on standard error, the message escaped.
void SayOnStandardError(const char* program, const std::string& message);

// Standard output and standard error carry the program's bytes as written:
// on Windows the C runtime would otherwise turn every "\n" into "\r\n", and
// the tools' JSON and messages would no longer be those of the Linux build.
// Elsewhere nothing changes. Called first thing in main().
void UseBinaryStandardStreams();

// A library message about a file, as the programs print it: "FILE: MESSAGE",
// or the message alone when it begins with the file's name already ("FILE
// is empty", "FILE is not a model or skeleton file").
std::string AboutFile(const std::string& fileName, const std::string& message);

// The message (when there is one) and the usage text on standard error;
// returns kUsageErrorStatus for main() to return.
int ReportUsageError(const char* program, const std::string& message, const char* usage);

}  // namespace ketrel2
