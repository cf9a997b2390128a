#include "apps/demo/Logger.h"

#include <unistd.h>  // readlink

#include <ctime>
#include <string>

namespace ketrel2 {

namespace {

// The time format is taken from LC_TIME of the environment; LC_NUMERIC and
// the process's global locale stay untouched.
locale_t OpenTimeLocale() {
  locale_t locale = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(nullptr));
  if (!locale) locale = newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(nullptr));
  return locale;
}

}  // namespace

TLogger* AppLog = nullptr;

std::string ExecutablePath() {
  std::string path(4096, '\0');
  ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
  if (length <= 0) return {};
  path.resize(static_cast<size_t>(length));
  return path;
}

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
  if (name.size() >= 4 && name[name.size() - 4] == '.') name.resize(name.size() - 4);
  return folder + name + ".log";
}

std::string TLogger::FormatStatusLine(const std::string& time, const std::string& message, const std::string& place) {
  return "STATUS INFO : @ " + time + " MSG : " + message + " IN : " + place + "\r\n";
}

TLogger::TLogger() : TLogger(ExecutablePath()) {}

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

void TLogger::WriteStatus(const std::string& message, const std::string& place) {
  std::string line = FormatStatusLine(TimeOfDay(), message, place);
  Write(line.data(), line.size());
}

void InitializeAppLog() { InitializeAppLog(ExecutablePath()); }

void InitializeAppLog(const std::string& exePath) {
  AppLog = new TLogger(exePath);
  AppLog->WriteStatus("Starting Application", "Initialization");
}

void FinalizeAppLog() {
  if (!AppLog) return;
  AppLog->WriteStatus("Terminating Application", "Finalization");
  delete AppLog;
  AppLog = nullptr;
}

}  // namespace ketrel2
