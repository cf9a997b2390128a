// The message queue of the one thread: posted and input messages in order,
// the quit request, and timers whose ticks are taken as WM_TIMER messages.
// Timers are checked only when the queue is read, so a tick never interrupts
// anything: it waits in line like every other message. Time is passed in by
// the caller (milliseconds of the platform's tick count).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "window/window_system.h"

namespace ketrel2 {

class TMessageQueue {
 public:
  void Post(const MSG& message) { queue_.push_back(message); }
  void PostQuit(int exitCode);

  // Takes the next message: queued messages first, then WM_QUIT (wParam =
  // exit code) once a quit was requested, then one due timer. A timer that
  // fell behind by several periods still gives one tick, and its next tick is
  // due one period after this one was taken.
  bool Take(std::uint32_t now, MSG& message);
  // True when Take would give a message now.
  bool Waiting(std::uint32_t now) const;
  // Milliseconds from `now` until the next timer is due (0 when one is due
  // already), or kNoTimer when no timer runs.
  std::uint32_t UntilNextTimer(std::uint32_t now) const;
  static constexpr std::uint32_t kNoTimer = 0xFFFFFFFFu;

  void SetTimer(HWND window, std::uintptr_t id, std::uint32_t periodMs, std::uint32_t now);
  bool KillTimer(HWND window, std::uintptr_t id);
  // Forgets the timers and queued messages of a window that is destroyed.
  void ForgetWindow(HWND window);

 private:
  struct TTimer {
    HWND window;
    std::uintptr_t id;
    std::uint32_t period;
    std::uint32_t due;
  };
  std::deque<MSG> queue_;
  std::vector<TTimer> timers_;
  bool quitRequested_ = false;
  int exitCode_ = 0;
  size_t nextTimer_ = 0;  // round robin among due timers
};

}  // namespace ketrel2
