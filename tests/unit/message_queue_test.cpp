// The message queue: queued messages before the quit request before timers,
// timer periods measured from when a tick is taken, and wrap-around of the
// tick count.
#include <gtest/gtest.h>

#include "window/message_queue.h"

using namespace ketrel2;

namespace {

HWND Window(int n) { return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x1000 * n)); }

std::vector<std::pair<std::uint32_t, WPARAM>> Drain(TMessageQueue& queue, std::uint32_t now) {
  std::vector<std::pair<std::uint32_t, WPARAM>> taken;
  MSG message;
  while (queue.Take(now, message)) taken.emplace_back(message.message, message.wParam);
  return taken;
}

using Taken = std::vector<std::pair<std::uint32_t, WPARAM>>;

}  // namespace

TEST(MessageQueue, QueuedMessagesComeFirstThenQuitThenDueTimers) {
  TMessageQueue queue;
  queue.SetTimer(Window(1), 1, 100, 0);
  queue.Post(MSG{Window(1), WM_KEYDOWN, 27, 0, 0});
  queue.PostQuit(5);
  queue.Post(MSG{Window(1), WM_KEYUP, 27, 0, 0});
  EXPECT_EQ(Drain(queue, 100), (Taken{{WM_KEYDOWN, 27}, {WM_KEYUP, 27}, {WM_QUIT, 5}, {WM_TIMER, 1}}));
  // The quit is given once, and nothing is left until the timer is due again.
  EXPECT_EQ(Drain(queue, 199), Taken{});
}

TEST(MessageQueue, ATimerThatFellBehindTicksOnceAndCountsItsPeriodFromThen) {
  TMessageQueue queue;
  queue.SetTimer(Window(1), 1, 1000, 0);
  queue.SetTimer(Window(1), 2, 17, 0);
  EXPECT_EQ(Drain(queue, 999), (Taken{{WM_TIMER, 2}}));  // 58 periods behind, one tick
  EXPECT_EQ(Drain(queue, 1000), (Taken{{WM_TIMER, 1}}));
  EXPECT_EQ(Drain(queue, 1015), Taken{});
  EXPECT_EQ(Drain(queue, 1016), (Taken{{WM_TIMER, 2}}));
  EXPECT_EQ(Drain(queue, 5000).size(), 2u);  // each once
  EXPECT_EQ(Drain(queue, 5000), Taken{});
}

TEST(MessageQueue, SettingATimerAgainRestartsItAndKillingStopsIt) {
  TMessageQueue queue;
  queue.SetTimer(Window(1), 7, 100, 0);
  queue.SetTimer(Window(1), 7, 500, 50);
  EXPECT_EQ(Drain(queue, 549), Taken{});
  EXPECT_EQ(Drain(queue, 550), (Taken{{WM_TIMER, 7}}));
  EXPECT_TRUE(queue.KillTimer(Window(1), 7));
  EXPECT_FALSE(queue.KillTimer(Window(1), 7));
  EXPECT_EQ(Drain(queue, 99999), Taken{});
}

TEST(MessageQueue, TimersSurviveTheTickCountWrapping) {
  TMessageQueue queue;
  queue.SetTimer(Window(1), 1, 1000, 0xFFFFFF00u);  // due at 0x2E8 after the wrap
  EXPECT_EQ(Drain(queue, 0xFFFFFFFFu), Taken{});
  EXPECT_EQ(Drain(queue, 0x2E7), Taken{});
  EXPECT_EQ(Drain(queue, 0x2E8), (Taken{{WM_TIMER, 1}}));
}

TEST(MessageQueue, ADestroyedWindowLeavesNoTimersOrMessages) {
  TMessageQueue queue;
  queue.SetTimer(Window(1), 1, 10, 0);
  queue.SetTimer(Window(2), 1, 10, 0);
  queue.Post(MSG{Window(1), WM_KEYDOWN, 65, 0, 0});
  queue.Post(MSG{Window(2), WM_KEYDOWN, 66, 0, 0});
  queue.ForgetWindow(Window(1));
  MSG message;
  ASSERT_TRUE(queue.Take(10, message));
  EXPECT_EQ(message.hwnd, Window(2));
  EXPECT_EQ(message.wParam, 66u);
  ASSERT_TRUE(queue.Take(10, message));
  EXPECT_EQ(message.hwnd, Window(2));
  EXPECT_EQ(message.message, WM_TIMER);
  EXPECT_FALSE(queue.Take(10, message));
}

// What a loop that sleeps between messages asks: is one waiting, and how
// long until the next timer is due (wrapping tick counts included).
TEST(MessageQueue, SaysWhetherAMessageWaitsAndHowLongUntilTheNextTimer) {
  TMessageQueue queue;
  EXPECT_FALSE(queue.Waiting(0));
  EXPECT_EQ(queue.UntilNextTimer(0), TMessageQueue::kNoTimer) << "no timer: no reason to wake";
  queue.SetTimer(Window(1), 1, 1000, 0);
  queue.SetTimer(Window(1), 2, 250, 100);  // due at 350
  EXPECT_EQ(queue.UntilNextTimer(0), 350u);
  EXPECT_EQ(queue.UntilNextTimer(349), 1u);
  EXPECT_FALSE(queue.Waiting(349));
  EXPECT_EQ(queue.UntilNextTimer(350), 0u);
  EXPECT_TRUE(queue.Waiting(350));
  EXPECT_EQ(queue.UntilNextTimer(5000), 0u) << "overdue counts as due";
  EXPECT_EQ(Drain(queue, 350), (Taken{{WM_TIMER, 2}}));
  EXPECT_EQ(queue.UntilNextTimer(350), 250u) << "the next tick of timer 2 at 600";
  queue.Post(MSG{Window(1), WM_KEYDOWN, 'G', 0, 0});
  EXPECT_TRUE(queue.Waiting(351));
  Drain(queue, 351);
  queue.PostQuit(0);
  EXPECT_TRUE(queue.Waiting(352));

  TMessageQueue wrapping;
  wrapping.SetTimer(Window(1), 1, 1000, 0xFFFFFF00u);  // due at 0x2E8 after the wrap
  EXPECT_EQ(wrapping.UntilNextTimer(0xFFFFFFFFu), 0x2E9u);
  EXPECT_FALSE(wrapping.Waiting(0xFFFFFFFFu));
}
