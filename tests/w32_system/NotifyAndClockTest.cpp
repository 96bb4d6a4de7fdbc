// The message-box hook and the clocks.
#include "w32_system/VxMessageBox.h"
#include "w32_system/VxTimeCounter.h"

#include "DiagCapture.h"

#include <gtest/gtest.h>

#include <ctime>

#include <string>

namespace {

// The texts are copies, so the test can look at them after the hook has returned, whatever becomes
// of the caller's pointers.
struct Seen {
  int calls = 0;
  std::u16string text, caption;
  unsigned flags = 0;
};

// The context must point to a live Seen. Text and caption must not be null, since they are
// assigned to strings.
int recordingHook(void* context, void* /*owner*/, const vxwchar* text, const vxwchar* caption, unsigned flags) {
  auto* seen = static_cast<Seen*>(context);
  ++seen->calls;
  seen->text = text;
  seen->caption = caption;
  seen->flags = flags;
  // Notifying again from the hook must not deadlock.
  PFN_VxMessageBoxHook self = nullptr;
  // Removing the hook hands back the one in force, and the next call installs it again with the
  // same context. Without that second call the hook would be gone after its first message.
  VX_SetMessageBoxHook(nullptr, nullptr, &self, nullptr);
  VX_SetMessageBoxHook(self, context);
  return 7;
}

TEST(MessageBox, DefaultWritesADiagnosticLine) {
  qdr_test::DiagCapture capture;
  EXPECT_EQ(VX_MessageBox(nullptr, u"Found duplicit implementation of X.", u"Error", VX_MB_OK | VX_MB_ICONERROR),
            VX_IDOK);
  ASSERT_EQ(capture.traceCount(), 1u);
  EXPECT_EQ(capture.traces()[0].message, u"Error: Found duplicit implementation of X.");
  // Text and caption may both be null.
  EXPECT_EQ(VX_MessageBox(nullptr, nullptr, nullptr, 0), VX_IDOK);
}

TEST(MessageBox, HookReceivesTheCall) {
  Seen seen;
  // Both start out non-null, so the nulls checked below prove that the call wrote them and that no
  // hook was set before.
  PFN_VxMessageBoxHook previous = &recordingHook;
  void* previousContext = &seen;
  VX_SetMessageBoxHook(&recordingHook, &seen, &previous, &previousContext);
  EXPECT_EQ(previous, nullptr);
  EXPECT_EQ(previousContext, nullptr);
  qdr_test::DiagCapture capture;
  // The hook's own return value, 7, comes back to the caller.
  EXPECT_EQ(VX_MessageBox(nullptr, u"text", u"caption", 16), 7);
  EXPECT_EQ(seen.calls, 1);
  EXPECT_EQ(seen.text, u"text");
  EXPECT_EQ(seen.caption, u"caption");
  EXPECT_EQ(seen.flags, 16u);
  // A message that goes to the hook leaves no diagnostic line.
  EXPECT_TRUE(capture.empty());
  // The hook holds a pointer to the local `seen`, so it has to be removed before the test returns.
  VX_SetMessageBoxHook(nullptr, nullptr);
}

// The clock source is a plain function without a context, so its time has to be a global.
double g_fakeNow = 0;
double fakeClock() { return g_fakeNow; }

TEST(TimeCounter, MonotonicAndReplaceable) {
  double first = VX_GetTimeCounter();
  double second = VX_GetTimeCounter();
  EXPECT_GE(second, first);

  // The call returns the source it replaces; null stands for the built-in clock.
  EXPECT_EQ(VX_SetTimeCounterSource(&fakeClock), nullptr);
  g_fakeNow = 12.5;
  EXPECT_EQ(VX_GetTimeCounter(), 12.5);
  g_fakeNow = 13.0;
  EXPECT_EQ(VX_GetTimeCounter(), 13.0);
  EXPECT_EQ(VX_GetCoarseTimeCounter(), 13.0);  // the test clock serves both
  EXPECT_EQ(VX_SetTimeCounterSource(nullptr), &fakeClock);
  // With the real clock back, time has not fallen behind the reading taken before the swap.
  EXPECT_GE(VX_GetTimeCounter(), second);

  // The coarse counter is the same clock a tick behind at the most.
  timespec resolution{};
  ASSERT_EQ(::clock_getres(CLOCK_MONOTONIC_COARSE, &resolution), 0);
  const double tick = double(resolution.tv_sec) + double(resolution.tv_nsec) * 1e-9;
  // The coarse clock must be read first. Read second, it could be ahead of the precise value and
  // break the first comparison.
  const double coarse = VX_GetCoarseTimeCounter();
  const double precise = VX_GetTimeCounter();
  EXPECT_LE(coarse, precise);
  // With a tick of 0.004 s, for example, the coarse value may lag by 0.058 s.
  EXPECT_GE(coarse, precise - 2 * tick - 0.05);  // with room for a descheduled thread
}

__int64 fixedNow() { return 1'711'846'800'123; }

TEST(CurrentTime, FollowsTheRealTimeClockOrTheTestClock) {
  timespec before{};
  ::clock_gettime(CLOCK_REALTIME, &before);
  const __int64 now = VX_GetCurrentTimeMs();
  // Only the whole seconds of the earlier reading are used, and the upper limit leaves a minute
  // for a slow run.
  EXPECT_GE(now, static_cast<__int64>(before.tv_sec) * 1000);
  EXPECT_LT(now, (static_cast<__int64>(before.tv_sec) + 60) * 1000);

  EXPECT_EQ(VX_SetCurrentTimeSource(&fixedNow), nullptr);
  EXPECT_EQ(VX_GetCurrentTimeMs(), 1'711'846'800'123);
  EXPECT_EQ(VX_SetCurrentTimeSource(nullptr), &fixedNow);
  EXPECT_GE(VX_GetCurrentTimeMs(), now);
}

}  // namespace
