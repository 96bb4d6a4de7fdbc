// VxTimeCounter.h - the clocks: the time counter (monotonic seconds as a
// double) and the current time of day (milliseconds since 1970 UTC).
//
// Only differences of the counter's values are meaningful; it never
// decreases. The current time follows the system's real-time clock, which may
// jump. Tests may install clocks of their own for both. Thread-safe and
// lock-free.
#pragma once

#include "w32_system/VxPlatformDefs.h"

// Seconds of the monotonic system clock (or of the installed test clock).
W32_API double VX_GetTimeCounter();

// The same seconds from the coarse monotonic clock (or the installed test
// clock): a few nanoseconds a call instead of tens, at the resolution of the
// kernel's tick (clock_getres of CLOCK_MONOTONIC_COARSE, a few milliseconds).
// For statistics summed over many short intervals, whose totals it gives
// within that resolution; not for timing one short interval.
W32_API double VX_GetCoarseTimeCounter();

// A clock: seconds, never decreasing.
using PFN_VxTimeCounter = double (*)();
// Installs `clock` (null: the system clock again); returns the previous one
// (null for the system clock).
W32_API PFN_VxTimeCounter VX_SetTimeCounterSource(PFN_VxTimeCounter clock);

// Milliseconds since 1970-01-01 00:00:00 UTC of the real-time clock (or of the
// installed test clock); the source of every "now" of the library.
W32_API __int64 VX_GetCurrentTimeMs();

// A current-time clock: milliseconds since 1970-01-01 00:00:00 UTC.
using PFN_VxCurrentTime = __int64 (*)();
// Installs `clock` (null: the real-time clock again); returns the previous one
// (null for the real-time clock).
W32_API PFN_VxCurrentTime VX_SetCurrentTimeSource(PFN_VxCurrentTime clock);
