// CVxTimeSpan.cpp - durations and calendar spans; arithmetic saturates at the
// limits of the 64-bit count.
#include "qdr_system/time/CVxTimeSpan.h"

#include "time/DateTimeInternal.h"

#include <climits>

using namespace qdr_internal::datetime;

namespace {

// Sums and products reach this in 128 bits, so the overflow is still visible here and becomes the
// nearer limit instead of wrapping.
int64_t saturate(__int128 v) {
  return v > INT64_MAX ? INT64_MAX : (v < INT64_MIN ? INT64_MIN : static_cast<int64_t>(v));
}

int clampToInt(int64_t v) { return v > INT_MAX ? INT_MAX : (v < INT_MIN ? INT_MIN : static_cast<int>(v)); }

// Negating INT_MIN overflows an int, so it gives INT_MAX; applying this twice to INT_MIN therefore
// does not give it back.
int negateInt(int v) { return v == INT_MIN ? INT_MAX : -v; }

}  // namespace

// The parts may be negative or exceed their usual range, since they are only summed: 1 hour and 90
// minutes give 9,000,000 ms. The first cast makes the whole expression 128-bit, so only the final
// total saturates.
CVxTimeSpan::CVxTimeSpan(int64_t hours, int64_t minutes, int64_t seconds, int64_t milliseconds)
    : m_ms(saturate(((static_cast<__int128>(hours) * 60 + minutes) * 60 + seconds) * kMsPerSecond + milliseconds)) {}

CVxTimeSpan CVxTimeSpan::Seconds(int64_t n) { return CVxTimeSpan(saturate(static_cast<__int128>(n) * kMsPerSecond)); }
CVxTimeSpan CVxTimeSpan::Minutes(int64_t n) { return CVxTimeSpan(saturate(static_cast<__int128>(n) * kMsPerMinute)); }
CVxTimeSpan CVxTimeSpan::Hours(int64_t n) { return CVxTimeSpan(saturate(static_cast<__int128>(n) * kMsPerHour)); }
CVxTimeSpan CVxTimeSpan::Days(int64_t n) { return CVxTimeSpan(saturate(static_cast<__int128>(n) * kMsPerDay)); }
CVxTimeSpan CVxTimeSpan::Weeks(int64_t n) { return CVxTimeSpan(saturate(static_cast<__int128>(n) * 7 * kMsPerDay)); }

// These getters give the whole span in one unit, not the part left over from the next larger one,
// and round toward zero: 25 hours give 25 from GetHours and 1 from GetDays, and -90 seconds give
// -1 minute.
int CVxTimeSpan::GetMinutes() const { return clampToInt(m_ms / kMsPerMinute); }
int CVxTimeSpan::GetHours() const { return clampToInt(m_ms / kMsPerHour); }
int CVxTimeSpan::GetDays() const { return clampToInt(m_ms / kMsPerDay); }
int CVxTimeSpan::GetWeeks() const { return clampToInt(m_ms / (7 * kMsPerDay)); }

// Compares magnitudes, so -5 s is longer than 3 s. The widening comes before the negation because
// INT64_MIN has no positive counterpart in 64 bits.
bool CVxTimeSpan::IsLongerThan(const CVxTimeSpan& other) const {
  const __int128 a = m_ms, b = other.m_ms;
  return (a < 0 ? -a : a) > (b < 0 ? -b : b);
}

CVxTimeSpan CVxTimeSpan::Abs() const { return CVxTimeSpan(m_ms < 0 ? saturate(-static_cast<__int128>(m_ms)) : m_ms); }
CVxTimeSpan CVxTimeSpan::Negate() const { return CVxTimeSpan(saturate(-static_cast<__int128>(m_ms))); }

CVxTimeSpan& CVxTimeSpan::Neg() {
  m_ms = saturate(-static_cast<__int128>(m_ms));
  return *this;
}

// Each step saturates on its own, so the order of calls matters near the limits: what an addition
// cuts off, a later subtraction does not restore.
CVxTimeSpan& CVxTimeSpan::Add(const CVxTimeSpan& other) {
  m_ms = saturate(static_cast<__int128>(m_ms) + other.m_ms);
  return *this;
}

CVxTimeSpan& CVxTimeSpan::Subtract(const CVxTimeSpan& other) {
  m_ms = saturate(static_cast<__int128>(m_ms) - other.m_ms);
  return *this;
}

CVxTimeSpan& CVxTimeSpan::Multiply(int factor) {
  m_ms = saturate(static_cast<__int128>(m_ms) * factor);
  return *this;
}

// The temporary copy is not const, so the call picks the modifying overload above and not this one
// again; the object itself stays unchanged.
CVxTimeSpan CVxTimeSpan::Add(const CVxTimeSpan& other) const { return CVxTimeSpan(*this).Add(other); }
CVxTimeSpan CVxTimeSpan::Subtract(const CVxTimeSpan& other) const { return CVxTimeSpan(*this).Subtract(other); }
CVxTimeSpan CVxTimeSpan::Multiply(int factor) const { return CVxTimeSpan(*this).Multiply(factor); }

CVxDateSpan CVxDateSpan::Negate() const {
  return CVxDateSpan(negateInt(m_years), negateInt(m_months), negateInt(m_weeks), negateInt(m_days));
}

CVxStringW CVxTimeSpan::Format(const char16_t* format) const {
  CVxStringW text;
  if (!format) {
    VX_REPORT(u"format==NULL", u"NULL format in CVxTimeSpan::Format");
    return text;
  }
  for (const char16_t* p = format; *p; ++p) {
    if (*p != u'%') {
      text += *p;
      continue;
    }
    // Steps onto the character after the percent sign, which may be the terminator.
    const char16_t specifier = *++p;
    switch (specifier) {
      case u'D': text.AppendFormat(u"%d", GetDays()); break;
      case u'E': text.AppendFormat(u"%d", GetWeeks()); break;
      case u'H': text.AppendFormat(u"%02d", GetHours()); break;
      case u'M': text.AppendFormat(u"%02d", GetMinutes()); break;
      // 32-bit numbers by the legacy "%ld" rule: the seconds and the count's
      // low 32 bits wrap as they always have.
      case u'S': text.AppendFormat(u"%02ld", static_cast<int>(static_cast<uint32_t>(GetSeconds()))); break;
      // Converting through uint32_t to int makes bit 31 the sign: a count of 2147483648 prints as
      // -2147483648.
      case u'l': text.AppendFormat(u"%03ld", static_cast<int>(static_cast<uint32_t>(m_ms))); break;
      case u'%': text += u'%'; break;
      // A lone percent sign at the end must return here, because the loop's own increment would
      // move past the terminator. The text built so far is kept.
      case u'\0': VX_REPORT(u"true", u"invalid format character"); return text;
      default:
        VX_REPORT(u"true", u"invalid format character");
        // An unknown specifier is kept without its percent sign: "%x" gives "x".
        text += specifier;
        break;
    }
  }
  return text;
}
