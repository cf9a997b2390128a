// The demo's entry point. The log module is initialised before main runs
// (its start line) and finalised after main has returned (its end line).
#include <cstdlib>
#include <exception>

#include "apps/demo/glwin.h"
#include "apps/demo/Logger.h"

using namespace ketrel2;

namespace {

struct TLogModule {
  TLogModule() {
    try {
      InitializeAppLog();
    } catch (const std::exception& error) {
      // No log, no window: the run ends here as every uncaught error does.
      ReportUncaughtError(error.what());
      std::exit(1);
    }
  }
  ~TLogModule() { FinalizeAppLog(); }
  TLogModule(const TLogModule&) = delete;
  TLogModule& operator=(const TLogModule&) = delete;
};

TLogModule gLogModule;

}  // namespace

int main() { return RunApplication(); }
