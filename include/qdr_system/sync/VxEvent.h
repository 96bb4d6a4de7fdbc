// VxEvent.h - signalling events in the manner of operating-system events,
// over one POSIX mutex and one condition variable per event.
//
// An event is manual-reset (a signal releases every waiter until event_reset)
// or auto-reset (a signal releases one waiter, or stays set for the next one
// when nobody waits). A signal or pulse may carry one 32-bit information value
// to the waiter (VX_EVENT_INFO_NONE when it carried none).
//
// What a caller must know:
// - The caller owns the event_t memory; event_destroy must not run while a
//   thread uses the event.
// - Every function returns 0 for success and -1 for failure, with errno set to
//   the threads call's error number (ETIMEDOUT for a timed wait that ran out);
//   event_initA/W return the threads call's own result instead.
// - Waits end only when the event releases them or, for event_timedwait, at
//   the deadline (measured on the monotonic clock); a spurious wake-up is not
//   an event.
// - Any number of threads may signal, pulse, reset and wait at once.
#pragma once

#include "qdr_system/core/VxDefs.h"

#include <pthread.h>

// The information value "none".
inline constexpr unsigned int VX_EVENT_INFO_NONE = 0x80000000u;

extern "C" {

struct event_t {
  pthread_mutex_t mutex;  // guards every field below
  pthread_cond_t condition;
  int manualReset;    // 1 = manual-reset, 0 = auto-reset
  int signalled;      // 1 = signalled
  int waiters;        // threads inside a wait now
  unsigned int info;  // information value of the last signal or pulse that carried one
  int infoValid;      // 1 when info holds such a value
  // Bookkeeping of the waits (not part of the caller's view):
  int releases;             // auto-reset: waiters released by a signal or pulse that have not yet left
  unsigned int generation;  // manual-reset: grows with every signal and pulse; releases the waits begun before
};

// Makes the event. `name` is not used (events are never shared by name);
// `reserved` is not used either. `mutexAttributes` (may be null) is given to
// the mutex; the condition variable takes its default attributes. Returns
// -1 for a null event, else the first non-zero result of pthread_cond_init
// and pthread_mutex_init, else 0.
QDR_API int event_initA(event_t* event, int manualReset, int initialState, void* reserved, const char* name,
                        const pthread_mutexattr_t* mutexAttributes);
QDR_API int event_initW(event_t* event, int manualReset, int initialState, void* reserved, const char16_t* name,
                        const pthread_mutexattr_t* mutexAttributes);
// Destroys the mutex, then the condition (both are tried); -1 when either fails.
QDR_API int event_destroy(event_t* event);
QDR_API int event_signal(event_t* event);
QDR_API int event_signal_info(event_t* event, unsigned int info);
// Releases the threads waiting now (all of them, or one for an auto-reset
// event); the event is not signalled afterwards.
QDR_API int event_pulse(event_t* event);
QDR_API int event_pulse_info(event_t* event, unsigned int info);
QDR_API int event_reset(event_t* event);
QDR_API int event_wait(event_t* event);
// As event_wait; writes the information value (or VX_EVENT_INFO_NONE) through
// the optional pointer.
QDR_API int event_wait_info(event_t* event, unsigned int* info);
// Waits at most `milliseconds` (a negative or NaN value waits not at all);
// -1 with errno ETIMEDOUT when the time ran out.
QDR_API int event_timedwait(event_t* event, double milliseconds);

}  // extern "C"
