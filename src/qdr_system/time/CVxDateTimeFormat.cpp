// CVxDateTimeFormat.cpp - text forms of the date-time: the runtime's wcsftime
// inside the standard range, the library's own reading of the format outside
// it (and for milliseconds), the platform locale's date and time forms and
// the runtime locale's names.
#include "qdr_system/time/CVxDateTime.h"

#include "time/DateTimeInternal.h"
#include "w32_system/VxLocaleTime.h"

#include <cstring>
#include <string>

using namespace qdr_internal::datetime;

namespace {

// A width beyond this is taken as this: "%999999999d" must not build a
// gigabyte of padding.
constexpr int kMaxWidth = 64;

bool isFlagOrWidth(char16_t c) { return c == u' ' || c == u'+' || c == u'-' || (c >= u'0' && c <= u'9'); }

// The printf number format of one specifier: the defaults, or the collected
// flags and width in printf's order (flags, then a width of at most 64).
std::u16string numberFormat(std::u16string_view collected, char16_t specifier) {
  if (collected.empty())
    return specifier == u'Y' ? u"%04d" : (specifier == u'j' || specifier == u'l' ? u"%03d" : u"%02d");
  std::u16string flags;
  std::size_t i = 0;
  for (; i < collected.size() &&
         (collected[i] == u' ' || collected[i] == u'+' || collected[i] == u'-' || collected[i] == u'0');
       ++i) {
    if (flags.find(collected[i]) == std::u16string::npos) flags += collected[i];
  }
  // A count of 0 would read on past the view, into the specifier.
  const auto rest = static_cast<unsigned>(collected.size() - i);
  const auto width = rest == 0 ? 0 : static_cast<int>(readDigits(collected.data() + i, kMaxWidth, rest).value);
  std::u16string out = u"%" + flags;
  if (width > 0) {
    const std::string digits = std::to_string(width);
    out.append(digits.begin(), digits.end());
  }
  return out + u"d";
}

bool containsMilliseconds(const char16_t* format) {
  for (const char16_t* p = format; *p; ++p) {
    if (p[0] == u'%' && p[1] == u'l') return true;
  }
  return false;
}

// Writes `digits` decimal digits of value at out; returns the end.
char16_t* putDigits(char16_t* out, unsigned value, int digits) {
  for (int i = digits - 1; i >= 0; --i) {
    out[i] = static_cast<char16_t>(u'0' + value % 10);
    value /= 10;
  }
  return out + digits;
}

// The runtime path for the numeric specifiers that no locale changes
// (inside the standard range years have four digits): the text wcsftime
// gives, without its wide-text round trip. False for any other specifier,
// flag or modifier, and for a text that outgrows the buffer, which the
// runtime then formats.
bool formatNumericFields(const char16_t* format, const tm& f, CVxStringW& text) {
  constexpr std::ptrdiff_t kRoom = 256;
  constexpr std::ptrdiff_t kMaxField = 4;  // the widest specifier ("%Y")
  char16_t buffer[kRoom];
  char16_t* out = buffer;
  for (const char16_t* p = format; *p; ++p) {
    // Every write below is at most one field long: the room is checked for
    // each, whatever the format's length or mix.
    if (buffer + kRoom - out < kMaxField) return false;
    if (*p != u'%') {
      *out++ = *p;
      continue;
    }
    switch (*++p) {
      case u'Y': out = putDigits(out, static_cast<unsigned>(f.tm_year + 1900), 4); break;
      case u'y': out = putDigits(out, static_cast<unsigned>(f.tm_year % 100), 2); break;
      case u'm': out = putDigits(out, static_cast<unsigned>(f.tm_mon + 1), 2); break;
      case u'd': out = putDigits(out, static_cast<unsigned>(f.tm_mday), 2); break;
      case u'H': out = putDigits(out, static_cast<unsigned>(f.tm_hour), 2); break;
      case u'M': out = putDigits(out, static_cast<unsigned>(f.tm_min), 2); break;
      case u'S': out = putDigits(out, static_cast<unsigned>(f.tm_sec), 2); break;
      case u'j': out = putDigits(out, static_cast<unsigned>(f.tm_yday + 1), 3); break;
      case u'%': *out++ = u'%'; break;
      default: return false;
    }
  }
  text = CVxStringW(std::u16string(buffer, static_cast<std::size_t>(out - buffer)));
  return true;
}

CVxStringW runtimeFormat(const char16_t* format, const tm& fields) {
  CVxStringW text;
  if (formatNumericFields(format, fields, text)) return text;
  return wideStrftime(format, fields);
}

// The record of the platform's locale calls; false when the year does not
// fit its 16-bit field as a date it knows.
bool systemTimeOf(const CVxDateTime::Tm& t, bool withTime, SYSTEMTIME& st) {
  if (t.year < 1 || t.year > 65535) return false;
  st = SYSTEMTIME{};
  st.wYear = static_cast<std::uint16_t>(t.year);
  st.wMonth = static_cast<std::uint16_t>(t.mon + 1);
  st.wDay = t.mday;
  if (withTime) {
    st.wHour = t.hour;
    st.wMinute = t.min;
    st.wSecond = t.sec;
  }
  return true;
}

}  // namespace

CVxStringW CVxDateTime::Format(const char16_t* format, const TimeZone& tz) const {
  if (!format) {
    VX_REPORT(u"format==NULL", u"NULL format in CVxDateTime::Format");
    return CVxStringW();
  }
  if (!QDR_CHECK_VALID(*this)) return CVxStringW();
  if (!*format) return CVxStringW();
  if (IsInStdRange() && !containsMilliseconds(format)) {
    int64_t seconds = m_time / kMsPerSecond;
    tm fields{};
    if (tz.GetOffset() == localStandardOffset()) {
      if (!localTime(seconds, fields)) {
        VX_REPORT(u"tm==NULL", u"localtime() failed");
        return CVxStringW();
      }
      return runtimeFormat(format, fields);
    }
    seconds += tz.GetOffset();
    if (seconds >= 0) {
      if (!utcTime(seconds, fields)) {
        VX_REPORT(u"tm==NULL", u"gmtime() failed");
        return CVxStringW();
      }
      return runtimeFormat(format, fields);
    }
  }
  return FormatOwn(format, tz);
}

CVxStringW CVxDateTime::FormatOwn(const char16_t* format, const TimeZone& tz) const {
  Tm t = GetTm(tz);
  if (t.mon == Inv_Month) return CVxStringW();  // reported by GetTm
  // The clock structure of "%p", "%X" and "%Z": 1 January 1976 at t's time
  // of day, standard time (no zone text: the runtime names the standard
  // zone).
  tm clock{};
  clock.tm_year = 76;
  clock.tm_mday = 1;
  clock.tm_hour = t.hour;
  clock.tm_min = t.min;
  clock.tm_sec = t.sec;
  CVxStringW out;
  const char16_t* p = format;
  while (*p) {
    if (*p != u'%') {
      const char16_t* run = p;
      while (*p && *p != u'%') ++p;
      out.AddChars(run, static_cast<int>(p - run));
      continue;
    }
    ++p;
    const char16_t* collected = p;
    while (isFlagOrWidth(*p)) ++p;
    if (!*p) {
      VX_REPORT(u"true", u"missing format at the end of string");
      out += u'%';
      break;
    }
    const char16_t specifier = *p++;
    const std::u16string number =
        numberFormat(std::u16string_view(collected, static_cast<std::size_t>(p - 1 - collected)), specifier);
    auto appendNumber = [&out, &number](long long value) { out.AppendFormat(number.c_str(), static_cast<int>(value)); };
    switch (specifier) {
      case u'a':
      case u'A': out += GetWeekDayName(t.GetWeekDay(), specifier == u'a' ? Name_Abbr : Name_Full); break;
      case u'b':
      case u'B': out += GetMonthName(t.mon, specifier == u'b' ? Name_Abbr : Name_Full); break;
      case u'c':
      case u'x': {
        // glibc formats any year: the real one goes to the runtime.
        tm fields{};
        fields.tm_sec = t.sec;
        fields.tm_min = t.min;
        fields.tm_hour = t.hour;
        fields.tm_mday = t.mday;
        fields.tm_mon = t.mon;
        fields.tm_year = t.year - 1900;  // the own path's years stay far from the int limits
        fields.tm_wday = t.GetWeekDay();
        fields.tm_yday = daysBefore(t.year, t.mon) + t.mday - 1;
        out += wideStrftime(specifier == u'c' ? u"%c" : u"%x", fields);
        break;
      }
      case u'd': appendNumber(t.mday); break;
      case u'H': appendNumber(t.hour); break;
      case u'I': appendNumber(t.hour == 0 ? 12 : (t.hour > 12 ? t.hour - 12 : t.hour)); break;
      case u'j': appendNumber(daysBefore(t.year, t.mon) + t.mday); break;
      case u'l': appendNumber(t.msec); break;
      case u'm': appendNumber(t.mon + 1); break;
      case u'M': appendNumber(t.min); break;
      case u'p': out += wideStrftime(u"%p", clock); break;
      case u'S': appendNumber(t.sec); break;
      case u'U': appendNumber(GetWeekOfYear(Sunday_First, tz)); break;
      case u'W': appendNumber(GetWeekOfYear(Monday_First, tz)); break;
      case u'w': appendNumber(t.GetWeekDay()); break;
      case u'X': out += wideStrftime(u"%X", clock); break;
      case u'y': appendNumber(t.year - 100 * (t.year / 100)); break;
      case u'Y': appendNumber(t.year); break;
      case u'Z': out += wideStrftime(u"%Z", clock); break;
      case u'%': out += u'%'; break;
      default:
        VX_REPORT(u"true", u"unknown format specificator");
        out += specifier;
        break;
    }
  }
  return out;
}

CVxStringW CVxDateTime::FormatDate(const TimeZone& tz) const {
  const Tm t = GetTm(tz);
  if (t.mon == Inv_Month) return CVxStringW();  // reported by GetTm
  SYSTEMTIME st{};
  vxwchar date[81] = {};
  if (systemTimeOf(t, false, st) && VX_FormatLocaleDateTime(&st, date, 80, nullptr, 0) == VX_OK)
    return CVxStringW(date);
  vxwchar dateFormat[81] = {};
  if (VX_GetLocaleDateTimeFormat(dateFormat, 80, nullptr, 0) != VX_OK) return CVxStringW();
  return Format(dateFormat, tz);
}

CVxStringW CVxDateTime::FormatDateTime(const TimeZone& tz) const {
  const Tm t = GetTm(tz);
  if (t.mon == Inv_Month) return CVxStringW();
  SYSTEMTIME st{};
  const bool known = systemTimeOf(t, true, st);
  if (t.year == 9999 && t.mon == January && t.mday == 1) {
    vxwchar time[81] = {};
    if (known && VX_FormatLocaleDateTime(&st, nullptr, 0, time, 80) == VX_OK) return CVxStringW(time);
    vxwchar timeFormat[81] = {};
    if (VX_GetLocaleDateTimeFormat(nullptr, 0, timeFormat, 80) != VX_OK) return CVxStringW();
    return Format(timeFormat, tz);
  }
  if (t.hour == 0 && t.min == 0 && t.sec == 0) return FormatDate(tz);
  vxwchar date[165] = {};
  vxwchar time[81] = {};
  if (known && VX_FormatLocaleDateTime(&st, date, 80, time, 80) == VX_OK) {
    CVxStringW out(date);
    out += u"  ";
    out += time;
    return out;
  }
  vxwchar dateFormat[81] = {};
  vxwchar timeFormat[81] = {};
  if (VX_GetLocaleDateTimeFormat(dateFormat, 80, timeFormat, 80) != VX_OK) return CVxStringW();
  CVxStringW both(dateFormat);
  both += u"  ";
  both += timeFormat;
  return Format(both.GetString(), tz);
}

namespace {

// A date's fields for the runtime's names (1976 and 1999 are plain years).
tm nameFields(int year, int mon, int mday, int hour) {
  tm fields{};
  fields.tm_year = year - 1900;
  fields.tm_mon = mon;
  fields.tm_mday = mday;
  fields.tm_hour = hour;
  fields.tm_yday = daysBefore(year, mon) + mday - 1;
  fields.tm_wday = weekDayOfDayNumber(dayNumber(mday, mon, year));
  fields.tm_isdst = -1;
  return fields;
}

}  // namespace

CVxStringW CVxDateTime::GetMonthName(Month month, NameFlags flags) {
  if (month < January || month > December) {
    VX_REPORT(u"month == Inv_Month", u"invalid month");
    return CVxStringW();
  }
  return wideStrftime(flags == Name_Abbr ? u"%b" : u"%B", nameFields(1976, month, 1, 0));
}

CVxStringW CVxDateTime::GetWeekDayName(WeekDay weekday, NameFlags flags) {
  if (weekday < Sunday || weekday > Saturday) {
    VX_REPORT(u"wday == Inv_WeekDay", u"invalid weekday");
    return CVxStringW();
  }
  // 28 November 1999 was a Sunday.
  return wideStrftime(flags == Name_Abbr ? u"%a" : u"%A", nameFields(1999, November, 28 + weekday, 0));
}

void qdr_internal::datetime::amPmTexts(CVxStringW* am, CVxStringW* pm, bool reportEmpty) {
  if (am) *am = wideStrftime(u"%p", nameFields(1976, CVxDateTime::January, 1, 0), reportEmpty);
  if (pm) *pm = wideStrftime(u"%p", nameFields(1976, CVxDateTime::January, 1, 13), reportEmpty);
}

void CVxDateTime::GetAmPmStrings(CVxStringW* am, CVxStringW* pm) { amPmTexts(am, pm, true); }
