// CVxDateTimeParse.cpp - reading date-times from UTF-16 text: the strptime-
// like format walker, the ISO and locale forms, time and free-form dates,
// and RFC 822.
#include "qdr_system/time/CVxDateTime.h"

#include "qdr_system/intl/CVxLocale.h"
#include "qdr_system/strings/CVxStringTokenizer.h"
#include "time/DateTimeInternal.h"
#include "w32_system/VxLocaleTime.h"

#include <cwctype>
#include <string>

using namespace qdr_internal::datetime;

namespace {

// The translation unit of the relative words.
constexpr const char* kTranslationUnit = "time\\VxDateTime";

// The blank and the five control characters from tab to carriage return. The format walk and the
// skipping in the text share this test, so both sides agree on what white space is.
bool isSpace(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }
// The bound keeps surrogate halves, and everything above them, away from iswalpha, whose answer
// depends on the runtime's current locale.
bool isLetter(char16_t c) { return c < 0xD800 && std::iswalpha(static_cast<wint_t>(c)) != 0; }

// At least one and at most `width` digits (all of them for width 0), read
// from the slice itself: no white space, no sign. False when there is no
// digit or the number does not fit 32 bits.
bool readNumber(const char16_t*& p, unsigned width, uint32_t& value) {
  // The cap lies one above the largest 32-bit value, so a number that is too large ends up above
  // UINT32_MAX and can be told from UINT32_MAX itself. p moves on success alone.
  const DigitRun run = readDigits(p, uint64_t{UINT32_MAX} + 1, width);
  if (run.count == 0 || run.value > UINT32_MAX) return false;
  p += run.count;
  value = static_cast<uint32_t>(run.value);
  return true;
}

std::size_t wordLength(const char16_t* p) {
  // The terminating zero is not a letter, so the count stops at the end of the text.
  std::size_t n = 0;
  while (isLetter(p[n])) ++n;
  return n;
}

bool sameWord(const char16_t* p, std::size_t length, const CVxStringW& name) {
  // An empty name is refused first: in a locale without such a text it would otherwise equal a
  // word of length 0 and match anywhere.
  return !name.IsEmpty() && CVxStringW(std::u16string(p, length)).CompareNoCase(name.GetString()) == 0;
}

// The text begins with the word (ignoring case over the word's length).
bool beginsWith(const char16_t* text, const char16_t* word) {
  const CVxStringW w(word);
  // An empty translation would be a prefix of every text.
  if (w.IsEmpty()) return false;
  // Stops at the end of the text, so a text shorter than the word gives n below the word's length
  // and no match. The character after the word is not looked at.
  std::size_t n = 0;
  while (n < w.GetLength() && text[n]) ++n;
  return n == w.GetLength() && CVxStringW(std::u16string(text, n)).CompareNoCase(w.GetString()) == 0;
}

// Two-digit years: the current century, or the one before for a year ahead.
int centuryYear(unsigned n) {
  // When the call returns kCurrentYear itself there is no year to take a century from, and the
  // number is passed back unchanged. With a current year of 2024, 24 becomes 2024 and 25 becomes
  // 1925.
  const int current = CVxDateTime::GetCurrentYear();
  if (current == CVxDateTime::kCurrentYear) return static_cast<int>(n);
  const int year = 100 * (current / 100) + static_cast<int>(n);
  return static_cast<int>(n) > current % 100 ? year - 100 : year;
}

// What a format walk has read.
struct Fields {
  // Each flag tells ParseFormat whether the text gave that field or the base date has to supply
  // it. A field whose flag is false holds no information, even though its value is 0.
  bool hasHour = false, hasMinute = false, hasSecond = false, hasYear = false, hasMonth = false, hasDay = false,
       hasYearDay = false, twelveHour = false, pm = false;
  // The month counts from 0 and the day of the year from 1. With twelveHour set, hour is 0 to 11
  // and the 12 for pm is still to be added.
  int hour = 0, minute = 0, second = 0, year = 0, month = 0, day = 0, yearDay = 0;
};

// The first alternative that matches, parsed on its own; the named fields
// come from the temporary's local time.
const char16_t* subFormat(const char16_t* text, std::initializer_list<const char16_t*> formats, bool date, bool time,
                          Fields& f) {
  // Each alternative starts again at the same text and writes to its own temporary, so a failed
  // one leaves f as it was. The recursion through ParseFormat ends because these formats lead down
  // to plain numeric and name fields; a list must not contain the specifier it is expanding.
  for (const char16_t* format : formats) {
    CVxDateTime temporary;
    const char16_t* end = temporary.ParseFormat(text, format, CVxDateTime(), false, false);
    if (!end) continue;
    const CVxDateTime::Tm t = temporary.GetTm();
    if (date) {
      f.year = t.year;
      f.month = t.mon;
      f.day = t.mday;
      f.hasYear = f.hasMonth = f.hasDay = true;
    }
    if (time) {
      f.hour = t.hour;
      f.minute = t.min;
      f.second = t.sec;
      f.hasHour = f.hasMinute = f.hasSecond = true;
      // The temporary's hour is already on the 24-hour clock. Left set, twelveHour could make
      // ParseFormat add 12 a second time.
      f.twelveHour = false;
    }
    return end;
  }
  return nullptr;
}

// The index of the list's name that is the token, ignoring case; -1 when none is.
int nameOfToken(const CVxStringW& token, int count, CVxStringW (*name)(int)) {
  for (int i = 0; i < count; ++i) {
    const CVxStringW n = name(i);
    // A name that could not be had comes back empty and is passed over, so it cannot match an
    // empty token.
    if (!n.IsEmpty() && token.CompareNoCase(n.GetString()) == 0) return i;
  }
  return -1;
}

// A name of the list, whole word and ignoring case; its index or -1.
int nameIndex(const char16_t*& p, int count, CVxStringW (*name)(int)) {
  // The whole run of letters is taken before comparing, so "Mayor" is not read as "May" with a
  // rest. p stays in place when no name matches.
  const std::size_t length = wordLength(p);
  if (length == 0) return -1;
  const int i = nameOfToken(CVxStringW(std::u16string(p, length)), count, name);
  if (i >= 0) p += length;
  return i;
}

// These four adapters give the name getters the one signature that nameOfToken takes. Index 0 is
// Sunday for the week days and January for the months.
CVxStringW fullWeekDay(int i) {
  return CVxDateTime::GetWeekDayName(static_cast<CVxDateTime::WeekDay>(i), CVxDateTime::Name_Full);
}
CVxStringW abbrWeekDay(int i) {
  return CVxDateTime::GetWeekDayName(static_cast<CVxDateTime::WeekDay>(i), CVxDateTime::Name_Abbr);
}
CVxStringW fullMonth(int i) {
  return CVxDateTime::GetMonthName(static_cast<CVxDateTime::Month>(i), CVxDateTime::Name_Full);
}
CVxStringW abbrMonth(int i) {
  return CVxDateTime::GetMonthName(static_cast<CVxDateTime::Month>(i), CVxDateTime::Name_Abbr);
}

// One walk of the format over the text; null at the first mismatch.
const char16_t* walkFormat(const char16_t* p, const char16_t* format, Fields& f) {
  // On a mismatch f may be partly filled, so the caller has to discard it. Text left over after
  // the format's end is no mismatch: the returned pointer shows where reading stopped.
  for (const char16_t* q = format; *q; ++q) {
    // White space in the format matches any amount in the text, including none.
    if (isSpace(*q)) {
      while (isSpace(*p)) ++p;
      continue;
    }
    if (*q != u'%') {
      // Literal characters have to match exactly, case included.
      if (*p != *q) return nullptr;
      ++p;
      continue;
    }
    ++q;
    if (*q == u'-') ++q;                  // "no padding": numbers take their digits anyway
    constexpr unsigned kMaxWidth = 1000;  // a longer width reads no more digits
    // A width limits how many digits a field takes; without one it takes the whole run. "%H%M"
    // fails on "1030" because the hour reads 1030, while "%2H%2M" reads 10 and 30.
    const DigitRun widthRun = readDigits(q, kMaxWidth);
    q += widthRun.count;
    const auto width = static_cast<unsigned>(widthRun.value);
    if (!*q) {
      VX_REPORT(u"true", u"unexpected format end");
      return nullptr;
    }
    uint32_t n = 0;
    // p has already moved when the range check fails. That does no harm, as each caller then gives
    // up the whole walk.
    const auto number = [&](uint32_t low, uint32_t high) { return readNumber(p, width, n) && n >= low && n <= high; };
    // The plain numeric fields: range and where the number goes (a week day
    // is read and not kept).
    static constexpr struct {
      char16_t specifier;
      uint32_t low, high;
      int Fields::*value;
      bool Fields::*read;
    } kPlain[] = {
        {u'd', 1, 31, &Fields::day, &Fields::hasDay},          {u'H', 0, 23, &Fields::hour, &Fields::hasHour},
        {u'j', 1, 366, &Fields::yearDay, &Fields::hasYearDay}, {u'M', 0, 59, &Fields::minute, &Fields::hasMinute},
        {u'S', 0, 61, &Fields::second, &Fields::hasSecond},    {u'w', 0, 6, nullptr, nullptr}};
    bool handled = false;
    for (const auto& field : kPlain) {
      if (field.specifier != *q) continue;
      if (!number(field.low, field.high)) return nullptr;
      // The week day of "%w" has no target: its number is checked for range and then dropped.
      if (field.value) {
        f.*field.value = static_cast<int>(n);
        f.*field.read = true;
      }
      // The last hour specifier decides: after "%H" a "%p" in the same format no longer changes
      // the hour.
      if (*q == u'H') f.twelveHour = false;
      handled = true;
      break;
    }
    if (handled) continue;
    switch (*q) {
      case u'%':
        if (*p != u'%') return nullptr;
        ++p;
        break;
      case u'a':
        // The name must be a known week day, but it is not compared with the date that the other
        // fields form.
        if (nameIndex(p, 7, abbrWeekDay) < 0) return nullptr;
        break;
      case u'A':
        if (nameIndex(p, 7, fullWeekDay) < 0) return nullptr;
        break;
      case u'b':
      case u'B': {
        const int month = nameIndex(p, 12, *q == u'b' ? abbrMonth : fullMonth);
        if (month < 0) return nullptr;
        f.month = month;
        f.hasMonth = true;
        break;
      }
      case u'c':
        // The fixed order with the month's name comes first, then the two orders of "%x" and "%X",
        // which lead back into this function with simpler formats.
        p = subFormat(p, {u"%a %b %d %H:%M:%S %Y", u"%x %X", u"%X %x"}, true, true, f);
        if (!p) return nullptr;
        break;
      case u'I':
        if (!number(1, 12)) return nullptr;
        // 12 becomes 0, so that adding 12 for pm is right for every hour: 12 am gives 0, 12 pm
        // gives 12 and 7 pm gives 19. The addition waits until ParseFormat, because "%p" may stand
        // before or after "%I".
        f.hour = static_cast<int>(n % 12);
        f.hasHour = true;
        f.twelveHour = true;
        break;
      case u'm':
        if (!number(1, 12)) return nullptr;
        f.month = static_cast<int>(n) - 1;
        f.hasMonth = true;
        break;
      case u'p': {
        const std::size_t length = wordLength(p);
        CVxStringW am, pm;
        // Both texts may be empty in some locales. sameWord then refuses both, and the format does
        // not match.
        CVxDateTime::GetAmPmStrings(&am, &pm);
        if (sameWord(p, length, pm)) {
          f.pm = true;
        } else if (!sameWord(p, length, am)) {
          return nullptr;
        }
        p += length;
        break;
      }
      case u'r':
        p = subFormat(p, {u"%I:%M:%S %p"}, false, true, f);
        if (!p) return nullptr;
        break;
      case u'R': {
        const char16_t* end = subFormat(p, {u"%H:%M"}, false, true, f);
        if (!end) return nullptr;
        // subFormat has marked the seconds as read. Clearing the flag lets ParseFormat fill them
        // by its own rules for missing fields.
        f.hasSecond = false;  // "%R" gives no seconds
        p = end;
        break;
      }
      case u'T':
        p = subFormat(p, {u"%H:%M:%S"}, false, true, f);
        if (!p) return nullptr;
        break;
      case u'x': {
        const CVxDateTime::Country country = CVxDateTime::GetCountry();
        // The range test relies on the order of the Country enumerators: each one between these
        // two counts as day first.
        const bool dayFirst = country >= CVxDateTime::Country_CentralEurope && country <= CVxDateTime::Country_Russia;
        // The other order is the second choice, reached when the first fails on a range. With the
        // day first, "03/04/24" is 3 April, while "12/25/24" has no month 25 and is read as 25
        // December.
        p = dayFirst ? subFormat(p, {u"%d/%m/%y", u"%m/%d/%y"}, true, false, f)
                     : subFormat(p, {u"%m/%d/%y", u"%d/%m/%y"}, true, false, f);
        if (!p) return nullptr;
        break;
      }
      case u'X':
        p = subFormat(p, {u"%T", u"%r"}, false, true, f);
        if (!p) return nullptr;
        break;
      case u'y':
        if (!number(0, 99)) return nullptr;
        f.year = centuryYear(n);
        f.hasYear = true;
        break;
      case u'Y': {
        // Kept because reading moves p past the digits, and the first digit matters: "0024" means
        // the year 24, "24" goes through centuryYear, and "124" stays 124.
        const char16_t* start = p;
        // Years beyond the 16-bit field are refused, not cut.
        if (!number(0, 65535)) return nullptr;
        f.year = *start == u'0' || n >= 100 ? static_cast<int>(n) : centuryYear(n);
        f.hasYear = true;
        break;
      }
      // A specifier without a case here fails the match, even if Format can write it.
      default: return nullptr;
    }
  }
  return p;
}

}  // namespace

const char16_t* CVxDateTime::ParseFormat(const char16_t* text, const char16_t* format, const CVxDateTime& dateDef,
                                         bool zeroTime, bool endOfDay) {
  // Returns the first character not read, or null. m_time is written in one place, after the last
  // check, so a failed call leaves the value as it was and callers can try one format after
  // another on the same object.
  if (!text || !format) {
    VX_REPORT(u"date==NULL || format==NULL", u"NULL pointer in CVxDateTime::ParseFormat()");
    return nullptr;
  }
  Fields f;
  const char16_t* end = walkFormat(text, format, f);
  if (!end) return nullptr;

  // The base's fields are needed only for what the text does not give; its
  // millisecond (the same in every zone: offsets are whole seconds) always.
  const bool complete =
      f.hasYear && ((f.hasMonth && f.hasDay) || f.hasYearDay) && f.hasHour && f.hasMinute && f.hasSecond;
  // The base is dateDef if valid, else this object's current value, else today. A complete text
  // needs no date from the base, so the epoch stands in there and Today() is not asked.
  const CVxDateTime base =
      dateDef.IsValid() ? dateDef : (IsValid() ? *this : (complete ? CVxDateTime(int64_t{0}) : Today()));
  Tm b;
  if (complete) {
    // floorMod keeps the result in 0 to 999 for times before 1970 too: a value of -1 gives 999,
    // where % would give -1.
    b.msec = static_cast<unsigned short>(floorMod(base.m_time, kMsPerSecond));
  } else {
    b = base.GetTm();
    if (b.mon == Inv_Month) return nullptr;  // reported by GetTm
  }
  const int year = f.hasYear ? f.year : b.year;
  // Month and day count as a pair, or come from the day of the year. If the text gave just one of
  // the two, both are taken from the base.
  int month = b.mon, day = b.mday;
  if (f.hasMonth && f.hasDay) {
    // The walk accepts days up to 31, since the month and year may follow later in the text. Here
    // both are known: 29 February 2023 is refused, 29 February 2024 is not.
    if (f.day > monthLength(year, f.month)) {
      VX_REPORT(u"mday > GetNumOfDaysInMonth(tm.year, mon)", u"bad month day in CVxDateTime::ParseFormat");
      return nullptr;
    }
    month = f.month;
    day = f.day;
  } else if (f.hasYearDay) {
    if (f.yearDay > (isLeapGregorian(year) ? 366 : 365)) {
      VX_REPORT(u"yday > GetNumberOfDays(tm.year)", u"bad year day in CVxDateTime::ParseFormat");
      return nullptr;
    }
    // Moves on while the day lies beyond the end of the month. Day 60 of 2023 passes January (31)
    // and February (59) and becomes 1 March; in 2024 February ends at 60, so it is 29 February.
    // The test for December keeps month + 1 a real month.
    month = January;
    while (month < December && f.yearDay > daysBefore(year, month + 1)) ++month;
    day = f.yearDay - daysBefore(year, month);
  }
  // For a field the text did not give, zeroTime wins over endOfDay, and without either the base's
  // time of day stays.
  const auto timeField = [&](bool has, int value, int endValue, int baseValue) {
    return has ? value : (zeroTime ? 0 : (endOfDay ? endValue : baseValue));
  };
  // The pm flag counts only together with a 12-hour reading, so a "%p" without "%I" changes
  // nothing.
  const int hour = f.hasHour ? f.hour + (f.twelveHour && f.pm ? 12 : 0) : timeField(false, 0, 23, b.hour);
  const int minute = timeField(f.hasMinute, f.minute, 59, b.min);
  const int second = timeField(f.hasSecond, f.second, 59, b.sec);
  int64_t value = 0;
  // Fields that do not form a date are no match (the setter reports them).
  if (!localFieldsToValue(static_cast<unsigned>(day), month, year, static_cast<unsigned>(hour),
                          static_cast<unsigned>(minute), static_cast<unsigned>(second), b.msec, value))
    return nullptr;
  m_time = value;
  return end;
}

const char16_t* CVxDateTime::ParseISODateTime(const char16_t* text, bool zeroTime, bool endOfDay) {
  // The format names every field, so on success the two flags have no effect. A fraction or a zone
  // after the seconds is left unread at the returned pointer.
  return ParseFormat(text, u"%Y-%m-%dT%H:%M:%S", CVxDateTime(), zeroTime, endOfDay);
}

const char16_t* CVxDateTime::ParseLocaleDate(const char16_t* text, bool zeroTime, bool endOfDay) {
  if (!text) {
    VX_REPORT(u"date==NULL", u"NULL pointer in CVxDateTime::Parse");
    return nullptr;
  }
  // One element more than the size passed on, and zeroed, so the last one stays zero as a
  // terminator. The other locale readers below use the same pattern.
  vxwchar format[81] = {};
  if (VX_GetLocaleDateTimeFormat(format, 80, nullptr, 0) != VX_OK) return nullptr;
  return ParseFormat(text, format, CVxDateTime(), zeroTime, endOfDay);
}

const char16_t* CVxDateTime::ParseLocaleTime(const char16_t* text, bool zeroTime, bool endOfDay) {
  if (!text) {
    VX_REPORT(u"time==NULL", u"NULL pointer in CVxDateTime::Parse");
    return nullptr;
  }
  vxwchar format[81] = {};
  if (VX_GetLocaleDateTimeFormat(nullptr, 0, format, 80) != VX_OK) return nullptr;
  // A failure here leaves m_time alone, so the second attempt starts from the same base.
  if (const char16_t* end = ParseFormat(text, format, CVxDateTime(), zeroTime, endOfDay)) return end;
  // Once more without the seconds and the separator before them.
  std::u16string shorter(format);
  const std::size_t at = shorter.find(u"%S");
  if (at == std::u16string::npos) return nullptr;
  // In "%H:%M:%S" the seconds stand at 6, so three characters from 5 on are cut and "%H:%M"
  // remains. At position 0 there is no separator to cut.
  const std::size_t from = at > 0 ? at - 1 : 0;
  shorter.erase(from, at + 2 - from);
  // The seconds are now missing from the format and follow zeroTime, endOfDay or the base.
  return ParseFormat(text, shorter.c_str(), CVxDateTime(), zeroTime, endOfDay);
}

const char16_t* CVxDateTime::ParseDateTime(const char16_t* text, bool zeroTime, bool endOfDay) {
  if (!text) {
    VX_REPORT(u"date==NULL", u"NULL pointer in CVxDateTime::Parse");
    return nullptr;
  }
  vxwchar format[81] = {};
  const char16_t* p = VX_GetLocaleDateTimeFormat(format, 80, nullptr, 0) == VX_OK
                          ? ParseFormat(text, format, CVxDateTime(), zeroTime, endOfDay)
                          : nullptr;
  // Without a readable date the text may be a time alone. Both flags are off here, so fields it
  // lacks keep the base's values.
  if (!p) return ParseLocaleTime(text, false, false);
  while (*p && *p < 33) ++p;
  // A date alone is a full result: the first step has already set the time of day by the two
  // flags.
  if (!*p) return p;
  // The date just read is the base of the time.
  const char16_t* q = ParseLocaleTime(p, zeroTime, endOfDay);
  // Text after the date that is no time is not an error: the date stays set and the caller gets
  // the position of that text.
  return q ? q : p;
}

const char16_t* CVxDateTime::ParseTime(const char16_t* text) {
  if (!text) {
    VX_REPORT(u"time==NULL", u"NULL pointer in CVxDateTime::Parse");
    return nullptr;
  }
  const struct {
    const char16_t* word;
    int hour;
  } words[] = {{u"noon", 12}, {u"midnight", 0}};
  for (const auto& w : words) {
    const char16_t* translated = VX_GetTranslation(w.word, kTranslationUnit);
    if (!beginsWith(text, translated)) continue;
    tm now{};
    // The two words mean today's noon or midnight whatever date this object holds, while the
    // formats further down keep the date of a valid object.
    if (!localNow(now)) return nullptr;
    now.tm_hour = w.hour;
    now.tm_min = 0;
    now.tm_sec = 0;
    // The flag copied from now may be wrong for the new hour on a day when the clocks change; -1
    // leaves it open.
    now.tm_isdst = -1;
    int64_t value = 0;
    if (!tmToValue(now, value)) return nullptr;
    m_time = value;
    return text + CVxStringW(translated).GetLength();
  }
  // The 12-hour forms first: "7:45 pm" is not 07:45 followed by text. A
  // locale without AM/PM texts (de_DE) has no 12-hour forms: they are not
  // tried, so a valid 24-hour time reports nothing.
  CVxStringW am, pm;
  amPmTexts(&am, &pm, false);
  const bool twelveHour = !am.IsEmpty() || !pm.IsEmpty();
  // The order matters, since a shorter form also matches the start of a longer text. Forms with
  // seconds precede those without, or "07:45:10" would stop before ":10", and "%H" comes last
  // because it accepts any leading hour. "7:45 pm" fails the first three for lack of seconds and
  // is then read as 19:45 by "%I:%M %p".
  for (const char16_t* format : {u"%I:%M:%S %p", u"%X", u"%H:%M:%S", u"%I:%M %p", u"%H:%M", u"%I %p", u"%H"}) {
    if (!twelveHour && std::u16string_view(format).find(u"%p") != std::u16string_view::npos) continue;
    // Parts the matching form does not name stay as in the base: at 10:20:30, "7 pm" gives
    // 19:20:30.
    if (const char16_t* end = ParseFormat(text, format, CVxDateTime(), false, false)) return end;
  }
  return nullptr;
}

namespace {

// The entry at index i stands for day i + 1. The loop in ParseDate runs over exactly these 20
// entries, so its bound has to change with the table.
const char16_t* const kOrdinals[] = {u"first",     u"second",      u"third",      u"fourth",     u"fifth",
                                     u"sixth",     u"seventh",     u"eighth",     u"ninth",      u"tenth",
                                     u"eleventh",  u"twelfth",     u"thirteenth", u"fourteenth", u"fifteenth",
                                     u"sixteenth", u"seventeenth", u"eighteenth", u"nineteenth", u"twentieth"};
// The tokenizer and isDateSeparator share this list; ParseDate's final step back works only while
// they agree.
constexpr const char16_t* kDateSeparators = u".,/-\t\n ";

bool isDateSeparator(char16_t c) {
  for (const char16_t* s = kDateSeparators; *s; ++s) {
    if (*s == c) return true;
  }
  return false;
}

// The leading digits of a token, saturated (too large for every field);
// false when it has none.
bool leadingNumber(const CVxStringW& token, uint32_t& n) {
  // What follows the digits is ignored, so "15th" gives 15. A run too long for 32 bits becomes
  // UINT32_MAX, which ParseDate takes for no kind of field.
  const DigitRun run = readDigits(token.GetString(), UINT32_MAX);
  n = static_cast<uint32_t>(run.value);
  return run.count > 0;
}

}  // namespace

const char16_t* CVxDateTime::ParseDate(const char16_t* text) {
  // After the relative words the text is cut into tokens, each is classed as day, month, year or
  // week day, and the set of kinds found decides whether they form a date. m_time changes only on
  // success.
  if (!text) {
    VX_REPORT(u"date==NULL", u"NULL pointer in CVxDateTime::Parse");
    return nullptr;
  }
  const char16_t* start = text;
  while (isSpace(*start)) ++start;
  const struct {
    const char16_t* word;
    int days;
  } relative[] = {{u"today", 0}, {u"yesterday", -1}, {u"tomorrow", 1}};
  for (const auto& r : relative) {
    const char16_t* translated = VX_GetTranslation(r.word, kTranslationUnit);
    if (!beginsWith(start, translated)) continue;
    CVxDateTime day = Today();
    if (!day.IsValid() || !day.MoveDays(r.days)) return nullptr;
    m_time = day.m_time;
    return start + CVxStringW(translated).GetLength();
  }

  // Positions count from start, behind the leading white space, so the end has to be computed from
  // start and not from text.
  CVxStringTokenizer tokens(start, kDateSeparators);
  if (!tokens.HasMoreTokens()) return nullptr;
  bool hasDay = false, hasMonth = false, hasYear = false, hasWeekDay = false;
  int day = 0, month = 0, year = 0, weekDay = 0;
  const int currentYear = GetCurrentYear();
  unsigned __int64 endPosition = 0;
  while (tokens.HasMoreTokens()) {
    const CVxStringW token = tokens.GetNextToken();
    // Neighbouring separators, as in ", ", can yield empty tokens.
    if (token.IsEmpty()) continue;
    // What the token is; a second one of a kind, or none, ends the scan.
    enum { None, Day, Month, Year, WeekDay } kind = None;
    int value = 0;
    uint32_t n = 0;
    if (leadingNumber(token, n)) {
      // Once the month is known its own length is the limit, with the current year standing in if
      // none was read; until then it is 31.
      const uint32_t longest = hasMonth ? monthLength(hasYear ? year : currentYear, month) : 31;
      // Until a month is known, a number from 1 to 12 is the month. "5/20/2024" gives May, 20,
      // 2024; in "20 5 2024" the 20 is too large for a month and becomes the day, then 5 the
      // month.
      if (!hasMonth && n >= 1 && n <= 12) {
        kind = Month, value = static_cast<int>(n) - 1;
      } else if (n >= 1 && n <= longest) {
        kind = Day, value = static_cast<int>(n);
      } else if (n <= 65535) {
        kind = Year, value = static_cast<int>(n);
      }
    } else if ((value = nameOfToken(token, 12, fullMonth)) >= 0 || (value = nameOfToken(token, 12, abbrMonth)) >= 0) {
      kind = Month;
    } else if ((value = nameOfToken(token, 7, fullWeekDay)) >= 0 || (value = nameOfToken(token, 7, abbrWeekDay)) >= 0) {
      kind = WeekDay;
    } else {
      // The ordinals are fixed English words, unlike the names above, which come from the
      // runtime's locale.
      for (int i = 0; i < 20; ++i) {
        if (token.CompareNoCase(kOrdinals[i]) == 0) kind = Day, value = i + 1;
      }
    }
    bool* seen = kind == Day       ? &hasDay
                 : kind == Month   ? &hasMonth
                 : kind == Year    ? &hasYear
                 : kind == WeekDay ? &hasWeekDay
                                   : nullptr;
    int* field = kind == Day ? &day : kind == Month ? &month : kind == Year ? &year : &weekDay;
    // The token that ends the scan is neither stored nor counted in endPosition, so it stays in
    // the unread rest.
    if (!seen || *seen) break;
    *seen = true;
    *field = value;
    endPosition = tokens.GetPosition();
  }

  CVxDateTime result;
  // Three sets form a date: a day without a week day, where a missing month or year is the current
  // one; a week day alone; and all four together. Anything else, such as a month alone, is
  // refused.
  if (hasDay && !hasWeekDay) {
    if (hasYear && !hasMonth) {
      // "5 20": the day up to 12 is the month, the year the day.
      if (day > 12) return nullptr;
      month = day - 1;
      day = year;
      year = currentYear;
      if (day < 1 || day > monthLength(year, month)) return nullptr;
    } else {
      if (!hasMonth) month = GetCurrentMonth();
      if (!hasYear) year = currentYear;
    }
    int64_t value = 0;
    if (!localMidnight(static_cast<unsigned>(day), month, year, value)) return nullptr;
    m_time = value;
  } else if (hasWeekDay && !hasDay && !hasMonth && !hasYear) {
    result = Today();
    if (!result.IsValid()) return nullptr;
    // A lone week day means that day in the week containing today, so it may lie in the past.
    result.SetToWeekDayInSameWeek(static_cast<WeekDay>(weekDay));
    m_time = result.m_time;
  } else if (hasWeekDay && hasDay && hasMonth && hasYear) {
    int64_t value = 0;
    if (!localMidnight(static_cast<unsigned>(day), month, year, value)) return nullptr;
    // The date goes into a temporary first, because the week day has to be checked before m_time
    // may change.
    result.SetValue(value);
    if (result.GetWeekDay() != weekDay) {
      // The value stays as it was.
      VX_REPORT(u"GetWeekDay() != wday", u"ParseDate: inconsistent day/weekday.");
      return nullptr;
    }
    m_time = value;
  } else {
    return nullptr;
  }
  const char16_t* end = start + endPosition;
  // The tokenizer's position may lie behind the separator that ended the last token. Stepping back
  // one leaves that separator to the caller.
  if (end > start && isDateSeparator(end[-1])) --end;
  return end;
}

// --- RFC 822 ------------------------------------------------------------------------

namespace {

void traceRfc822(int line, const char16_t* message, const char16_t* detail) {
  // The line is passed in so that the trace names the failing check and not this helper.
  VX_TRACE_AT(__FILE__, line, u"%s%s", message, detail);
}

bool expect(const char16_t*& p, char16_t c) {
  // p stays put on a mismatch, so calls can be chained with || and stop at the first failure.
  if (*p != c) return false;
  ++p;
  return true;
}

// `count` digits or, when `otherCount` is given, that many: false (p kept)
// for any other run of digits.
bool digits(const char16_t*& p, unsigned count, int& value, unsigned otherCount = 0) {
  // Reading stops at the larger count. Digits beyond it stay in the text, where the caller's next
  // expected character fails on them.
  const DigitRun run = readDigits(p, UINT32_MAX, count > otherCount ? count : otherCount);
  if (run.count != count && (otherCount == 0 || run.count != otherCount)) return false;
  p += run.count;
  value = static_cast<int>(run.value);
  return true;
}

// The zone's offset in minutes east of UTC; false for an unknown zone.
bool zoneOffset(const char16_t* zone, int& minutes) {
  const struct {
    const char16_t* name;
    int hours;
  } names[] = {{u"UT", 0},   {u"UTC", 0},  {u"GMT", 0},  {u"AST", -4}, {u"ADT", -3}, {u"EST", -5}, {u"EDT", -4},
               {u"CST", -6}, {u"CDT", -5}, {u"MST", -7}, {u"MDT", -6}, {u"PST", -8}, {u"PDT", -7}};
  for (const auto& n : names) {
    if (CVxStringW(zone) == n.name) {
      // EST, for instance, gives -5 * 60 = -300.
      minutes = n.hours * 60;
      return true;
    }
  }
  return false;
}

}  // namespace

const char16_t* CVxDateTime::ParseRfc822Date(const char16_t* text) {
  if (!text) {
    VX_REPORT(u"date==NULL", u"NULL pointer in CVxDateTime::Parse");
    return nullptr;
  }
  const char16_t* p = text;
  // The first comma ends the week day, which is optional. Its name is skipped without being
  // checked against the date.
  for (const char16_t* c = text; *c; ++c) {
    if (*c != u',') continue;
    if (c[1] != u' ') {
      traceRfc822(__LINE__, u"no space after weekday in RFC822 time spec", u"");
      return nullptr;
    }
    p = c + 2;
    break;
  }
  int day = 0;
  if (!digits(p, 1, day, 2)) {
    traceRfc822(__LINE__, u"day number expected in RFC822 time spec, none found", u"");
    return nullptr;
  }
  if (!expect(p, u' ')) return nullptr;
  static const char16_t* const kMonths[] = {u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun",
                                            u"Jul", u"Aug", u"Sep", u"Oct", u"Nov", u"Dec"};
  int month = -1;
  for (int i = 0; i < 3; ++i) {
    // Tested one by one before three characters are copied, so a text that ends here is not read
    // past its end.
    if (!p[i]) return nullptr;
  }
  const std::u16string name(p, 3);
  for (int i = 0; i < 12; ++i) {
    // The month names of this form are fixed English ones and must match in case, whatever the
    // locale.
    if (name == kMonths[i]) month = i;
  }
  if (month < 0) {
    VX_TRACE(u"Invalid RFC 822 month name '%s'", name.c_str());
    return nullptr;
  }
  p += 3;
  if (!expect(p, u' ')) return nullptr;
  // Two or four digits: a run of three, or of five or more, is no year.
  const DigitRun yearRun = readDigits(p, UINT32_MAX, 5);
  // A limit of 5 digits is enough to tell a run of four from a longer one.
  if (yearRun.count != 2 && yearRun.count != 4) return nullptr;
  p += yearRun.count;
  const int year = static_cast<int>(yearRun.value);
  int hour = 0, minute = 0, second = 0;
  if (!expect(p, u' ') || !digits(p, 2, hour) || !expect(p, u':') || !digits(p, 2, minute)) return nullptr;
  // Seconds are optional and stay 0 without a second colon; once the colon is there, two digits
  // have to follow.
  if (*p == u':' && !(++p, digits(p, 2, second))) return nullptr;
  if (!expect(p, u' ') || !*p) return nullptr;

  int offset = 0;  // minutes east of UTC
  const char16_t* end = p;
  // *p is known not to be the terminator, so p + 1 is still inside the text. The run is used only
  // if a sign stands before it.
  const DigitRun hhmmRun = readDigits(p + 1, UINT32_MAX, 4);
  if ((*p == u'+' || *p == u'-') && hhmmRun.count == 4) {
    const int hhmm = static_cast<int>(hhmmRun.value);
    // "+0530" gives 530 / 100 * 60 + 530 % 100 = 300 + 30 = 330 minutes, and "-0530" gives -330.
    offset = (hhmm / 100 * 60 + hhmm % 100) * (*p == u'-' ? -1 : 1);
    end = p + 5;
  } else if (p[1] != 0) {
    end = p + CVxStringW(p).GetLength();
    // The name has to be the whole rest of the text, so nothing may follow a named zone. After a
    // numeric offset more text is allowed.
    if (!zoneOffset(p, offset)) {
      traceRfc822(__LINE__, u"Unknown RFC 822 timezone ", p);
      return nullptr;
    }
  } else {
    const char16_t z = *p;
    end = p + 1;
    if (z >= u'A' && z <= u'I') {
      offset = -(z - u'A' + 1) * 60;
    } else if (z >= u'K' && z <= u'M') {
      offset = -(z - u'K' + 10) * 60;
    } else if (z >= u'N' && z <= u'Y') {
      offset = (z - u'N' + 1) * 60;
    } else if (z == u'Z') {
      offset = 0;
    } else {
      const char16_t letter[2] = {z, 0};
      traceRfc822(__LINE__, u"Invalid militaty timezone ", letter);
      return nullptr;
    }
  }
  // The instant itself: the fields are wall-clock time in the given zone,
  // whatever the local zone does with daylight saving.
  // Refused as Set refuses them: the time of day first, then the day.
  if (hour > 23 || minute > 59 || second > 61) {
    VX_REPORT(u"!( hour < 24 && second < 62 && minute < 60 && millisec < 1000 )",
              u"Invalid time in CVxDateTime::Set()");
    return nullptr;
  }
  // Two digits can give a day from 0 to 99, and dayNumber below needs a real date.
  if (day < 1 || day > monthLength(year, month)) {
    VX_REPORT(u"!( (0 < day) && (day <= GetNumberOfDays(month, year)))", u"Invalid date in CVxDateTime::Set()");
    return nullptr;
  }
  const int64_t dayNo = dayNumber(day, month, year);
  // The offset is subtracted, since zones east of UTC are ahead of it. For 00:48:30 +0100 the
  // bracket is (48 - 60) * 60 + 30 = -690 seconds, which is 23:48:30 UTC on the day before; the
  // day part needs no correction of its own.
  m_time = (dayNo - kUnixEpochDay) * kMsPerDay + ((hour * 60 + minute - offset) * 60 + second) * kMsPerSecond;
  return end;
}
