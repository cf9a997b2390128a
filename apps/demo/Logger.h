// The application log: a text file beside the executable, named after it,
// that records when the process started and when it ended. The demo creates
// it before its entry point runs (InitializeAppLog) and closes it after the
// entry point has returned (FinalizeAppLog); nothing else writes to it.
#pragma once

#include <clocale>  // locale_t
#include <string>

#include "ketrel2/io/stream.h"

namespace ketrel2 {

class TLogger : public TWriteFileStream {
 public:
  // The log of the running executable (its path from /proc/self/exe, on
  // Windows from GetModuleFileNameA).
  TLogger();
  // The log of the executable at `exePath`.
  explicit TLogger(const std::string& exePath);
  ~TLogger() override;

  std::string ExeName;    // what follows the last "/", "\" or ":" of the path
  std::string ExeFolder;  // the path up to and including that character

  // Appends one line: "STATUS INFO : @ <time> MSG : <message> IN : <place>"
  // and CR LF, the time of day in the user's long time format.
  void WriteStatus(const std::string& message, const std::string& place);

  // The log file of an executable: its folder, then its name without the
  // last four characters when they are a dot and a three-letter extension,
  // else the whole name, then ".log".
  static std::string LogFileName(const std::string& exePath);
  static void SplitExePath(const std::string& exePath, std::string& folder, std::string& name);
  static std::string FormatStatusLine(const std::string& time, const std::string& message, const std::string& place);

 private:
  std::string TimeOfDay() const;
#ifndef _WIN32
  locale_t timeLocale_ = nullptr;
#endif
};

// The running executable's full path.
std::string ExecutablePath();

// The process's log; null before InitializeAppLog and after FinalizeAppLog.
extern TLogger* AppLog;

// Start-up: creates AppLog and writes "Starting Application" /
// "Initialization". Raises "Cannot create file %s" when the log cannot be
// created.
void InitializeAppLog();
void InitializeAppLog(const std::string& exePath);
// Shutdown: writes "Terminating Application" / "Finalization" and closes the
// log. Does nothing when there is no log.
void FinalizeAppLog();

}  // namespace ketrel2
