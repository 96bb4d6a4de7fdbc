// SVxND_TimeUtils.h - time values (delays, intervals, durations) held as a
// double in one of four units, with their conversions, the choice of a unit,
// and their text forms: reading what a user typed («1:30», «90 s», «1,5 min»,
// the translated "No Delay") and writing a number or a clock text (h:mm:ss,
// m:ss), with or without the translated unit word.
//
// What a caller must know:
// - Units: 0 milliseconds, 1 seconds, 2 minutes, 3 hours. The text functions
//   also take the unit ids 14-17 of VxUnits.h (hours .. milliseconds).
// - Numbers are read and written in the "C" locale whatever the host set.
// - The text functions write at most size - 1 units and a NUL into the
//   caller's buffer (nothing for a null buffer or size 0). They accept a value
//   from 0 to 3.1556952e13 (a millennium in milliseconds, whatever the unit);
//   any other value (NaN too) is written as a trace line and gives «???» (or
//   zeros for TimeDoubleToTimeStringWithoutUnit).
// - The unit words are translated for this source file; the pointers stay
//   valid while the translation catalogs stay installed.
// - No state of its own, no locks.
#pragma once

#include "qdr_system/core/VxDefs.h"

struct QDR_API SVxND_TimeUtils {
  // value * milliseconds per unit (an unknown unit counts as milliseconds).
  static double ConvertToMSec(double value, unsigned unit);
  // value / milliseconds per unit (an unknown unit counts as milliseconds).
  static double ConvertFromMSec(double valueMs, unsigned unit);
  // As ConvertFromMSec for the units 1-3; any other unit leaves the value.
  static double ConvertToRightUnit(double valueMs, unsigned unit);
  // The unit id of VxUnits.h (17, 16, 15, 14); 10 for an unknown unit.
  static int ConvertUnitToStdUnit(unsigned unit);
  // The largest unit that keeps |value| at or above 1 (0 below 1000 ms).
  static unsigned GetBestTimeUnit(double valueMs);
  // The translated word of the unit ("msec", "sec", "min", "hour(s)"); null
  // for a unit above 3.
  static const vxwchar* GetUnit(unsigned unit);

  // Reads a time from `text` (h:m:s, h:m or a number, then an optional unit
  // word); the translated "No Acquisition" gives -1, "No Delay" and "No Wait"
  // give 0. Without a colon, the commas of the text are replaced by points in
  // the caller's buffer. An h:m:s text sets the unit to seconds, a unit word
  // to its unit; otherwise the unit stays. Text without a number reads as 0;
  // a null text as an empty one. The last argument is not used.
  static void ParseTimeString(vxwchar* text, double& value, unsigned& unit, int reserved);

  // The value as a plain number ("%.*f" with `decimals`), or as h:mm:ss for
  // unit 3 and m:ss for unit 2, rounded to the second (hours wider than 2
  // digits are written in full). `info` only appears in the trace line.
  static void TimeDoubleToTimeStringWithoutUnit(vxwchar* buffer, unsigned __int64 size, double value, unsigned unit,
                                                int info, int decimals);
  // As above without leading blanks, trailing zeros of a decimal fraction and
  // trailing ":00" groups, then " " and the translated unit word: «1.5 sec»,
  // «1:30 hour(s)», «2 sec».
  static void TimeDoubleToTimeString(vxwchar* buffer, unsigned __int64 size, double value, unsigned unit, int info,
                                     int decimals);
  // The full clock or number text followed by the unit word, nothing trimmed:
  // « 1:30:00 hour(s)», «1.50 sec».
  static void TimeDoubleToTimeStringHMS(vxwchar* buffer, unsigned __int64 size, double value, unsigned unit, int info,
                                        int decimals);
};
