/*
 * Serves three sources by priority; quits and ticks are made into messages only when Take reads
 * them. Ticks therefore cannot pile up, but posted messages hold back both. Waiting and
 * UntilNextTimer leave the state unchanged.
 */
#include "window/message_queue.h"

#include <algorithm>

namespace ketrel2 {

void TMessageQueue::PostQuit(int exitCode) {
  // A second request before Take replaces the exit code and still yields one WM_QUIT.
  quitRequested_ = true;
  exitCode_ = exitCode;
}

namespace {

// Field by field: Windows' MSG has more fields than these.
MSG QueuedMessage(HWND window, std::uint32_t id, WPARAM wParam, std::uint32_t time) {
  MSG message{};
  message.hwnd = window;
  message.message = id;
  message.wParam = wParam;
  message.lParam = 0;
  message.time = time;
  return message;
}

}  // namespace

bool TMessageQueue::Take(std::uint32_t now, MSG& message) {
  if (!queue_.empty()) {
    message = queue_.front();
    queue_.pop_front();
    return true;
  }
  if (quitRequested_) {
    quitRequested_ = false;
    message = QueuedMessage(nullptr, WM_QUIT, static_cast<WPARAM>(exitCode_), now);
    return true;
  }
  for (size_t n = 0; n < timers_.size(); ++n) {
    // The modulo brings nextTimer_ back in range after it passes the last entry or the list
    // shrinks; with 3 timers and nextTimer_ 3, the scan starts at 0.
    size_t index = (nextTimer_ + n) % timers_.size();
    TTimer& timer = timers_[index];
    // Wrapping difference: due when `now` is at or past `due`.
    if (static_cast<std::int32_t>(now - timer.due) >= 0) {
      timer.due = now + timer.period;
      nextTimer_ = index + 1;
      message = QueuedMessage(timer.window, WM_TIMER, timer.id, now);
      return true;
    }
  }
  return false;
}

bool TMessageQueue::Waiting(std::uint32_t now) const {
  return !queue_.empty() || quitRequested_ || UntilNextTimer(now) == 0;
}

std::uint32_t TMessageQueue::UntilNextTimer(std::uint32_t now) const {
  std::uint32_t soonest = kNoTimer;
  for (const TTimer& timer : timers_) {
    // The signed difference survives the counter's wrap: due 5 and now 0xFFFFFFFB leave 10 ms.
    // Periods above 0x7FFFFFFF would read as already due.
    const auto left = static_cast<std::int32_t>(timer.due - now);
    soonest = std::min(soonest, left <= 0 ? 0u : static_cast<std::uint32_t>(left));
  }
  return soonest;
}

void TMessageQueue::SetTimer(HWND window, std::uintptr_t id, std::uint32_t periodMs, std::uint32_t now) {
  for (TTimer& timer : timers_) {
    if (timer.window == window && timer.id == id) {
      // Setting a running timer again restarts its wait from now.
      timer.period = periodMs;
      timer.due = now + periodMs;
      return;
    }
  }
  timers_.push_back(TTimer{window, id, periodMs, now + periodMs});
}

bool TMessageQueue::KillTimer(HWND window, std::uintptr_t id) {
  auto found = std::find_if(timers_.begin(), timers_.end(),
                            [&](const TTimer& timer) { return timer.window == window && timer.id == id; });
  if (found == timers_.end()) return false;
  timers_.erase(found);
  return true;
}

void TMessageQueue::ForgetWindow(HWND window) {
  std::erase_if(timers_, [&](const TTimer& timer) { return timer.window == window; });
  // A pending quit is a flag, not an entry here, so it outlives the window.
  std::erase_if(queue_, [&](const MSG& message) { return message.hwnd == window; });
}

}  // namespace ketrel2
