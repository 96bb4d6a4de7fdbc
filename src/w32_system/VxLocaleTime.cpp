// VxLocaleTime.cpp - the locale's date and time texts and patterns from
// QLocale, and the calendar arithmetic of the 64-bit file time.
#include "w32_system/VxLocaleTime.h"

#include "VxInternal.h"

#include <QDate>
#include <QLocale>
#include <QString>
#include <QTime>

#include <mutex>
#include <string>
#include <vector>

namespace {

std::mutex& localeLock() {
  static std::mutex lock;
  return lock;
}

// An empty name stands for the system's locale. Callers hold localeLock() while they touch the
// returned reference.
QString& localeName() {
  static QString name;
  return name;
}

// Returns the locale by value, so a caller formats without the lock and keeps one locale
// throughout, even if VX_SetLocaleName runs meanwhile.
QLocale currentLocale() {
  std::lock_guard<std::mutex> guard(localeLock());
  return localeName().isEmpty() ? QLocale::system() : QLocale(localeName());
}

// One piece of a QLocale pattern: a run of one pattern letter, or literal text.
struct PatternToken {
  bool literal;
  // letter and count have meaning only when literal is false, text only when it is true.
  QChar letter;
  int count;
  QString text;
};

bool isPatternLetter(QChar c) {
  return c == u'd' || c == u'M' || c == u'y' || c == u'H' || c == u'h' || c == u'm' || c == u's' || c == u'z' ||
         c == u'a' || c == u'A' || c == u't';
}

// Merging keeps two literals from standing side by side. Written back by toQtPattern, 'a' and 'b'
// would otherwise give 'a''b', which reads as one literal with an apostrophe inside.
void appendLiteral(std::vector<PatternToken>& tokens, const QString& text) {
  if (!tokens.empty() && tokens.back().literal) {
    tokens.back().text += text;
  } else {
    tokens.push_back({true, QChar(), 0, text});
  }
}

// Splits a QLocale date or time pattern ('text' quotes literals, '' is one
// apostrophe) and drops the zone ("t") with the blanks before it (or after
// it, when it comes first).
std::vector<PatternToken> tokenize(const QString& pattern) {
  std::vector<PatternToken> tokens;
  qsizetype i = 0;
  while (i < pattern.size()) {
    QChar c = pattern[i];
    if (c == u'\'') {
      if (i + 1 < pattern.size() && pattern[i + 1] == u'\'') {
        appendLiteral(tokens, QStringLiteral("'"));
        i += 2;
        continue;
      }
      qsizetype end = i + 1;
      QString text;
      while (end < pattern.size()) {
        if (pattern[end] == u'\'') {
          if (end + 1 < pattern.size() && pattern[end + 1] == u'\'') {
            text += u'\'';
            end += 2;
            continue;
          }
          break;
        }
        text += pattern[end++];
      }
      appendLiteral(tokens, text);
      // Skips the closing quote. With an unclosed quote, end is the pattern's size, i lands one
      // past it and the loop stops.
      i = end + 1;
      continue;
    }
    if (!isPatternLetter(c)) {
      appendLiteral(tokens, QString(c));
      ++i;
      continue;
    }
    // [i, run) covers one field. "HH:mm:ss t" gives H×2, ":", m×2, ":", s×2 and a blank that goes
    // away again with the zone.
    qsizetype run = i;
    while (run < pattern.size() && pattern[run] == c) ++run;
    // "AP" and "ap" are one marker, as "A" and "a" are.
    if ((c == u'A' || c == u'a') && run < pattern.size() && (pattern[run] == u'P' || pattern[run] == u'p')) ++run;
    if (c == u't') {
      // The zone goes with the blanks that separate it from the rest.
      if (!tokens.empty() && tokens.back().literal) {
        QString& text = tokens.back().text;
        while (!text.isEmpty() && text.back().isSpace()) text.chop(1);
        // An emptied literal must go: toQtPattern would write it as '', which QLocale reads as an
        // apostrophe.
        if (text.isEmpty()) tokens.pop_back();
      }
      // No tokens left means that the zone came first, so "t HH:mm" loses the blank after it and
      // starts with HH.
      if (tokens.empty()) {
        while (run < pattern.size() && pattern[run].isSpace()) ++run;
      }
    } else {
      tokens.push_back({false, c, static_cast<int>(run - i), QString()});
    }
    i = run;
  }
  return tokens;
}

// The pattern again in QLocale's language, for QLocale::toString.
QString toQtPattern(const std::vector<PatternToken>& tokens) {
  // Each literal is quoted, so letters in it are not taken for fields: d×1, ". ", M×3 becomes d'.
  // 'MMM.
  QString out;
  for (const PatternToken& token : tokens) {
    if (token.literal) {
      QString quoted = token.text;
      quoted.replace(u'\'', QStringLiteral("''"));
      out += u'\'' + quoted + u'\'';
    } else if (token.letter == u'a' || token.letter == u'A') {
      // A count above one means that the marker was written with its P; the case of the first
      // letter decides between upper and lower case.
      out += token.count > 1 ? (token.letter == u'A' ? QStringLiteral("AP") : QStringLiteral("ap"))
                             : QString(token.letter);
    } else {
      out += QString(token.count, token.letter);
    }
  }
  return out;
}

// The pattern in the strftime language of the date-time formatter.
std::u16string toStrftimePattern(const std::vector<PatternToken>& tokens) {
  // The marker can follow the hour, so the whole pattern is searched before any hour is written.
  // "h:mm AP" becomes "%-I:%M %p", while "h:mm" becomes "%-H:%M".
  bool twelveHour = false;
  for (const PatternToken& token : tokens) {
    if (!token.literal && (token.letter == u'a' || token.letter == u'A')) {
      twelveHour = true;
    }
  }
  std::u16string out;
  // A single letter asks for a number without padding, hence "%-d" for d and "%d" for dd.
  auto number = [&out](int count, const char16_t* padded) {
    out += count == 1 ? u"%-" : u"%";
    out += padded;
  };
  for (const PatternToken& token : tokens) {
    if (token.literal) {
      for (QChar c : token.text) {
        // A literal percent sign is doubled, or the formatter would take it for the start of a
        // field.
        if (c == u'%') out += u'%';
        out += static_cast<char16_t>(c.unicode());
      }
      continue;
    }
    switch (token.letter.unicode()) {
      case u'd':
        // One or two letters give the number, three the short name, more the full name; months
        // follow the same rule.
        if (token.count <= 2)
          number(token.count, u"d");
        else
          out += token.count == 3 ? u"%a" : u"%A";
        break;
      case u'M':
        if (token.count <= 2)
          number(token.count, u"m");
        else
          out += token.count == 3 ? u"%b" : u"%B";
        break;
      case u'y': out += token.count <= 2 ? u"%y" : u"%Y"; break;
      case u'H': number(token.count, u"H"); break;
      case u'h': number(token.count, twelveHour ? u"I" : u"H"); break;
      case u'm': number(token.count, u"M"); break;
      case u's': number(token.count, u"S"); break;
      case u'z': out += u"%l"; break;
      default:  // the AM/PM marker
        out += u"%p";
        break;
    }
  }
  return out;
}

std::u16string toU16(const QString& text) {
  return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size()));
}

// The strict comparison leaves room for the NUL. size is tested first because a negative value
// would turn huge in the cast.
bool fitsBuffer(const std::u16string& text, int size) {
  return size > 0 && text.size() < static_cast<std::size_t>(size);
}

}  // namespace

// A null or empty name returns to the system's locale. The change applies to later calls.
void VX_SetLocaleName(const vxwchar* name) {
  std::lock_guard<std::mutex> guard(localeLock());
  localeName() = name ? QString::fromUtf16(name) : QString();
}

// Both texts are built and measured before either is copied, so a failure leaves both buffers
// untouched. A null buffer skips its half, and the fields of that half are not checked.
int VX_FormatLocaleDateTime(const SYSTEMTIME* st, vxwchar* date, int dateSize, vxwchar* time, int timeSize) {
  if (!st) return VX_E_BADARG;
  QLocale locale = currentLocale();
  std::u16string dateText, timeText;
  if (date) {
    QDate value(st->wYear, st->wMonth, st->wDay);
    // Refuses dates that do not exist, such as 30 February.
    if (!value.isValid()) return VX_E_BADARG;
    dateText = toU16(locale.toString(value, toQtPattern(tokenize(locale.dateFormat(QLocale::ShortFormat)))));
    if (!fitsBuffer(dateText, dateSize)) return VX_E_BADARG;
  }
  if (time) {
    QTime value(st->wHour, st->wMinute, st->wSecond, st->wMilliseconds);
    if (!value.isValid()) return VX_E_BADARG;
    timeText = toU16(locale.toString(value, toQtPattern(tokenize(locale.timeFormat(QLocale::LongFormat)))));
    if (!fitsBuffer(timeText, timeSize)) return VX_E_BADARG;
  }
  if (date) qdr_internal::w32::copyOut(dateText, date, static_cast<std::size_t>(dateSize));
  if (time) qdr_internal::w32::copyOut(timeText, time, static_cast<std::size_t>(timeSize));
  return VX_OK;
}

// Takes the same QLocale formats through the same tokenize step as VX_FormatLocaleDateTime, so
// pattern and text agree on field order and on the dropped zone. Here too nothing is written
// unless everything requested fits.
int VX_GetLocaleDateTimeFormat(vxwchar* dateFormat, int dateSize, vxwchar* timeFormat, int timeSize) {
  QLocale locale = currentLocale();
  std::u16string datePattern, timePattern;
  if (dateFormat) {
    datePattern = toStrftimePattern(tokenize(locale.dateFormat(QLocale::ShortFormat)));
    if (!fitsBuffer(datePattern, dateSize)) return VX_E_BADARG;
  }
  if (timeFormat) {
    timePattern = toStrftimePattern(tokenize(locale.timeFormat(QLocale::LongFormat)));
    if (!fitsBuffer(timePattern, timeSize)) return VX_E_BADARG;
  }
  if (dateFormat) qdr_internal::w32::copyOut(datePattern, dateFormat, static_cast<std::size_t>(dateSize));
  if (timeFormat) qdr_internal::w32::copyOut(timePattern, timeFormat, static_cast<std::size_t>(timeSize));
  return VX_OK;
}

namespace {

// One tick is 100 ns, so a millisecond is 10,000 ticks.
constexpr std::uint64_t kTicksPerSecond = 10'000'000;
constexpr std::uint64_t kTicksPerDay = 86'400 * kTicksPerSecond;

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, which puts the leap day last: January and February belong to the
  // year before. 1970-01-01 gives y = 1969, era 4, yoe 369, doy 306, doe 135080, and 4 * 146097 +
  // 135080 - 719468 = 0.
  y -= m <= 2;
  // Division truncates toward zero, so negative years are shifted by 399 to round down; yoe then
  // stays within 0 to 399.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // (153 * n + 2) / 5 is the number of days before the nth month after March: 0 for March, 31 for
  // April, 61 for May.
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// The inverse of daysFromCivil, through the same March-based years and 400-year eras of 146097
// days.
void civilFromDays(std::int64_t z, std::int64_t* year, unsigned* month, unsigned* day) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes the leap days out before dividing by 365. The last term covers the final day of an era:
  // doe 146096 gives 145999 / 365 = 399, not 400.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  *day = doy - (153 * mp + 2) / 5 + 1;
  *month = mp < 10 ? mp + 3 : mp - 9;
  *year = static_cast<std::int64_t>(yoe) + era * 400 + (*month <= 2);
}

// 134774 days, the distance between the file time's day 0 and the day 0 of daysFromCivil.
const std::int64_t kDays1601To1970 = -daysFromCivil(1601, 1, 1);

// month must be 1 to 12, as it indexes the table. 1900 has 28 days in February, 2000 has 29.
unsigned daysInMonth(unsigned year, unsigned month) {
  static const unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

}  // namespace

// wDayOfWeek is ignored. 1970-01-01 00:00 is day 134774, or 11,644,473,600 seconds, which gives
// 116,444,736,000,000,000 ticks.
int VX_SystemTimeToFileTime(const SYSTEMTIME* st, unsigned __int64* fileTime) {
  if (!st || !fileTime) return VX_E_BADARG;
  // The order matters: the month is checked before daysInMonth uses it. The lower year limit keeps
  // days from being negative, so the cast to unsigned below holds.
  if (st->wYear < 1601 || st->wYear > 30827 || st->wMonth < 1 || st->wMonth > 12 || st->wDay < 1 ||
      st->wDay > daysInMonth(st->wYear, st->wMonth) || st->wHour > 23 || st->wMinute > 59 || st->wSecond > 59 ||
      st->wMilliseconds > 999) {
    return VX_E_BADARG;
  }
  std::int64_t days = daysFromCivil(st->wYear, st->wMonth, st->wDay) + kDays1601To1970;
  std::uint64_t seconds =
      static_cast<std::uint64_t>(days) * 86'400 + st->wHour * 3600u + st->wMinute * 60u + st->wSecond;
  *fileTime = seconds * kTicksPerSecond + st->wMilliseconds * 10'000u;
  return VX_OK;
}

int VX_FileTimeToSystemTime(unsigned __int64 fileTime, SYSTEMTIME* st) {
  // The limit of 2^63 ticks keeps the year at 30828 or below, which fits the 16-bit field.
  if (!st || fileTime >= (1ull << 63)) return VX_E_BADARG;
  std::int64_t days = static_cast<std::int64_t>(fileTime / kTicksPerDay);
  std::uint64_t rest = fileTime % kTicksPerDay;
  std::int64_t year = 0;
  unsigned month = 0, day = 0;
  civilFromDays(days - kDays1601To1970, &year, &month, &day);
  SYSTEMTIME out{};
  out.wYear = static_cast<std::uint16_t>(year);
  out.wMonth = static_cast<std::uint16_t>(month);
  out.wDay = static_cast<std::uint16_t>(day);
  // Sunday is 0, so day 0 gives 1. 1970-01-01 gives 134775 % 7 = 4, a Thursday.
  out.wDayOfWeek = static_cast<std::uint16_t>((days + 1) % 7);  // 1601-01-01 was a Monday
  out.wHour = static_cast<std::uint16_t>(rest / (3600 * kTicksPerSecond));
  out.wMinute = static_cast<std::uint16_t>(rest / (60 * kTicksPerSecond) % 60);
  out.wSecond = static_cast<std::uint16_t>(rest / kTicksPerSecond % 60);
  // Ticks below a millisecond are dropped, so converting back can give a slightly smaller file
  // time.
  out.wMilliseconds = static_cast<std::uint16_t>(rest / 10'000 % 1000);
  *st = out;
  return VX_OK;
}
