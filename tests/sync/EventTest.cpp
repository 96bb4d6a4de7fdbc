/*
 * Checks an event object with manual or automatic reset, first from one thread and then with
 * threads blocked in a wait. A wait with zero timeout serves as the poll that tells whether the
 * event is signalled. The threaded tests keep one order: start the waiters, wait until the event
 * counts them, signal or pulse, join, then compare the number released and, in most cases, poll
 * the state that is left.
 */
#include "qdr_system/sync/VxEvent.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>
#include <vector>

namespace {

// Generous limit that only matters when a wait is wrongly not released.
constexpr double kReleaseTimeoutMs = 10000.0;

// Ties init and destroy to a scope and expects both to succeed. Waiter threads have to be joined
// before the scope ends, since they use a pointer into this object.
class Event {
 public:
  Event(int manualReset, int initialState) {
    EXPECT_EQ(event_initA(&event_, manualReset, initialState, nullptr, nullptr, nullptr), 0);
  }
  ~Event() { EXPECT_EQ(event_destroy(&event_), 0); }
  event_t* get() { return &event_; }
  // Spins (bounded) until `n` threads are inside a wait.
  bool waitForWaiters(int n) {
    for (int i = 0; i < 20000; ++i) {
      pthread_mutex_lock(&event_.mutex);
      // A released thread can still be counted in waiters until it leaves the wait, so releases is
      // subtracted: one waiter already released gives 1 - 1 = 0. Both fields are read under the
      // event's own mutex to get a matching pair.
      const int waiting = event_.waiters - event_.releases;
      pthread_mutex_unlock(&event_.mutex);
      if (waiting >= n) return true;
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return false;
  }

 private:
  event_t event_{};
};

// A successful poll uses up the signal of an auto-reset event, so the order of the polls in a test
// matters.
bool releasedAtOnce(event_t* e) { return event_timedwait(e, 0.0) == 0; }

TEST(Event, InitArguments) {
  EXPECT_EQ(event_initA(nullptr, 0, 0, nullptr, nullptr, nullptr), -1);
  EXPECT_EQ(event_initW(nullptr, 0, 0, nullptr, u"name", nullptr), -1);
  event_t e{};
  pthread_mutexattr_t attributes;
  pthread_mutexattr_init(&attributes);
  pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_ERRORCHECK);
  EXPECT_EQ(event_initW(&e, 1, 1, nullptr, u"name", &attributes), 0);
  // POSIX lets the attributes go before the event is used: a mutex keeps no tie to them once it is
  // initialised.
  pthread_mutexattr_destroy(&attributes);
  EXPECT_EQ(e.info, VX_EVENT_INFO_NONE);
  EXPECT_TRUE(releasedAtOnce(&e));
  EXPECT_EQ(event_destroy(&e), 0);
  EXPECT_EQ(event_signal(nullptr), -1);
  EXPECT_EQ(event_wait(nullptr), -1);
}

TEST(Event, AutoResetReleasesExactlyOne) {
  Event e(0, 0);
  EXPECT_EQ(event_signal(e.get()), 0);
  EXPECT_TRUE(releasedAtOnce(e.get()));
  EXPECT_FALSE(releasedAtOnce(e.get()));  // not signalled any more
  EXPECT_EQ(errno, ETIMEDOUT);
}

TEST(Event, ManualResetReleasesUntilReset) {
  Event e(1, 0);
  EXPECT_EQ(event_signal(e.get()), 0);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(releasedAtOnce(e.get()));
  EXPECT_EQ(event_reset(e.get()), 0);
  EXPECT_FALSE(releasedAtOnce(e.get()));
}

TEST(Event, PulseWithoutWaiterReleasesNobodyLater) {
  for (int manual : {0, 1}) {
    Event e(manual, 0);
    EXPECT_EQ(event_pulse(e.get()), 0);
    EXPECT_FALSE(releasedAtOnce(e.get())) << manual;
  }
}

TEST(Event, InformationValue) {
  Event e(0, 0);
  unsigned int info = 0;
  EXPECT_EQ(event_signal_info(e.get(), 5), 0);
  EXPECT_EQ(event_wait_info(e.get(), &info), 0);
  EXPECT_EQ(info, 5u);
  // The plain signal has to replace the 5 of the first one; a stale value would show here.
  EXPECT_EQ(event_signal(e.get()), 0);
  EXPECT_EQ(event_wait_info(e.get(), &info), 0);
  EXPECT_EQ(info, VX_EVENT_INFO_NONE);
}

TEST(Event, TimedWaitTimesOutAndReturnsAtOnceWhenSignalled) {
  Event e(0, 0);
  const auto start = std::chrono::steady_clock::now();
  errno = 0;
  EXPECT_EQ(event_timedwait(e.get(), 150.0), -1);
  EXPECT_EQ(errno, ETIMEDOUT);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(150));
  EXPECT_EQ(event_timedwait(e.get(), -5.0), -1);
  event_signal(e.get());
  EXPECT_EQ(event_timedwait(e.get(), 100000.0), 0);
}

// Every auto-reset signal that finds a waiter releases exactly one.
TEST(Event, AutoResetUnderStressReleasesOnePerSignal) {
  Event e(0, 0);
  constexpr int kThreads = 4, kPerThread = 100;
  std::atomic<int> released{0}, failures{0};
  std::vector<std::thread> waiters;
  for (int t = 0; t < kThreads; ++t) {
    waiters.emplace_back([&] {
      for (int i = 0; i < kPerThread; ++i) {
        if (event_timedwait(e.get(), kReleaseTimeoutMs) == 0)
          ++released;
        else
          ++failures;
      }
    });
  }
  // Each signal first waits for an unreleased waiter. Two signals without one would merge into a
  // single set state, and one of the 4 * 100 = 400 waits would then time out.
  for (int i = 0; i < kThreads * kPerThread; ++i) {
    ASSERT_TRUE(e.waitForWaiters(1));
    event_signal(e.get());
  }
  for (auto& thread : waiters) thread.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(released.load(), kThreads * kPerThread);
  EXPECT_FALSE(releasedAtOnce(e.get()));
}

// A second signal that finds the only waiter already released stays set.
TEST(Event, AutoResetSignalAfterReleasedWaiterIsKept) {
  // Whether the second signal comes before the waiter has left depends on timing, so the case is
  // repeated; either way exactly one further poll succeeds.
  for (int round = 0; round < 20; ++round) {
    Event e(0, 0);
    std::thread waiter([&] { EXPECT_EQ(event_timedwait(e.get(), kReleaseTimeoutMs), 0); });
    ASSERT_TRUE(e.waitForWaiters(1));
    event_signal(e.get());
    event_signal(e.get());
    waiter.join();
    EXPECT_TRUE(releasedAtOnce(e.get())) << round;
    EXPECT_FALSE(releasedAtOnce(e.get())) << round;
  }
}

TEST(Event, PulseReleasesTheWaitersOfTheMoment) {
  Event manual(1, 0);
  std::atomic<int> released{0};
  std::vector<std::thread> waiters;
  for (int t = 0; t < 3; ++t) {
    waiters.emplace_back([&] {
      if (event_timedwait(manual.get(), kReleaseTimeoutMs) == 0) ++released;
    });
  }
  ASSERT_TRUE(manual.waitForWaiters(3));
  EXPECT_EQ(event_pulse(manual.get()), 0);
  for (auto& thread : waiters) thread.join();
  EXPECT_EQ(released.load(), 3);
  EXPECT_FALSE(releasedAtOnce(manual.get()));  // a pulse never leaves it signalled

  Event automatic(0, 0);
  released = 0;
  waiters.clear();
  for (int t = 0; t < 2; ++t) {
    waiters.emplace_back([&] {
      // The short limit lets the waiter that the pulse passes over end by itself, so that both
      // joins return.
      if (event_timedwait(automatic.get(), 300.0) == 0) ++released;
    });
  }
  ASSERT_TRUE(automatic.waitForWaiters(2));
  EXPECT_EQ(event_pulse(automatic.get()), 0);  // releases one of the two
  for (auto& thread : waiters) thread.join();
  EXPECT_EQ(released.load(), 1);
}

TEST(Event, ManualSignalReleasesEveryWaiter) {
  Event e(1, 0);
  std::atomic<int> released{0};
  std::vector<std::thread> waiters;
  for (int t = 0; t < 4; ++t) {
    waiters.emplace_back([&] {
      // This wait has no limit, so the joins below return only if the signal released all four.
      if (event_wait(e.get()) == 0) ++released;
    });
  }
  ASSERT_TRUE(e.waitForWaiters(4));
  EXPECT_EQ(event_signal(e.get()), 0);
  for (auto& thread : waiters) thread.join();
  EXPECT_EQ(released.load(), 4);
  EXPECT_TRUE(releasedAtOnce(e.get()));
}

}  // namespace
