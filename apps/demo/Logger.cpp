/*
 * Writes timestamped status lines to a log whose path is derived from the executable's path.
 * InitializeAppLog builds the logger, whose base class opens the file, and writes the first line;
 * FinalizeAppLog writes the last one and deletes the logger. Both work through the shared pointer
 * AppLog, which is null whenever no log is open.
 */
#include "apps/demo/Logger.h"

#ifdef _WIN32
#include "ketrel2/io/windows_api.h"  // GetModuleFileNameA, GetTimeFormatA
#else
#include <unistd.h>  // readlink
#endif

#include <ctime>
#include <string>

namespace ketrel2 {

namespace {

#ifndef _WIN32

// The time format is taken from LC_TIME of the environment; LC_NUMERIC and
// the process's global locale stay untouched.
locale_t OpenTimeLocale() {
  locale_t locale = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(nullptr));
  // newlocale fails when the environment names a locale that is not installed; "C" then still
  // gives a usable time format.
  if (!locale) locale = newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(nullptr));
  return locale;
}
#endif

}  // namespace

TLogger* AppLog = nullptr;

#ifdef _WIN32
std::string ExecutablePath() {
  std::string path(32768, '\0');
  const DWORD length = ::GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
  // A length equal to the buffer size means the path was cut, so it is treated like a failure and
  // gives an empty path.
  if (length == 0 || length >= path.size()) return {};
  path.resize(length);
  return path;
}
#else
std::string ExecutablePath() {
  std::string path(4096, '\0');
  ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
  if (length <= 0) return {};
  // readlink adds no terminating zero; its result alone gives the length.
  path.resize(static_cast<size_t>(length));
  return path;
}
#endif

void TLogger::SplitExePath(const std::string& exePath, std::string& folder, std::string& name) {
  size_t split = exePath.find_last_of("/\\:");
  if (split == std::string::npos) {
    folder.clear();
    name = exePath;
  } else {
    folder = exePath.substr(0, split + 1);
    name = exePath.substr(split + 1);
  }
}

std::string TLogger::LogFileName(const std::string& exePath) {
  std::string folder, name;
  SplitExePath(exePath, folder, name);
  // Only a dot exactly four characters from the end counts: "demo.exe" gives "demo.log", but
  // "demo.so" gives "demo.so.log".
  if (name.size() >= 4 && name[name.size() - 4] == '.') name.resize(name.size() - 4);
  return folder + name + ".log";
}

std::string TLogger::FormatStatusLine(const std::string& time, const std::string& message, const std::string& place) {
  return "STATUS INFO : @ " + time + " MSG : " + message + " IN : " + place + "\r\n";
}

TLogger::TLogger() : TLogger(ExecutablePath()) {}

#ifdef _WIN32
TLogger::TLogger(const std::string& exePath) : TWriteFileStream(LogFileName(exePath)) {
  SplitExePath(exePath, ExeFolder, ExeName);
}

TLogger::~TLogger() = default;

// The user's long time format, as the system's settings give it.
std::string TLogger::TimeOfDay() const {
  char text[128];
  const int length = ::GetTimeFormatA(LOCALE_USER_DEFAULT, 0, nullptr, nullptr, text, sizeof text);
  // The count includes the terminating zero, which is dropped here; 0 means failure and gives an
  // empty time.
  return length > 1 ? std::string(text, static_cast<size_t>(length - 1)) : std::string();
}
#else
// The file is opened before ExeFolder and ExeName are filled, so its name has to come from
// `exePath`, not from them.
TLogger::TLogger(const std::string& exePath) : TWriteFileStream(LogFileName(exePath)), timeLocale_(OpenTimeLocale()) {
  SplitExePath(exePath, ExeFolder, ExeName);
}

TLogger::~TLogger() {
  if (timeLocale_) freelocale(timeLocale_);
}

std::string TLogger::TimeOfDay() const {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[128];
  size_t length = timeLocale_ ? strftime_l(text, sizeof text, "%X", &local, timeLocale_)
                              : std::strftime(text, sizeof text, "%X", &local);
  return std::string(text, length);
}
#endif

void TLogger::WriteStatus(const std::string& message, const std::string& place) {
  std::string line = FormatStatusLine(TimeOfDay(), message, place);
  Write(line.data(), line.size());
}

void InitializeAppLog() { InitializeAppLog(ExecutablePath()); }

void InitializeAppLog(const std::string& exePath) {
  // If the constructor throws, AppLog is not assigned.
  AppLog = new TLogger(exePath);
  AppLog->WriteStatus("Starting Application", "Initialization");
}

void FinalizeAppLog() {
  if (!AppLog) return;
  AppLog->WriteStatus("Terminating Application", "Finalization");
  delete AppLog;
  // With the pointer null again, a second call does nothing.
  AppLog = nullptr;
}

}  // namespace ketrel2
