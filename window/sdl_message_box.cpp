// Error boxes that SIGTERM and SIGINT can end. SDL shows its box in a child
// process and waits for it, and its own SIGTERM/SIGINT handler only queues
// SDL_QUIT, so a box would keep the process waiting until someone dismisses
// it. Here the box is shown by a helper thread while the calling thread
// waits for either its end or one of the two signals (their handlers, taken
// over for the wait, write to a pipe: any thread may receive them). On a
// signal the box process, a child of the helper thread, is killed, so SDL's
// wait returns and the helper with it.
#include "window/sdl_message_box.h"

#include <SDL.h>
#include <fcntl.h>          // O_CLOEXEC, O_NONBLOCK
#include <poll.h>           // poll
#include <signal.h>         // sigaction, kill
#include <sys/syscall.h>    // SYS_gettid
#include <unistd.h>         // pipe2, read, write, close

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <string>
#include <system_error>
#include <thread>

namespace ketrel2 {

namespace {

int gWakePipe[2] = {-1, -1};  // the signal handler writes the signal number here
bool gEndedBySignal = false;

void OnEndSignal(int number) {
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(number);
  [[maybe_unused]] ssize_t written = write(gWakePipe[1], &byte, 1);
  errno = saved;
}

// While it lives, SIGTERM and SIGINT go to OnEndSignal (one that is ignored
// stays ignored); then their handlers are put back.
class TEndSignalsToPipe {
 public:
  TEndSignalsToPipe() {
    struct sigaction ours {};
    ours.sa_handler = OnEndSignal;
    sigemptyset(&ours.sa_mask);
    ours.sa_flags = SA_RESTART;
    for (int i = 0; i < 2; ++i) {
      taken_[i] = sigaction(kSignals[i], nullptr, &saved_[i]) == 0 && saved_[i].sa_handler != SIG_IGN &&
                  sigaction(kSignals[i], &ours, nullptr) == 0;
    }
  }
  ~TEndSignalsToPipe() {
    for (int i = 0; i < 2; ++i)
      if (taken_[i]) sigaction(kSignals[i], &saved_[i], nullptr);
  }
  TEndSignalsToPipe(const TEndSignalsToPipe&) = delete;
  TEndSignalsToPipe& operator=(const TEndSignalsToPipe&) = delete;

 private:
  static constexpr int kSignals[2] = {SIGTERM, SIGINT};
  struct sigaction saved_[2] {};
  bool taken_[2] = {false, false};
};

// Kills the child processes that thread `thread` has started (SDL's box).
void KillChildrenOf(pid_t thread) {
  const std::string path = "/proc/self/task/" + std::to_string(thread) + "/children";
  std::FILE* file = std::fopen(path.c_str(), "r");
  if (!file) return;
  long pid = 0;
  while (std::fscanf(file, "%ld", &pid) == 1)
    if (pid > 0) kill(static_cast<pid_t>(pid), SIGKILL);
  std::fclose(file);
}

// The calling thread only waits meanwhile, so the helper thread may use the
// owner window's connection.
void ShowBox(const char* caption, const char* text, SDL_Window* owner) {
  SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption, text, owner);
}

// Empties the wake pipe; true when a signal had written to it.
bool DrainWakePipe() {
  bool any = false;
  unsigned char drained[16];
  while (read(gWakePipe[0], drained, sizeof drained) > 0) any = true;
  return any;
}

}  // namespace

void ShowSdlErrorBox(const char* caption, const char* text, SDL_Window* owner) {
  if (gEndedBySignal) return;
  int done[2] = {-1, -1};  // closed by the helper when the box has gone
  if ((gWakePipe[0] < 0 && pipe2(gWakePipe, O_CLOEXEC | O_NONBLOCK) != 0) || pipe2(done, O_CLOEXEC) != 0) {
    ShowBox(caption, text, owner);  // no pipes: a box that only dismissing ends
    return;
  }
  bool ending = false;
  {
    TEndSignalsToPipe endSignals;
    std::atomic<pid_t> helper{0};
    std::thread shower;
    try {
      shower = std::thread([&] {
        helper = static_cast<pid_t>(syscall(SYS_gettid));
        ShowBox(caption, text, owner);
        // SDL frees its per-thread data (the error text a failed box sets)
        // only for threads it made itself.
        SDL_TLSCleanup();
        close(done[1]);
      });
    } catch (const std::system_error&) {
      close(done[1]);
      done[1] = -1;
    }
    if (!shower.joinable()) {
      close(done[0]);
      ShowBox(caption, text, owner);  // no thread: as above
      return;
    }
    for (;;) {
      pollfd waits[2] = {{done[0], POLLIN, 0}, {gWakePipe[0], POLLIN, 0}};
      // Once asked to end, the box is looked for again every 20 ms: the
      // signal may come before SDL has started the box process.
      int ready = poll(waits, 2, ending ? 20 : -1);
      if (ready < 0 && errno != EINTR) break;
      if (ready > 0 && (waits[1].revents & POLLIN) && DrainWakePipe()) ending = true;
      if (ready > 0 && (waits[0].revents & (POLLIN | POLLHUP))) break;
      if (ending && helper.load() != 0) KillChildrenOf(helper.load());
    }
    shower.join();
  }
  close(done[0]);
  // A signal that came after the box went, before the handlers were put
  // back, asked to end all the same.
  if (DrainWakePipe()) ending = true;
  if (ending) {
    gEndedBySignal = true;
    // The signal's own handler did not run: SDL would have queued SDL_QUIT.
    if (SDL_WasInit(SDL_INIT_EVENTS)) {
      SDL_Event quit{};
      quit.type = SDL_QUIT;
      SDL_PushEvent(&quit);
    }
  }
}

}  // namespace ketrel2
