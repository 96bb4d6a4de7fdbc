#include "qdr_system/profiler/CVxProfiler.h"

#include "DiagCapture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <thread>
#include <vector>

namespace {

// CVxProfiler (channel 0) is used by no test: it still holds its load-time start.
TEST(ProfilerLoad, ChannelsTookTheirStartTimesAtLoad) {
  EXPECT_GT(CVxProfiler::ms_dTimeStart.load(), 0.0);
  EXPECT_LE(CVxProfiler::ms_dTimeStart.load(), VX_GetTimeCounter());
  EXPECT_EQ(CVxProfiler::ms_iEntered.load(), 0);
}

double gFakeNow = 0.0;
double fakeClock() { return gFakeNow; }

// Runs each test on the fake clock.
class Profiler : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = VX_SetTimeCounterSource(&fakeClock);
    gFakeNow = 100.0;
    CVxProfiler1::Clear();
    CVxProfiler2::Clear();
  }
  void TearDown() override { VX_SetTimeCounterSource(previous_); }
  PFN_VxTimeCounter previous_ = nullptr;
};

TEST_F(Profiler, NestedScopesCountOneInsideInterval) {
  gFakeNow = 103.0;  // 3 outside
  {
    CVxProfiler1 outer;
    gFakeNow = 104.0;
    {
      CVxProfiler1 inner;
      gFakeNow = 106.0;
    }
    EXPECT_EQ(CVxProfiler1::ms_iInsideCounter.load(), 1);
    gFakeNow = 110.0;
  }
  EXPECT_EQ(CVxProfiler1::ms_iEntered.load(), 2);
  EXPECT_EQ(CVxProfiler1::ms_iInsideCounter.load(), 0);
  EXPECT_DOUBLE_EQ(CVxProfiler1::ms_dTimeTotalInside.load(), 7.0);
  EXPECT_DOUBLE_EQ(CVxProfiler1::ms_dTimeTotalOutside.load(), 3.0);
  gFakeNow = 112.0;
  EXPECT_DOUBLE_EQ(CVxProfiler1::GetTimeOutside(), 5.0);  // with the running outside interval
  EXPECT_DOUBLE_EQ(CVxProfiler1::GetTimeInside(), 7.0);
}

TEST_F(Profiler, RunningIntervalAndChannelsApart) {
  CVxProfiler1 scope;
  gFakeNow = 101.5;
  EXPECT_DOUBLE_EQ(CVxProfiler1::GetTimeInside(), 1.5);
  EXPECT_DOUBLE_EQ(CVxProfiler1::GetTimeOutside(), 0.0);  // only the stored total
  {
    CVxProfiler2 other;
    gFakeNow = 102.0;
  }
  EXPECT_DOUBLE_EQ(CVxProfiler2::ms_dTimeTotalInside.load(), 0.5);
  EXPECT_EQ(CVxProfiler1::ms_iEntered.load(), 1);
  EXPECT_DOUBLE_EQ(CVxProfiler1::ms_dTimeTotalInside.load(), 0.0);
}

TEST_F(Profiler, ClearWhileAScopeLivesCountsAsOutsideAfterwards) {
  {
    CVxProfiler1 scope;
    gFakeNow = 105.0;
    CVxProfiler1::Clear();
    gFakeNow = 106.0;
  }
  EXPECT_EQ(CVxProfiler1::ms_iInsideCounter.load(), -1);
  gFakeNow = 108.0;
  EXPECT_DOUBLE_EQ(CVxProfiler1::GetTimeOutside(), 3.0);  // since the Clear at 105
  EXPECT_DOUBLE_EQ(CVxProfiler1::GetTimeInside(), 0.0);
  CVxProfiler1::Clear();
}

TEST_F(Profiler, CopiedScopeKeepsTheCountBalanced) {
  {
    CVxProfiler1 scope;
    CVxProfiler1 copy(scope);
    copy = scope;
    EXPECT_EQ(CVxProfiler1::ms_iInsideCounter.load(), 2);
  }
  EXPECT_EQ(CVxProfiler1::ms_iInsideCounter.load(), 0);
}

// Scopes of one channel on several threads at once: the totals are
// unreliable by design, but nothing is a data race (run under
// ThreadSanitizer) and the counters stay exact. Channel 3 is used by nothing
// else.
TEST(ProfilerThreads, ScopesOfOneChannelOnSeveralThreads) {
  CVxProfiler3::Clear();
  constexpr int kThreads = 4, kScopes = 2000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([] {
      for (int i = 0; i < kScopes; ++i) {
        CVxProfiler3 scope;
        if (i % 64 == 0) (void)(CVxProfiler3::GetTimeInside() + CVxProfiler3::GetTimeOutside());
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(CVxProfiler3::ms_iEntered.load(), kThreads * kScopes);
  EXPECT_EQ(CVxProfiler3::ms_iInsideCounter.load(), 0);
  EXPECT_GE(CVxProfiler3::GetTimeInside() + CVxProfiler3::GetTimeOutside(), 0.0);
}

TEST(Stopwatch, WritesEnteringAndLeavingLinesAtTheDetailLevel) {
  qdr_test::DiagCapture capture;
  { SVxFunctionStopwatch quiet("CVxRTTI::updateCatalog"); }
  EXPECT_TRUE(capture.empty()) << "no lines without the detail switch";

  qdr_test::DetailScope detail;
  const int line = __LINE__ + 2;
  {
    SVxFunctionStopwatch watch("CVxRTTI::updateCatalog");
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
  }
  const auto lines = capture.traces();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].message, u"ENTERING 'CVxRTTI::updateCatalog'");
  const std::string leaving = qdr_test::toUtf8(lines[1].message);
  std::smatch m;
  ASSERT_TRUE(std::regex_match(leaving, m, std::regex(R"(LEAVING  'CVxRTTI::updateCatalog' (\d+)\.0ms spent inside)")))
      << leaving;
  EXPECT_GE(std::stoi(m[1]), 2);
  // The lines name the place that made the stopwatch.
  for (const auto& entry : lines) {
    EXPECT_NE(entry.sourceFile.find("ProfilerTest.cpp"), std::string::npos) << entry.sourceFile;
    EXPECT_EQ(entry.line, line);
  }
}

}  // namespace
