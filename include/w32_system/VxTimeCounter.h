// VxTimeCounter.h - the time counter: monotonic seconds as a double.
//
// Only differences of its values are meaningful; it never decreases. Tests may
// install a clock of their own. Thread-safe and lock-free.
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
