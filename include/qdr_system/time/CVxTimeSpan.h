// CVxTimeSpan.h - exact durations (CVxTimeSpan, milliseconds) and calendar
// spans (CVxDateSpan: years, months, weeks, days) for CVxDateTime arithmetic.
//
// Both are plain values without locks. Arithmetic on a CVxTimeSpan saturates
// at the limits of its signed 64-bit count instead of wrapping, and its
// 32-bit getters clamp to the int range.
#pragma once

#include "qdr_system/core/VxDefs.h"
#include "qdr_system/strings/CVxStringW.h"

#include <cstdint>

class QDR_API CVxTimeSpan {
 public:
  // Leaves the count unset: assign a span before reading it.
  CVxTimeSpan() {}
  CVxTimeSpan(const int64_t& milliseconds) : m_ms(milliseconds) {}
  // ((hours * 60 + minutes) * 60 + seconds) * 1000 + milliseconds.
  CVxTimeSpan(int64_t hours, int64_t minutes, int64_t seconds, int64_t milliseconds);

  static CVxTimeSpan Millisecond() { return CVxTimeSpan(int64_t{1}); }
  static CVxTimeSpan Second() { return CVxTimeSpan(int64_t{1000}); }
  static CVxTimeSpan Minute() { return CVxTimeSpan(int64_t{60'000}); }
  static CVxTimeSpan Hour() { return CVxTimeSpan(int64_t{3'600'000}); }
  static CVxTimeSpan Day() { return CVxTimeSpan(int64_t{86'400'000}); }
  static CVxTimeSpan Week() { return CVxTimeSpan(int64_t{604'800'000}); }
  static CVxTimeSpan Milliseconds(int64_t n) { return CVxTimeSpan(n); }
  static CVxTimeSpan Seconds(int64_t n);
  static CVxTimeSpan Minutes(int64_t n);
  static CVxTimeSpan Hours(int64_t n);
  static CVxTimeSpan Days(int64_t n);
  static CVxTimeSpan Weeks(int64_t n);

  int64_t GetValue() const { return m_ms; }
  int64_t GetMilliseconds() const { return m_ms; }
  // Truncated toward zero.
  int64_t GetSeconds() const { return m_ms / 1000; }
  // Truncated toward zero and clamped to the int range.
  int GetMinutes() const;
  int GetHours() const;
  int GetDays() const;
  int GetWeeks() const;

  bool IsNull() const { return m_ms == 0; }
  bool IsPositive() const { return m_ms > 0; }
  bool IsNegative() const { return m_ms < 0; }
  // True when the count is not 0 (the opposite of IsNull).
  bool operator!() const { return m_ms != 0; }
  bool IsEqualTo(const CVxTimeSpan& other) const { return m_ms == other.m_ms; }
  // Compares lengths (absolute counts).
  bool IsLongerThan(const CVxTimeSpan& other) const;
  // Not IsLongerThan: spans of equal length count as shorter.
  bool IsShorterThan(const CVxTimeSpan& other) const { return !IsLongerThan(other); }

  CVxTimeSpan Abs() const;
  CVxTimeSpan Negate() const;
  // Negate in place.
  CVxTimeSpan& Neg();
  CVxTimeSpan& operator-() { return Neg(); }

  CVxTimeSpan& Add(const CVxTimeSpan& other);
  CVxTimeSpan& operator+=(const CVxTimeSpan& other) { return Add(other); }
  CVxTimeSpan& Subtract(const CVxTimeSpan& other);
  CVxTimeSpan& operator-=(const CVxTimeSpan& other) { return Subtract(other); }
  CVxTimeSpan& Multiply(int factor);
  CVxTimeSpan& operator*=(int factor) { return Multiply(factor); }
  CVxTimeSpan Add(const CVxTimeSpan& other) const;
  CVxTimeSpan Subtract(const CVxTimeSpan& other) const;
  CVxTimeSpan Multiply(int factor) const;

  // Totals of the span by a small format of its own, never remainders:
  // "%D" days, "%E" weeks, "%H" hours and "%M" minutes (two digits at
  // least), "%S" seconds (two digits; a 32-bit number), "%l" the count's low
  // 32 bits (three digits), "%%". "%H:%M" of 90 minutes is "01:90". Another
  // specifier is reported and appended as it is; a "%" at the end is reported
  // and ends the text; a null format is reported and gives "".
  CVxStringW Format(const char16_t* format) const;

 private:
  int64_t m_ms;
};

// A calendar span: added field by field to a local broken-down time.
class QDR_API CVxDateSpan {
 public:
  CVxDateSpan(int years = 0, int months = 0, int weeks = 0, int days = 0)
      : m_years(years), m_months(months), m_weeks(weeks), m_days(days) {}

  int GetYears() const { return m_years; }
  int GetMonths() const { return m_months; }
  int GetWeeks() const { return m_weeks; }
  // weeks * 7 + days, in 64 bits so that no span overflows.
  int64_t GetTotalDays() const { return int64_t{m_weeks} * 7 + m_days; }
  // All four fields negated (INT_MIN becomes INT_MAX).
  CVxDateSpan Negate() const;

 private:
  int m_years;
  int m_months;
  int m_weeks;
  int m_days;
};
