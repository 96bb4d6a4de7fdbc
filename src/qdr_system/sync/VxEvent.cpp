// VxEvent.cpp - the m_event* functions.
//
// Waits loop on their condition: an auto-reset waiter leaves when a signal or
// pulse handed it a release (or the event is signalled), a manual-reset waiter
// when the event is signalled or the generation moved on (a signal or pulse
// since the wait began). So a spurious wake-up is no event, and a signal that
// finds every waiter already released stays set for the next wait instead of
// being lost.
#include "qdr_system/sync/VxEvent.h"

#include <cerrno>
#include <cmath>
#include <ctime>

namespace {

constexpr double kMaxTimeoutMs = 1e12;  // about 31 years: keeps the deadline arithmetic in range

// Holds the event's mutex; keeps the error number of a failed threads call and
// puts it into errno only after the mutex is released.
class EventLock {
 public:
  explicit EventLock(event_t* event) : m_event(event), m_locked(pthread_mutex_lock(&event->mutex) == 0) {}
  ~EventLock() {
    if (!m_locked) return;
    pthread_mutex_unlock(&m_event->mutex);
    if (m_error != 0) errno = m_error;
  }
  EventLock(const EventLock&) = delete;
  EventLock& operator=(const EventLock&) = delete;

  bool locked() const { return m_locked; }
  // Records a failed threads call's error number; returns -1.
  int fail(int error) {
    m_error = error;
    return -1;
  }

 private:
  event_t* m_event;
  bool m_locked;
  int m_error = 0;
};

void storeInfo(event_t* event, bool withInfo, unsigned int info) {
  event->infoValid = withInfo ? 1 : 0;
  if (withInfo) event->info = info;
}

// Waiters that no signal or pulse has released yet.
int unreleasedWaiters(const event_t* event) { return event->waiters - event->releases; }

// Manual-reset: releases every wait begun before now.
int releaseAll(event_t* event, EventLock& lock) {
  ++event->generation;
  const int rc = pthread_cond_broadcast(&event->condition);
  return rc != 0 ? lock.fail(rc) : 0;
}

// Auto-reset: hands one waiter that nothing released yet its release.
int releaseOne(event_t* event, EventLock& lock) {
  ++event->releases;
  const int rc = pthread_cond_signal(&event->condition);
  if (rc == 0) return 0;
  --event->releases;
  return lock.fail(rc);
}

int signalEvent(event_t* event, bool withInfo, unsigned int info) {
  if (event == nullptr) return -1;
  EventLock lock(event);
  if (!lock.locked()) return -1;
  int result = 0;
  if (event->manualReset != 0) {
    event->signalled = 1;
    result = releaseAll(event, lock);
  } else if (unreleasedWaiters(event) > 0) {
    result = releaseOne(event, lock);
  } else {
    event->signalled = 1;  // nobody to release now: kept for the next wait
  }
  storeInfo(event, withInfo, info);
  return result;
}

int pulseEvent(event_t* event, bool withInfo, unsigned int info) {
  if (event == nullptr) return -1;
  EventLock lock(event);
  if (!lock.locked()) return -1;
  int result = 0;
  if (event->manualReset != 0) {
    result = releaseAll(event, lock);
  } else if (unreleasedWaiters(event) > 0) {
    result = releaseOne(event, lock);
  }
  event->signalled = 0;
  storeInfo(event, withInfo, info);
  return result;
}

// Takes what releases this waiter, when something does.
bool takeRelease(event_t* event, unsigned int startGeneration) {
  if (event->manualReset != 0) return event->signalled != 0 || event->generation != startGeneration;
  if (event->releases > 0) {
    --event->releases;
    return true;
  }
  if (event->signalled != 0) {
    event->signalled = 0;
    return true;
  }
  return false;
}

timespec deadlineAfter(double milliseconds) {
  if (!(milliseconds > 0)) milliseconds = 0;  // negative and NaN: no waiting
  if (milliseconds > kMaxTimeoutMs) milliseconds = kMaxTimeoutMs;
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const long long nanoseconds = std::llround(milliseconds * 1e6);
  timespec deadline{};
  deadline.tv_sec = now.tv_sec + static_cast<time_t>(nanoseconds / 1000000000LL);
  long nsec = now.tv_nsec + static_cast<long>(nanoseconds % 1000000000LL);
  if (nsec >= 1000000000L) {
    nsec -= 1000000000L;
    ++deadline.tv_sec;
  }
  deadline.tv_nsec = nsec;
  return deadline;
}

// The one wait: without a deadline until released, with one until released
// or the deadline passed.
int waitEvent(event_t* event, const timespec* deadline, unsigned int* info) {
  if (event == nullptr) return -1;
  EventLock lock(event);
  if (!lock.locked()) return -1;
  int result = 0;
  if (event->signalled != 0) {
    if (event->manualReset == 0) event->signalled = 0;
  } else {
    const unsigned int startGeneration = event->generation;
    ++event->waiters;
    while (!takeRelease(event, startGeneration)) {
      const int rc = deadline != nullptr
                         ? pthread_cond_clockwait(&event->condition, &event->mutex, CLOCK_MONOTONIC, deadline)
                         : pthread_cond_wait(&event->condition, &event->mutex);
      if (rc == 0) continue;
      if (!takeRelease(event, startGeneration)) result = lock.fail(rc);  // a release at the deadline still counts
      break;
    }
    --event->waiters;
  }
  if (info != nullptr) *info = event->infoValid != 0 ? event->info : VX_EVENT_INFO_NONE;
  return result;
}

int initEvent(event_t* event, int manualReset, int initialState, const pthread_mutexattr_t* mutexAttributes) {
  if (event == nullptr) return -1;
  event->manualReset = manualReset;
  event->signalled = initialState;
  event->waiters = 0;
  event->info = VX_EVENT_INFO_NONE;
  event->infoValid = 0;
  event->releases = 0;
  event->generation = 0;
  // A mutex attribute is no condition attribute: the condition takes its defaults.
  int rc = pthread_cond_init(&event->condition, nullptr);
  if (rc != 0) return rc;
  rc = pthread_mutex_init(&event->mutex, mutexAttributes);
  if (rc != 0) pthread_cond_destroy(&event->condition);
  return rc;
}

}  // namespace

extern "C" {

int event_initA(event_t* event, int manualReset, int initialState, void*, const char*,
                const pthread_mutexattr_t* mutexAttributes) {
  return initEvent(event, manualReset, initialState, mutexAttributes);
}

int event_initW(event_t* event, int manualReset, int initialState, void*, const char16_t*,
                const pthread_mutexattr_t* mutexAttributes) {
  return initEvent(event, manualReset, initialState, mutexAttributes);
}

int event_destroy(event_t* event) {
  if (event == nullptr) return -1;
  const int mutexResult = pthread_mutex_destroy(&event->mutex);
  const int conditionResult = pthread_cond_destroy(&event->condition);
  if (mutexResult != 0 || conditionResult != 0) {
    errno = mutexResult != 0 ? mutexResult : conditionResult;
    return -1;
  }
  return 0;
}

int event_signal(event_t* event) { return signalEvent(event, false, 0); }
int event_signal_info(event_t* event, unsigned int info) { return signalEvent(event, true, info); }
int event_pulse(event_t* event) { return pulseEvent(event, false, 0); }
int event_pulse_info(event_t* event, unsigned int info) { return pulseEvent(event, true, info); }

int event_reset(event_t* event) {
  if (event == nullptr) return -1;
  EventLock lock(event);
  if (!lock.locked()) return -1;
  event->signalled = 0;
  event->infoValid = 0;
  return 0;
}

int event_wait(event_t* event) { return waitEvent(event, nullptr, nullptr); }
int event_wait_info(event_t* event, unsigned int* info) { return waitEvent(event, nullptr, info); }

int event_timedwait(event_t* event, double milliseconds) {
  const timespec deadline = deadlineAfter(milliseconds);
  return waitEvent(event, &deadline, nullptr);
}

}  // extern "C"
