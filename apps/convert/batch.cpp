// The batch: the inputs are listed first (folders walked, outputs named and
// checked against each other), then converted by a pool of workers that
// take the next file as they finish one. The main thread only reports:
// it waits for the handled signals with a timeout and redraws the progress
// line in between. Those signals stay blocked in every thread, so none of
// them is ever cut short by one.
#include "apps/convert/batch.h"

#include <signal.h>
#include <unistd.h>  // isatty
#ifdef _WIN32
#include "ketrel2/io/windows_api.h"  // SetConsoleCtrlHandler, ExitProcess
#else
#include <pthread.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "apps/common/messages.h"
#include "apps/common/model_file.h"
#include "ketrel2/io/stream.h"
#include "ketrel2/model/file_content.h"

namespace ketrel2 {

namespace {

namespace fs = std::filesystem;

constexpr const char* kProgram = "ketrel2-convert";
#ifdef _WIN32
// Windows has no signals to wait for: Ctrl+C, Ctrl+Break and the closing of
// the console come to a handler on a thread of their own, which asks the
// batch to stop as SIGINT does elsewhere.
std::atomic<int> gStopRequest{0};

BOOL WINAPI StopOnConsoleEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT: gStopRequest = SIGINT; return TRUE;
    default: return FALSE;
  }
}

// How a process that Ctrl+C ends exits on Windows.
constexpr UINT kControlCExitCode = 0xC000013A;
#else
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
#endif

struct TJob {
  std::string In;
  std::string Out;
  std::string Problem;  // a failure known before converting
};

fs::path OutputPath(const fs::path& folder, const fs::path& relative, TOutputFormat format) {
  fs::path out = folder / relative;
  out.replace_extension(OutputExtension(format));
  return out;
}

// The jobs in the order they are converted: each input as given, a folder's
// files in order of their paths.
std::vector<TJob> ListJobs(const TBatch& batch) {
  std::vector<TJob> jobs;
  const fs::path outFolder(batch.OutFolder);
  for (const std::string& input : batch.Inputs) {
    std::error_code error;
    const fs::file_status status = fs::status(input, error);
    if (error || !fs::exists(status)) {
      jobs.push_back({input, {}, input + ": " + (error ? error.message() : std::string("no such file or folder"))});
      continue;
    }
    if (!fs::is_directory(status)) {
      // A file named on the command line is converted whatever it holds:
      // one that is no model says so when it is loaded.
      jobs.push_back({input, OutputPath(outFolder, fs::path(input).filename(), batch.Format).string(), {}});
      continue;
    }
    std::vector<fs::path> files;
    fs::recursive_directory_iterator walk(input, fs::directory_options::skip_permission_denied, error);
    for (; !error && walk != fs::recursive_directory_iterator(); walk.increment(error)) {
      std::error_code kindError;
      if (walk->is_regular_file(kindError) && HoldsModelContent(walk->path().string())) files.push_back(walk->path());
    }
    if (error) jobs.push_back({input, {}, input + ": the folder cannot be read to its end: " + error.message()});
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files)
      jobs.push_back({file.string(), OutputPath(outFolder, file.lexically_relative(input), batch.Format).string(), {}});
  }

  // Two inputs must not write one output, and no output may replace an
  // input (which another worker may be reading).
  std::set<fs::path> inputs;
  for (const TJob& job : jobs)
    if (job.Problem.empty()) inputs.insert(fs::weakly_canonical(job.In));
  std::map<fs::path, std::string> outputs;
  for (TJob& job : jobs) {
    if (!job.Problem.empty()) continue;
    const fs::path out = fs::weakly_canonical(job.Out);
    if (inputs.count(out)) {
      job.Problem = job.In + ": its output " + job.Out + " would replace an input file";
    } else if (auto [it, inserted] = outputs.try_emplace(out, job.In); !inserted) {
      job.Problem = job.In + ": its output " + job.Out + " is also the output of " + it->second;
    }
  }
  return jobs;
}

class TBatchRun {
 public:
  TBatchRun(const TBatch& batch, std::vector<TJob> jobs)
      : batch_(batch), jobs_(std::move(jobs)), terminal_(::isatty(STDERR_FILENO) == 1) {}

  // Returns the signal that stopped the batch, or 0.
  int Run() {
    start_ = std::chrono::steady_clock::now();
    unsigned workers = batch_.Jobs ? batch_.Jobs : std::max(1u, std::thread::hardware_concurrency());
    workers = static_cast<unsigned>(std::min<size_t>(workers, jobs_.size()));
    std::vector<std::thread> pool;
    for (unsigned k = 0; k < workers; ++k) pool.emplace_back([this] { Work(); });

#ifndef _WIN32
    sigset_t signals;
    sigemptyset(&signals);
    for (int s : kSignals) sigaddset(&signals, s);
#endif
    int stoppedBy = 0;
    while (true) {
      {
        std::lock_guard<std::mutex> hold(lock_);
        if (done_ == jobs_.size() || (stop_ && running_ == 0)) break;
        DrawProgress();
      }
#ifdef _WIN32
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      const int caught = gStopRequest.load();
#else
      const timespec wait{0, 100'000'000};
      const int caught = ::sigtimedwait(&signals, nullptr, &wait);
#endif
      if (caught > 0 && !stoppedBy) {
        stoppedBy = caught;
        stop_ = true;
      }
    }
    for (std::thread& worker : pool) worker.join();
    std::lock_guard<std::mutex> hold(lock_);
    ClearProgress();
    return stoppedBy;
  }

  size_t Done() const { return done_; }
  size_t Failed() const { return failed_; }
  double Seconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  }

 private:
  void Work() {
    while (!stop_) {
      const size_t i = next_++;
      if (i >= jobs_.size()) return;
      {
        std::lock_guard<std::mutex> hold(lock_);
        ++running_;
      }
      const TJob& job = jobs_[i];
      TConversionResult result;
      if (!job.Problem.empty()) {
        result.Error = job.Problem;
      } else {
        std::error_code error;
        const fs::path folder = fs::path(job.Out).parent_path();
        if (!folder.empty()) fs::create_directories(folder, error);
        if (error)
          result.Error = "Cannot create folder " + folder.string() + ": " + error.message();
        else
          result = ConvertFile(job.In, job.Out, batch_.Format, batch_.Options, false);
      }
      std::lock_guard<std::mutex> hold(lock_);
      --running_;
      ++done_;
      ClearProgress();
      if (!result.Error.empty()) {
        ++failed_;
        SayOnStandardError(kProgram, result.Error);
      }
      // Each warning names its file (most name it themselves).
      for (const std::string& warning : result.Warnings)
        SayOnStandardError(kProgram, "warning: " + (warning.rfind(job.In, 0) == 0 ? warning : job.In + ": " + warning));
    }
  }

  // The progress line, on a terminal only: files done of all, failures,
  // rate. Called with the lock held.
  void DrawProgress() {
    if (!terminal_) return;
    const double seconds = Seconds();
    const double rate = seconds > 0 ? static_cast<double>(done_) / seconds : 0.0;
    std::fprintf(stderr, "\r\033[K%zu of %zu files, %zu failed, %.1f files/s", done_, jobs_.size(), failed_, rate);
    std::fflush(stderr);
    drawn_ = true;
  }
  void ClearProgress() {
    if (!drawn_) return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    drawn_ = false;
  }

  const TBatch& batch_;
  const std::vector<TJob> jobs_;
  const bool terminal_;
  std::chrono::steady_clock::time_point start_;
  std::atomic<size_t> next_{0};
  std::atomic<bool> stop_{false};
  std::mutex lock_;
  size_t running_ = 0;
  size_t done_ = 0;
  size_t failed_ = 0;
  bool drawn_ = false;
};

}  // namespace

int RunBatch(const TBatch& batch) {
  std::vector<TJob> jobs = ListJobs(batch);
  // The handled signals are blocked in this thread and, inherited, in
  // every worker: the main thread takes them with sigtimedwait. Signals the
  // program ignores stay ignored (they are discarded, blocked or not).
#ifdef _WIN32
  ::SetConsoleCtrlHandler(StopOnConsoleEvent, TRUE);
#else
  sigset_t signals, saved;
  sigemptyset(&signals);
  for (int s : kSignals) sigaddset(&signals, s);
  ::pthread_sigmask(SIG_BLOCK, &signals, &saved);
#endif

  TBatchRun run(batch, std::move(jobs));
  const int stoppedBy = run.Run();
  const size_t total = run.Done();
  char summary[160];
  std::snprintf(summary, sizeof summary, "%zu %s converted, %zu failed (%.2f s)", total - run.Failed(),
                total - run.Failed() == 1 ? "file" : "files", run.Failed(), run.Seconds());
  SayOnStandardError(kProgram, stoppedBy ? std::string("stopped by a signal: ") + summary : std::string(summary));
  if (stoppedBy) {
    // End as the signal would have ended the program.
#ifdef _WIN32
    ::ExitProcess(kControlCExitCode);
#else
    ::signal(stoppedBy, SIG_DFL);
    ::pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    ::raise(stoppedBy);
#endif
  }
#ifndef _WIN32
  ::pthread_sigmask(SIG_SETMASK, &saved, nullptr);
#endif
  return run.Failed() > 0 ? 1 : 0;
}

}  // namespace ketrel2
